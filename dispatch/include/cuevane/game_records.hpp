#pragma once
// The few records of the game database that one event needs. The database is
// read on every front-end event and may hold thousands of games, so only the
// wanted records are materialised.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::cuevane {

struct GameRecords {
    bool readable = false;              // the file parsed as one JSON object
    std::map<std::string, json> found;  // wanted key -> its value (last one when a key repeats)

    const json* get(const std::string& key) const {
        auto it = found.find(key);
        return it == found.end() ? nullptr : &it->second;
    }
};

// A missing, unreadable, malformed or non-object file gives no records. One
// that is empty or ends inside its object (another program may be rewriting
// it in place, and start again at once) is read again after each `pause` (a
// sleep by default), the first of REREAD_PAUSE, each twice the last up to an
// eighth of REREAD_BOUND, until a reading is whole or the pauses reach
// REREAD_BOUND.
inline constexpr std::chrono::milliseconds REREAD_PAUSE{5};
inline constexpr std::chrono::milliseconds REREAD_BOUND{1000};
GameRecords read_game_records(const fs::path& path, const std::vector<std::string>& keys,
                              const std::function<void(std::chrono::milliseconds)>& pause = {});

// The same over text in memory. Only the top level is read closely: the
// wanted records are parsed in full, the others are skipped by their
// brackets and strings alone, so a fault inside a record nobody asked for
// goes unnoticed, while a broken structure, a broken wanted record or
// trailing text makes the whole file count as unreadable. `chunk`: the size
// of the pieces the text is read in (0: as a file read with pread).
GameRecords scan_game_records(std::string_view text, const std::vector<std::string>& keys, std::size_t chunk = 0);

namespace detail {
// The same, read in up to `parts` parts at once as a large file is; `chunk`
// 0 reads the text where it lies.
GameRecords scan_game_records_in_parts(std::string_view text, const std::vector<std::string>& keys, unsigned parts,
                                       std::size_t chunk = 0);
}  // namespace detail

}  // namespace vx::cuevane

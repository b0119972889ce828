#pragma once
// The files this process last saw hold valid JSON (file_keeping.cpp), for the
// JSON readers and writers of json_io.cpp that note what they read and wrote.

#include <optional>
#include <string>

#include "vx/file_keeping.hpp"
#include "vx/file_stamp.hpp"

namespace vx::detail {

// What stands at a path, as far as the files known tell it apart.
struct Seen {
    FileStamp stamp;   // a regular file's
    std::string link;  // a symbolic link's target; empty for a regular file
    bool operator==(const Seen&) const = default;
};

// A regular file's or a link's stamp; nothing for anything else.
std::optional<Seen> stamp_of(const fs::path& path);

// Notes `path` as `stamp` shows it: JSON of `type`, or `kept` by a backup;
// without a stamp, forgets it.
void remember_known(const fs::path& path, const std::optional<Seen>& stamp, json::value_t type, bool kept);

}  // namespace vx::detail

#pragma once
// The game catalogue as every game list of the application shows it: one row
// per game, each a fixed set of eight column texts, with the ROM key rules.
// The tabs that list games (VEXILON, GAME MANAGER, EMULATOR) read this one
// model instead of keeping copies of their own.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

// The eight column headers, in order.
inline constexpr std::array<const char*, 8> CATALOG_HEADERS = {
    "ROM Key", "Game Name", "Developer", "Year", "Genres", "Platforms", "Recommended Platform", "Rank"};

// One game: a text under each header (empty when missing).
struct CatalogRow {
    std::array<std::string, CATALOG_HEADERS.size()> cells;

    // The text under `header`; empty for a header the row does not have.
    const std::string& get(const std::string& header) const;
    void set(const std::string& header, std::string value);
    // As a JSON object keyed by header, in header order.
    json to_json() const;
    static CatalogRow from_json(const json& row);
};

// The one key rule: a game is known by its ROM name trimmed and lower-cased,
// as the dispatcher reads it. Records stored under another case are the same
// game.
std::string game_key(std::string_view rom);
// Whether the database key `key` gives the game `key_of_game` (a game_key).
bool is_key_of(std::string_view key, std::string_view key_of_game);

// ROM key formed from a title: lower-cased, only a-z and 0-9 kept.
std::string _rom_key_from_title(const std::string& title);

class GameList {
public:
    // Field name -> header ("title" -> "Game Name", "rom_key" -> "ROM Key", ...).
    static const json& column_map();
    static const std::string& title_key();  // "Game Name"

    const std::vector<CatalogRow>& rows() const { return rows_; }
    void assign(std::vector<CatalogRow> rows) { rows_ = std::move(rows); }
    void replace(std::size_t at, CatalogRow row) { rows_.at(at) = std::move(row); }
    bool empty() const { return rows_.empty(); }

    // The row's ROM key: its "ROM Key" trimmed and lower-cased, else the key
    // formed from its title.
    static std::string row_rom_key(const CatalogRow& row);
    // The first row whose ROM key is exactly `rom`; nothing for an empty text.
    const CatalogRow* find_by_rom(const std::string& rom) const;
    // The title of the game `rom`, or empty.
    std::string title_for_rom(const std::string& rom) const;

private:
    std::vector<CatalogRow> rows_;
};

}  // namespace vx::app

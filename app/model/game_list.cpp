/*
 * Holds the column texts of the listed games and the rules that turn a ROM name or a title into
 * the key a game is known by. Cells are reached by header through one look-up, and the list finds
 * a game by comparing the keys derived from its rows.
 */
#include "game_list.hpp"

#include "vx/text.hpp"

namespace vx::app {

namespace {

std::optional<size_t> header_index(const std::string& header) {
    for (size_t i = 0; i < CATALOG_HEADERS.size(); ++i)
        if (header == CATALOG_HEADERS[i]) return i;
    return std::nullopt;
}

}  // namespace

// An unknown header gives a reference to one static empty text, so the result is valid to hold in
// that case too.
const std::string& CatalogRow::get(const std::string& header) const {
    static const std::string empty;
    const auto i = header_index(header);
    return i ? cells[*i] : empty;
}

void CatalogRow::set(const std::string& header, std::string value) {
    // An unknown header is ignored and the value dropped.
    if (const auto i = header_index(header)) cells[*i] = std::move(value);
}

json CatalogRow::to_json() const {
    json out = json::object();
    for (size_t i = 0; i < CATALOG_HEADERS.size(); ++i) out[CATALOG_HEADERS[i]] = cells[i];
    return out;
}

CatalogRow CatalogRow::from_json(const json& row) {
    CatalogRow out;
    if (!row.is_object()) return out;
    for (size_t i = 0; i < CATALOG_HEADERS.size(); ++i) {
        auto it = row.find(CATALOG_HEADERS[i]);
        // Only strings are taken: a year stored as the number 1987 leaves its cell empty.
        if (it != row.end() && it->is_string()) out.cells[i] = it->get<std::string>();
    }
    return out;
}

// "Ms. Pac-Man" gives "mspacman"; a title without any such letter or digit gives an empty key.
std::string _rom_key_from_title(const std::string& title) {
    std::string out;
    for (char c : to_lower(title))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

const json& GameList::column_map() {
    static const json map = {{"title", "Game Name"},       {"rom_key", "ROM Key"}, {"developer", "Developer"},
                             {"year", "Year"},              {"platforms", "Platforms"},
                             {"genres", "Genres"},          {"rec_platform", "Recommended Platform"},
                             {"rank", "Rank"}};
    return map;
}

const std::string& GameList::title_key() {
    static const std::string key = "Game Name";
    return key;
}

std::string game_key(std::string_view rom) { return to_lower(trim(rom)); }

// Called for every key of the database at each save: no copy of a key.
bool is_key_of(std::string_view key, std::string_view key_of_game) {
    // Trimming can only shorten a key, so one that is already too short cannot match.
    if (key.size() < key_of_game.size()) return false;
    // At equal length no trimming is needed, since a key with outer blanks would then be too
    // short. A longer one, such as " PacMan " for "pacman", is compared trimmed.
    return equals_ci(key.size() == key_of_game.size() ? key : trim_view(key), key_of_game);
}

std::string GameList::row_rom_key(const CatalogRow& row) {
    std::string key = game_key(row.get("ROM Key"));
    return key.empty() ? _rom_key_from_title(row.get(title_key())) : key;
}

const CatalogRow* GameList::find_by_rom(const std::string& rom) const {
    if (rom.empty()) return nullptr;
    // `rom` is compared as given, so it must already be trimmed and lower-cased.
    for (const auto& row : rows_)
        if (row_rom_key(row) == rom) return &row;
    return nullptr;
}

std::string GameList::title_for_rom(const std::string& rom) const {
    const CatalogRow* row = find_by_rom(rom);
    return row ? row->get(title_key()) : std::string();
}

}  // namespace vx::app

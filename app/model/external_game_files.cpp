#include "external_game_files.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <pugixml.hpp>

#include "AppState.hpp"
#include "game_library.hpp"
#include "vx/file_text.hpp"
#include "vx/game_db.hpp"
#include "vx/number_text.hpp"
#include "vx/switch_value.hpp"
#include "vx/text.hpp"
#include "vx/utf8.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

namespace {

// The settings file's one switch rule: a "false" typed by hand is off here
// as it is in the CONTROLLER CONFIG boxes that show these switches.
bool flag(const json& settings, const char* key) {
    if (!settings.is_object()) return false;
    auto it = settings.find(key);
    return it != settings.end() && switch_value(*it, false);
}

std::string path_text(const json& settings, const char* key) {
    if (!settings.is_object()) return {};
    auto it = settings.find(key);
    return it == settings.end() ? std::string() : trim(json_text(*it));
}

// One INI section as read: its entries (names upper case) in the order the
// names first appeared, each with the value it was given last. An entry
// whose value is empty is held as null: it is no colour, but it still
// overrides a DEFAULT entry of its name.
struct IniSection {
    std::string_view name;
    json entries = json::object();
};

// Joins each section given again to the first of its name, as if that one
// had gone on: the later entries replace in place or are added after its own.
// The later ones are left without a name, so no game is made of them.
void join_repeated(std::vector<IniSection>& sections) {
    // The first section of each name by its number, found by open addressing
    // in a table at most half full; 0 (DEFAULT, never in it) marks a free slot.
    const size_t size = std::bit_ceil(2 * sections.size());
    const size_t mask = size - 1;
    std::vector<uint32_t> first(size, 0);
    for (uint32_t s = 1; s < sections.size(); ++s) {
        const std::string_view name = sections[s].name;
        size_t at = std::hash<std::string_view>{}(name) & mask;
        while (first[at] != 0 && sections[first[at]].name != name) at = (at + 1) & mask;
        if (first[at] == 0) {
            first[at] = s;
            continue;
        }
        json& into = sections[first[at]].entries;
        for (auto& [key, value] : sections[s].entries.get_ref<json::object_t&>()) into[key] = std::move(value);
        sections[s].name = {};
    }
}

// Where the line that starts at `start` ends: at the next \r or \n.
size_t line_end(std::string_view text, size_t start) {
    while (start < text.size() && text[start] != '\n' && text[start] != '\r') ++start;
    return start;
}

}  // namespace

ExternalGameFilesCfg _external_game_files_cfg(const json& settings) {
    ExternalGameFilesCfg cfg;
    cfg.enabled = flag(settings, "external_game_files_enabled");
    cfg.include_in_library = flag(settings, "external_game_files_include_in_library");
    cfg.prefer_external = flag(settings, "external_game_files_prefer_external");
    cfg.colors_ini_path = path_text(settings, "external_colors_ini_path");
    cfg.controls_xml_path = path_text(settings, "external_controls_xml_path");
    return cfg;
}

// ---------------------------------------------------------------- Colors.ini

ExternalRead parse_colors_ini(std::string_view bytes) {
    ExternalRead out;
    // A byte-order mark is no part of the first header.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // Nearly every file is valid UTF-8 and is read where it lies: each
    // megabyte of fresh memory costs time of its own.
    std::string cleaned;
    std::string_view text = bytes;
    if (!utf8_valid(bytes)) {
        cleaned = utf8_dropped(bytes);
        text = cleaned;
    }

    // Each entry goes straight into its section's colours, built as the
    // result holds them: a Colors.ini of 100,000 sections spent most of its
    // time allocating the entries a second time on the way there.
    // Sections in the order seen, numbered from 1, a section given again as
    // one more until join_repeated(); DEFAULT is 0.
    std::vector<IniSection> sections(1);
    // Room for a section at each '[', more than there can be: moving 100,000
    // sections to an ever larger list cost a twentieth of the reading, and
    // room never used is never touched.
    sections.reserve(1 + static_cast<size_t>(std::count(text.begin(), text.end(), '[')));
    constexpr uint32_t NONE = static_cast<uint32_t>(-1);
    uint32_t current = NONE;
    // The entry being read, until the next entry or header: continuation
    // lines join its value with line breaks, blank lines at the end go.
    bool pending = false;
    std::string pending_name, pending_value;
    const auto commit = [&] {
        if (!pending) return;
        pending = false;
        if (pending_name.empty()) return;
        const std::string_view v = trim_view(pending_value);
        json& slot = sections[current].entries[pending_name];
        slot = v.empty() ? json() : json(std::string(v));
    };
    size_t indent_level = 0;
    int lineno = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t stop = line_end(text, start);
        const std::string_view raw = text.substr(start, stop - start);
        start = stop + (text.substr(stop, 2) == "\r\n" ? 2 : 1);
        ++lineno;
        const std::string_view line = trim_view(raw);
        if (!line.empty() && (line[0] == '#' || line[0] == ';')) continue;
        if (line.empty()) {
            if (pending) pending_value.push_back('\n');
            continue;
        }
        size_t indent = 0;
        while (indent < raw.size() && is_space(raw[indent])) ++indent;
        if (pending && indent > indent_level) {
            pending_value += '\n';
            pending_value += line;
            continue;
        }
        indent_level = indent;
        const size_t close = line.rfind(']');
        if (line[0] == '[' && close != std::string_view::npos && close >= 2) {
            commit();
            const std::string_view name = line.substr(1, close - 1);
            if (name == "DEFAULT") {
                current = 0;
            } else {
                // Made at the size of the section before it (with the
                // defaults it will get): the sections of one file are alike,
                // and a member list grown step by step leaves behind freed
                // blocks the allocator then sorts through.
                const size_t like = sections.back().entries.size() + sections[0].entries.size();
                sections.push_back(IniSection{name});
                sections.back().entries.get_ref<json::object_t&>().reserve(std::max<size_t>(like, 4));
                current = static_cast<uint32_t>(sections.size() - 1);
            }
            continue;
        }
        if (current == NONE) {
            out.error = "line " + std::to_string(lineno) + ": entry before the first section header";
            return out;
        }
        const size_t sep = static_cast<size_t>(
            std::find_if(line.begin(), line.end(), [](char c) { return c == '=' || c == ':'; }) - line.begin());
        if (sep == line.size()) {
            out.error = "line " + std::to_string(lineno) + ": neither a section header nor an entry";
            return out;
        }
        commit();
        pending = true;
        pending_name = to_upper(trim_view(line.substr(0, sep)));
        pending_value.assign(trim_view(line.substr(sep + 1)));
    }
    commit();
    join_repeated(sections);

    const json& defaults = sections[0].entries;
    out.data.get_ref<json::object_t&>().reserve(sections.size() - 1);
    for (size_t s = 1; s < sections.size(); ++s) {
        const std::string rom = to_lower(trim_view(sections[s].name));
        if (rom.empty()) continue;
        json& colours = sections[s].entries;
        // The section's own entries, then the defaults it does not override.
        for (auto d = defaults.begin(); d != defaults.end(); ++d)
            if (!d->is_null() && !colours.contains(d.key())) colours[d.key()] = *d;
        bool blanks = false;
        for (const json& v : colours) blanks = blanks || v.is_null();
        if (blanks) {
            json kept = json::object();
            for (auto e = colours.begin(); e != colours.end(); ++e)
                if (!e->is_null()) kept[e.key()] = std::move(*e);
            colours = std::move(kept);
        }
        if (colours.empty()) continue;
        out.data[rom] = std::move(colours);  // of SF2 and sf2 the later wins
    }
    return out;
}

ExternalRead read_colors_ini(const std::filesystem::path& path) {
    const auto bytes = read_file_text(path);
    if (!bytes) return ExternalRead{json::object(), "cannot read " + path_to_utf8(path)};
    return parse_colors_ini(*bytes);
}

// ---------------------------------------------------------------- controls.xml

namespace {

// The open elements of a cut-off file, and which of them were closed after
// all. Every element's start tag and every end tag before the break are
// looked at once, so a file of 100,000 games nested without end tags costs no
// more than a whole one.
class CutOffPath {
public:
    CutOffPath(std::string_view text, const pugi::xml_document& doc, size_t limit)
        : text_(text), limit_(std::min(limit, text.size())) {
        for (pugi::xml_node n = doc.last_child(); n; n = n.last_child()) open_.insert(n.internal_object());
        // Where the last end tag of each name before the break begins.
        for (size_t at = text_.find("</"); at != std::string_view::npos && at < limit_; at = text_.find("</", at + 2)) {
            size_t k = at + 2;
            while (k < limit_ && !is_space(text_[k]) && text_[k] != '>') ++k;
            const std::string_view name = text_.substr(at + 2, k - at - 2);
            while (k < limit_ && is_space(text_[k])) ++k;
            if (k < limit_ && text_[k] == '>') last_end_[std::string(name)] = at;
        }
    }

    // Elements off the last-child path were closed before the error.
    bool complete(const pugi::xml_node& n) const { return !open_.count(n.internal_object()) || closed(n); }

private:
    // Its start tag ends in "/>", or an end tag of its name follows it.
    bool closed(const pugi::xml_node& n) const {
        const ptrdiff_t start = n.offset_debug();
        if (start < 0) return false;
        char quote = 0;
        size_t i = static_cast<size_t>(start);
        for (; i < limit_; ++i) {
            const char c = text_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= limit_) return false;
        if (text_[i - 1] == '/') return true;
        const auto end = last_end_.find(n.name());
        return end != last_end_.end() && end->second > i;
    }

    std::string_view text_;
    size_t limit_;
    std::unordered_set<const void*> open_;
    std::unordered_map<std::string, size_t> last_end_;
};

}  // namespace

ExternalRead parse_controls_xml(std::string_view bytes) {
    ExternalRead out;
    pugi::xml_document doc;
    // The default options: no DTD processing, only the built-in entities.
    const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
    const bool failed = !result;
    if (failed)
        out.error = std::string(result.description()) + " at offset " + std::to_string(result.offset);

    // Elements on the last-child path may still have been open when a parse
    // failed; every other element was closed before the error. The offset
    // names the last byte looked at, which may be the '>' of an end tag read
    // whole (an unclosed parent at the end).
    std::optional<CutOffPath> cut;
    if (failed) cut.emplace(bytes, doc, static_cast<size_t>(result.offset) + 1);

    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node n = doc.last_child(); n; n = n.previous_sibling()) stack.push_back(n);
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        if (node.type() != pugi::node_element) continue;
        for (pugi::xml_node c = node.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
        if (std::strcmp(node.name(), "game") != 0 || (cut && !cut->complete(node))) continue;
        const std::string rom = to_lower(trim(node.attribute("romname").value()));
        const std::string title = trim(node.attribute("gamename").value());
        if (rom.empty() || title.empty()) continue;
        out.data[rom] = title;
    }
    return out;
}

ExternalRead read_controls_xml(const std::filesystem::path& path) {
    const auto bytes = read_file_text(path);
    if (!bytes) return ExternalRead{json::object(), "cannot read " + path_to_utf8(path)};
    return parse_controls_xml(*bytes);
}

// ---------------------------------------------------------------- reading both

void _reload_external_game_files(AppState& state) {
    const ExternalGameFilesCfg cfg = _external_game_files_cfg(state.settings.values);
    json& ext = state.deck.external_game_files;
    ext = json{{"colors", json::object()}, {"titles", json::object()}, {"status", ""}};
    if (!cfg.enabled) {
        ext["status"] = "External game files disabled.";
        return;
    }
    std::vector<std::string> parts, problems;
    const auto exists = [](const std::string& p) {
        std::error_code ec;
        return std::filesystem::is_regular_file(p, ec);
    };
    if (!cfg.colors_ini_path.empty()) {
        if (!exists(cfg.colors_ini_path)) {
            problems.push_back("Colors.ini not found.");
        } else {
            ExternalRead r = read_colors_ini(cfg.colors_ini_path);
            if (r.error.empty()) {
                ext["colors"] = std::move(r.data);
                parts.push_back("Colors.ini: " + std::to_string(ext["colors"].size()) + " games");
            } else {
                problems.push_back("Colors.ini failed: " + r.error);
            }
        }
    }
    if (!cfg.controls_xml_path.empty()) {
        if (!exists(cfg.controls_xml_path)) {
            problems.push_back("controls.xml not found.");
        } else {
            ExternalRead r = read_controls_xml(cfg.controls_xml_path);
            ext["titles"] = std::move(r.data);
            if (r.error.empty()) parts.push_back("controls.xml: " + std::to_string(ext["titles"].size()) + " games");
            else problems.push_back("controls.xml failed: " + r.error);
        }
    }
    parts.insert(parts.end(), problems.begin(), problems.end());
    ext["status"] = parts.empty() ? std::string("External game files loaded.") : join(parts, " | ");
}

// ---------------------------------------------------------------- mapping

std::optional<std::string> _map_external_control_to_internal_led(const std::string& control) {
    static const std::array<const char*, 10> BUTTONS = {"A", "B", "C", "X", "Y", "Z", "R1", "L1", "R2", "L2"};
    static const std::map<std::string, std::string> NAMED = {
        {"P1_START", "P1_START"},      {"P2_START", "P2_START"},      {"MENU", "MENU"},
        {"ADMIN_MENU", "MENU"},        {"SERVICE", "MENU"},           {"P1_SERVICE", "MENU"},
        {"P2_SERVICE", "MENU"},        {"REWIND", "REWIND"},          {"BACK", "REWIND"},
        {"ESC", "REWIND"},             {"CANCEL", "REWIND"},          {"P1_COIN", "REWIND"},
        {"P2_COIN", "REWIND"},         {"COIN", "REWIND"},            {"COIN1", "REWIND"},
        {"COIN2", "REWIND"},           {"TRACKBALL", "TRACKBALL"},    {"P1_TRACKBALL", "TRACKBALL"},
        {"P2_TRACKBALL", "TRACKBALL"}, {"P3_TRACKBALL", "TRACKBALL"}, {"P4_TRACKBALL", "TRACKBALL"}};
    const std::string name = to_upper(trim(control));
    // P<1-4>_BUTTON<n>, n without a leading zero: only buttons 1 to 10 of
    // players 1 and 2 are on the deck.
    if (name.size() > 9 && name[0] == 'P' && name[1] >= '1' && name[1] <= '4' && name.compare(2, 7, "_BUTTON") == 0) {
        const std::string number = name.substr(9);
        if (!all_digits(number) || number[0] == '0') return std::nullopt;
        if (name[1] > '2' || number.size() > 2) return std::nullopt;
        const auto n = read_whole(number).value_or(0);
        if (n < 1 || n > 10) return std::nullopt;
        return std::string("P") + name[1] + "_" + BUTTONS[static_cast<size_t>(n - 1)];
    }
    auto it = NAMED.find(name);
    if (it == NAMED.end()) return std::nullopt;
    return it->second;
}

std::optional<json> _external_controls_for_rom(const AppState& state, const std::string& rom_key) {
    if (!_external_game_files_cfg(state.settings.values).enabled) return std::nullopt;
    const std::string rom = to_lower(trim(rom_key));
    if (rom.empty()) return std::nullopt;
    const json& ext = state.deck.external_game_files;
    if (!ext.is_object() || !ext.contains("colors") || !ext["colors"].is_object()) return std::nullopt;
    const json& colors = ext["colors"];
    auto it = colors.find(rom);
    if (it == colors.end() || !it->is_object()) return std::nullopt;
    json out = json::object();
    for (auto e = it->begin(); e != it->end(); ++e) {
        const auto led = _map_external_control_to_internal_led(e.key());
        if (!led) continue;
        out[*led] = e.value();  // a later control of the same LED wins
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::pair<json, std::string> _effective_controls_for_rom(const AppState& state, const std::string& rom_key) {
    json db_controls = json::object();
    const std::string key = _resolve_db_key(state.games.db(), rom_key);
    if (!key.empty()) {
        const json& record = state.games.db().at(key);
        if (record.is_object() && record.contains("controls") && record["controls"].is_object())
            db_controls = record["controls"];
    }
    const std::optional<json> external = _external_controls_for_rom(state, rom_key);
    const bool prefer_external = _external_game_files_cfg(state.settings.values).prefer_external;
    if (prefer_external && external) return {*external, SOURCE_EXTERNAL};
    if (!db_controls.empty()) return {db_controls, SOURCE_DATABASE};
    if (external) return {*external, SOURCE_EXTERNAL};
    return {json::object(), SOURCE_DEFAULTS};
}

}  // namespace vx::app

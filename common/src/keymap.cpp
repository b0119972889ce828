/*
 * Reads button maps from JSON files and turns their colours into one text form per control. The
 * folder scan hands each regular .json file to the single-file reader, which loads it, normalizes
 * its controls or leds form and settles a name. A separate lookup goes from a name to a file name,
 * then to a checked path in each folder, and returns the colours as the file holds them, without
 * normalizing. In both walks the order of the folders decides which file wins.
 */
#include "vx/keymap.hpp"

#include "vx/hex_rgb.hpp"
#include "vx/name_bound.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <system_error>

#include "vx/number_text.hpp"
#include "vx/text.hpp"

namespace vx {

namespace {

bool is_ascii_alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Drops the fraction, then limits to 0..255 before the cast, since converting a double outside
// int's range is undefined: 7.9 gives 7, -3 gives 0, 300 gives 255.
int clamp_byte(double v) { return static_cast<int>(std::clamp(std::trunc(v), 0.0, 255.0)); }

// A decimal number as the desktop reads a colour field ("12", " 7.9 ", "-3").
std::optional<double> read_number(std::string_view text) {
    return read_decimal(text);
}

std::optional<double> number_of(const json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return read_number(v.get_ref<const std::string&>());
    return std::nullopt;
}

bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

// Keeps ASCII letters, digits and spaces, so "Neo/Geo: 2" becomes "NeoGeo 2.json". Bytes of
// non-ASCII characters are dropped too, and a name with nothing left falls back to ButtonMap.json.
std::string keymap_file_name(std::string_view name) {
    std::string kept;
    for (const char c : name)
        if (c == ' ' || is_ascii_alnum(static_cast<unsigned char>(c))) kept += c;
    kept = trim(kept);
    if (kept.empty()) kept = "ButtonMap";
    return kept + ".json";
}

// Gives a path for a plain file name directly inside `folder`, or nothing. The file need not
// exist, because weakly_canonical accepts missing trailing parts.
std::optional<fs::path> keymap_path_in(const fs::path& folder, std::string_view file_name) {
    if (file_name.empty() || file_name == "." || file_name == "..") return std::nullopt;
    for (const char c : file_name) {
        const auto u = static_cast<unsigned char>(c);
        // Both separators and the colon are refused on every platform, as are control characters,
        // so the name stays a single path component.
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f) return std::nullopt;
    }
    std::error_code ec;
    // The base has its links resolved as well; otherwise a folder reached through a link would
    // never equal the resolved parent compared below.
    const fs::path base = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return std::nullopt;
    const fs::path candidate = base / fs::path(std::string(file_name));
    const fs::path resolved = fs::weakly_canonical(candidate, ec);
    if (ec) return std::nullopt;
    if (resolved.parent_path() != base) return std::nullopt;  // a link leading out of the folder
    return candidate;
}

// Takes "#rrggbb", a comma list or an array; items after the third are ignored. "12, 7.9, -3"
// gives 12, 7, 0, and one unreadable item among the first three refuses the whole colour.
std::optional<Rgb> coerce_rgb_slot(const json& value) {
    if (value.is_string()) {
        const std::string t = trim(value.get_ref<const std::string&>());
        if (t.size() == 7 && t[0] == '#') return read_hex_rgb(std::string_view(t).substr(1));
        if (t.find(',') == std::string::npos) return std::nullopt;
        const std::vector<std::string> parts = split(t, ',');
        if (parts.size() < 3) return std::nullopt;
        Rgb rgb{};
        for (int i = 0; i < 3; ++i) {
            const auto n = read_number(parts[i]);
            if (!n) return std::nullopt;
            rgb[i] = clamp_byte(*n);
        }
        return rgb;
    }
    if (value.is_array() && value.size() >= 3) {
        Rgb rgb{};
        for (int i = 0; i < 3; ++i) {
            const auto n = number_of(value[i]);
            if (!n) return std::nullopt;
            rgb[i] = clamp_byte(*n);
        }
        return rgb;
    }
    return std::nullopt;
}

namespace {

// "controls" as the desktop keeps it: every value a slot list text.
json controls_as_texts(const json& controls) {
    json out = json::object();
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        const json& v = it.value();
        if (v.is_string()) {
            out[it.key()] = v;
            continue;
        }
        // Only an array that starts with three numbers is read here. An array of number texts,
        // which coerce_rgb_slot alone would take, becomes black, as do nulls, numbers and objects.
        std::optional<Rgb> rgb;
        if (v.is_array() && v.size() >= 3 && v[0].is_number() && v[1].is_number() && v[2].is_number())
            rgb = coerce_rgb_slot(v);
        out[it.key()] = rgb ? rgb_text(*rgb) : "0,0,0";
    }
    return out;
}

// The LED-profile form: {"leds": {"P1_A": {"colors": [...], "primary": ...}}}.
json controls_from_leds(const json& leds) {
    json out = json::object();
    for (auto it = leds.begin(); it != leds.end(); ++it) {
        const json& rec = it.value();
        if (!rec.is_object()) continue;
        std::vector<std::string> slots;
        auto colors = rec.find("colors");
        if (colors != rec.end() && colors->is_array()) {
            for (const json& c : *colors) {
                // At most four slots are filled. An unreadable colour is passed over without
                // leaving a gap, so later ones move up.
                if (slots.size() == 4) break;
                if (auto rgb = coerce_rgb_slot(c)) slots.push_back(rgb_text(*rgb));
            }
        }
        // "primary" counts only when no entry of "colors" could be read. Black then fills up to
        // four slots, so one red entry gives red and three blacks.
        if (slots.empty()) {
            auto primary = rec.find("primary");
            if (primary != rec.end())
                if (auto rgb = coerce_rgb_slot(*primary)) slots.push_back(rgb_text(*rgb));
        }
        while (slots.size() < 4) slots.emplace_back("0,0,0");
        out[it.key()] = join(slots, "|");
    }
    return out;
}

}  // namespace

// Always returns an object. An empty "controls" does not count, so a file that also has "leds" is
// still read through those.
json normalize_controls_payload(const json& doc) {
    if (!doc.is_object()) return json::object();
    auto c = doc.find("controls");
    if (c != doc.end() && c->is_object() && !c->empty()) return controls_as_texts(*c);
    auto leds = doc.find("leds");
    if (leds != doc.end() && leds->is_object()) return controls_from_leds(*leds);
    return json::object();
}

json controls_from_led_profile(const json& leds) {
    return leds.is_object() ? controls_from_leds(leds) : json::object();
}

// Fills `problem` when the file can't be loaded as an object or its name is too long. A file
// without controls or with a blank name gives nothing and leaves `problem` untouched, so callers
// must not expect a text with each failure.
std::optional<Keymap> read_keymap_file(const fs::path& path, std::string* problem) {
    const JsonLoad loaded = _safe_load_json(path);
    if (!loaded.ok || !loaded.value.is_object()) {
        // A parser's message names no file: the operator must learn which one.
        if (problem)
            *problem = loaded.ok ? path.string() + " holds no object"
                       : loaded.error.find(path.string()) != std::string::npos ? loaded.error
                                                                               : path.string() + ": " + loaded.error;
        return std::nullopt;
    }
    const json& doc = loaded.value;

    json controls = normalize_controls_payload(doc);
    if (!controls.is_object() || controls.empty()) return std::nullopt;

    // A name given but blank names nothing: such a file is skipped rather
    // than listed under its file name.
    std::string name;
    auto n = doc.find("name");
    const bool named = n != doc.end() && n->is_string() && !n->get_ref<const std::string&>().empty();
    if (named) {
        name = trim(n->get_ref<const std::string&>());
    } else {
        // The last five characters are taken to be the extension: "Arcade.json" is named "Arcade".
        const std::string file = path.filename().string();
        name = trim(file.size() >= 5 ? file.substr(0, file.size() - 5) : file);
    }
    if (name.empty()) return std::nullopt;
    if (auto too_long = name_length_problem(name, "the button map name in " + path.string()); !too_long.empty()) {
        if (problem) *problem = std::move(too_long);
        return std::nullopt;
    }
    return Keymap{name, std::move(controls), path};
}

// The first map with a given name wins, by folder order and then by path; later ones are dropped
// without a problem text. Names are compared exactly, so case matters.
std::vector<Keymap> read_keymap_folders(const std::vector<fs::path>& folders, std::vector<std::string>* problems) {
    std::vector<Keymap> out;
    std::set<std::string> taken;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        std::vector<fs::path> files;
        // The error code forms keep a missing or unreadable folder from throwing; it just adds no
        // files beyond those already seen.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            const std::string fname = p.filename().string();
            if (fname.size() < 5 || !equals_ci(std::string_view(fname).substr(fname.size() - 5), ".json")) continue;
            if (!is_regular(p)) continue;
            files.push_back(p);
        }
        // Directory iteration has no defined order; sorting makes the winner among equal names
        // within a folder the same on every run.
        std::sort(files.begin(), files.end());
        for (const fs::path& p : files) {
            std::string problem;
            auto map = read_keymap_file(p, &problem);
            if (!map && problems && !problem.empty()) problems->push_back(std::move(problem));
            if (!map || taken.count(map->name)) continue;
            taken.insert(map->name);
            out.push_back(std::move(*map));
        }
    }
    return out;
}

// Without a "controls" object the document itself is taken as the colours, so a bare object of
// colours works too.
std::optional<json> keymap_colours_of(const json& document) {
    if (!document.is_object()) return std::nullopt;
    auto c = document.find("controls");
    if (c != document.end() && c->is_object()) return *c;
    return document;
}

// A file that is missing or can't be loaded as an object lets the search go on to the next folder.
std::optional<json> find_keymap_by_file_name(std::string_view name, const std::vector<fs::path>& folders) {
    const std::string file = keymap_file_name(name);
    for (const fs::path& folder : folders) {
        const auto path = keymap_path_in(folder, file);
        if (!path || !is_regular(*path)) continue;
        const JsonLoad loaded = _safe_load_json(*path);
        if (!loaded.ok || !loaded.value.is_object()) continue;
        auto colours = keymap_colours_of(loaded.value);
        // A readable map without colours ends the search: it still hides a file of the same name
        // in a later folder.
        if (!colours || colours->empty()) return std::nullopt;
        return colours;
    }
    return std::nullopt;
}

}  // namespace vx

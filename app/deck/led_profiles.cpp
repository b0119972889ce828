/*
 * Turns profile text into complete LED records, merges them into the live LED state, and builds
 * the JSON that gets written back. Text is parsed, each record is checked and filled in, and just
 * the finished set is returned, so applying it works on data already in the state's form. Inside
 * the parser a bad record travels as an exception; callers get an error string instead. The
 * remembered profile path is kept separately as plain text, and a failure to store it is reported
 * by a bool rather than thrown.
 */
#include "led_profiles.hpp"

#include "vx/file_lock.hpp"

#include <algorithm>
#include <cmath>

#include "led_state.hpp"
#include "vx/file_text.hpp"
#include "vx/game_db.hpp"
#include "vx/name_bound.hpp"
#include "vx/text.hpp"

namespace vx::app::profiles {

namespace {

// Carries the reason one record was refused from the readers below up to parse_led_profile, which
// puts the LED name in front, as in "P1_A: speed is not a number". It does not derive from
// std::exception, so a handler for that type would miss it.
struct BadRecord {
    std::string why;
};

// A colour of the file: exactly three numbers, kept as whole numbers 0..255.
json read_colour(const json& value, const std::string& what) {
    if (!value.is_array() || value.size() != 3) throw BadRecord{what + " is not a list of three numbers"};
    json out = json::array();
    for (const auto& c : value) {
        if (!c.is_number()) throw BadRecord{what + " is not a list of three numbers"};
        const double v = c.get<double>();
        if (!std::isfinite(v)) throw BadRecord{what + " is not a list of three numbers"};
        // Clamping comes before rounding so that a huge value still fits an int: 300 becomes 255,
        // -4 becomes 0 and 127.5 becomes 128.
        out.push_back(static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))));
    }
    return out;
}

// Just an absent key gives the fallback; a key present with null or text fails the record. No
// range is applied, so a speed of 50 passes unchanged.
double read_number(const json& record, const char* key, double fallback) {
    const auto it = record.find(key);
    if (it == record.end()) return fallback;
    if (!it->is_number()) throw BadRecord{std::string(key) + " is not a number"};
    const double v = it->get<double>();
    if (!std::isfinite(v)) throw BadRecord{std::string(key) + " is not a number"};
    return v;
}

json read_record(const json& record) {
    if (!record.is_object()) throw BadRecord{"the record is not an object"};
    const auto primary_in = record.find("primary");
    const auto secondary_in = record.find("secondary");
    // An absent colour stays null here as a mark for the fallbacks below. One written as null in
    // the file is refused by read_colour.
    const json primary = primary_in != record.end() ? read_colour(*primary_in, "primary") : json();
    const json secondary = secondary_in != record.end() ? read_colour(*secondary_in, "secondary") : json();

    json slots = json::array();
    const auto colors = record.find("colors");
    // Null and an empty list count as no slots at all, so `slots` has at least one entry after
    // this branch and slots[0] exists below.
    if (colors != record.end() && !colors->is_null() && !(colors->is_array() && colors->empty())) {
        if (!colors->is_array()) throw BadRecord{"colors is not a list"};
        for (std::size_t i = 0; i < colors->size(); ++i)
            slots.push_back(read_colour((*colors)[i], "colour slot " + std::to_string(i + 1)));
    } else {
        // Without slots, the two named colours fill the first two. A record with just primary
        // [255, 136, 0] gets that colour, then three blacks, and its secondary becomes slots[1],
        // black.
        const json black = json(led::BLACK);
        slots = json::array({primary.is_null() ? black : primary, secondary.is_null() ? black : secondary, black,
                             black});
    }

    json out = json::object();
    out["primary"] = primary.is_null() ? slots[0] : primary;
    // A single slot has no second one to stand for `secondary`: black then.
    out["secondary"] = !secondary.is_null() ? secondary : (slots.size() > 1 ? slots[1] : json(led::BLACK));
    out["colors"] = slots;
    const auto fx = record.find("fx");
    // `fx`, like `fx_mode` below, is taken as it stands, with no check of its type or length.
    out["fx"] = fx != record.end() ? *fx : json::array({nullptr, nullptr, nullptr, nullptr});
    out["pulse"] = json_truthy(record.value("pulse", json(false)));
    out["speed"] = read_number(record, "speed", 1.0);
    const auto mode = record.find("fx_mode");
    out["fx_mode"] = mode != record.end() ? *mode : json();
    out["phase"] = read_number(record, "phase", 0.0);
    return out;
}

}  // namespace

ProfileRead parse_led_profile(const std::string& text) {
    const JsonLoad load = parse_json_text(text);
    if (!load.ok) return {std::nullopt, "not JSON: " + load.error};
    if (!load.value.is_object()) return {std::nullopt, "not a JSON object"};
    // Binds to a part of `load`, which must outlive the loop below.
    const json& map = load.value.contains("leds") ? load.value["leds"] : load.value;
    if (!map.is_object()) return {std::nullopt, "\"leds\" is not an object"};
    ProfileRecords profile;
    for (const auto& [name, record] : map.items()) {
        if (auto too_long = name_length_problem(name, "an LED name"); !too_long.empty())
            return {std::nullopt, std::move(too_long)};
        try {
            profile.records.emplace_back(name, read_record(record));
        } catch (const BadRecord& bad) {
            return {std::nullopt, name + ": " + bad.why};
        }
    }
    // An empty map is a success with no records, not an error.
    return {std::move(profile), {}};
}

ProfileRead read_led_profile(const std::filesystem::path& path) {
    const FileBytes text = read_regular_file(path);
    if (!text.bytes) return {std::nullopt, text.error};
    return parse_led_profile(*text.bytes);
}

int apply_led_profile(json& led_state, const ProfileRecords& profile) {
    if (!led_state.is_object()) return 0;
    int taken = 0;
    for (const auto& [name, record] : profile.records) {
        const auto it = led_state.find(name);
        if (it == led_state.end()) continue;
        // A state entry that is not an object is replaced, since members can't be assigned to it
        // by key. Otherwise, members the profile record lacks stay.
        if (!it->is_object()) *it = json::object();
        // Assigning member by member keeps the record's own field order.
        for (const auto& [key, value] : record.items()) (*it)[key] = value;
        ++taken;
    }
    return taken;
}

json led_profile_of(const json& led_state) {
    // A state that is not an object gives an empty "leds" map.
    return json{{"leds", led_state.is_object() ? led_state : json::object()}};
}

json default_led_profile(const std::vector<std::string>& names) {
    json leds = json::object();
    for (const auto& name : names) {
        const led::DefaultColors d = led::_default_colors_for(name);
        json r = json::object();
        r["primary"] = json(d.primary);
        r["secondary"] = json(d.secondary);
        r["colors"] = json::array();
        for (const auto& s : d.slots) r["colors"].push_back(json(s));
        r["fx"] = json::array({nullptr, nullptr, nullptr, nullptr});
        r["pulse"] = false;
        r["speed"] = 1.0;
        // These records leave out fx_mode and phase; read_record supplies null and 0.0 when such a
        // profile is parsed.
        leds[name] = r;
    }
    return json{{"leds", leds}};
}

void write_led_profile(const std::filesystem::path& path, const json& profile) {
    // The write keeps a copy of a file that does not parse as the object it replaces.
    write_json_file(path, profile, 4);
}

std::optional<std::filesystem::path> read_last_profile_path(const std::filesystem::path& cfg, std::string* problem) {
    const FileBytes text = read_regular_file(cfg);
    if (!text.bytes) {
        // A missing file leaves `problem` untouched, so a caller can tell a first start from an
        // unreadable file.
        if (problem && !text.missing) *problem = text.error;
        return std::nullopt;
    }
    const std::string path = trim(*text.bytes);
    // A blank file counts as no remembered profile, also without a problem text.
    if (path.empty()) return std::nullopt;
    if (auto too_long = length_problem(path, "the profile path in " + cfg.string(), MAX_PATH_BYTES); !too_long.empty()) {
        if (problem) *problem = std::move(too_long);
        return std::nullopt;
    }
    return std::filesystem::path(path);
}

bool update_last_profile_path(const std::filesystem::path& cfg, const std::filesystem::path& profile) {
    try {
        // Written again by the next load or save of a profile, so it never
        // waits for another program's lock (the deck calls it on the GUI thread).
        const NoLockWait no_wait;
        write_file_atomic(cfg, profile.string());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace vx::app::profiles

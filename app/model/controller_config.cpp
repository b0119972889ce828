/*
 * Loads, fills up and saves the control deck's record. controller_config_keys() drives saving: the
 * kind of a key decides how the tab's field is converted, and the table's order is the order the
 * record is built in. Loading takes what the file holds and adds the defaults it lacks; saving
 * builds a fresh record, merges in what the file holds by then, and writes it under a file lock.
 * The caller's `current` links the two: it stands for the state last loaded or saved, and a save
 * compares with it to tell the operator's changes from untouched values.
 */
#include "controller_config.hpp"

#include <stdexcept>

#include "value_read.hpp"
#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx/game_db.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

namespace {

// Text stays as it is, null becomes "", and anything else takes its JSON form: true gives "true",
// 2 gives "2".
json field_text(const json& v) { return v.is_string() ? v : json(v.is_null() ? std::string() : v.dump()); }

bool same_form(const json& a, const json& b) {
    if (a.is_number() && b.is_number()) return a.is_number_float() == b.is_number_float();
    return a.type() == b.type();
}

// Whether writing `record` over `on_disk` loses what someone wrote there by
// hand: a key the record does not carry, or a value in another form ("yes"
// for a switch, "6" for a count). The operator's changes keep their form.
bool loses_hand_edits(const json& on_disk, const json& record) {
    if (!on_disk.is_object()) return false;
    for (auto it = on_disk.begin(); it != on_disk.end(); ++it) {
        const auto written = record.find(it.key());
        // A changed value alone is no loss: 2 over 4 passes, 2 over "4" does not.
        if (written == record.end() || !same_form(*written, it.value())) return true;
    }
    return false;
}

}  // namespace

const std::vector<ControllerConfigKey>& controller_config_keys() {
    // A new key belongs here and in default_controller_config(): one found only in the defaults
    // would be loaded but dropped by the next save.
    static const std::vector<ControllerConfigKey> keys = {
        {"controller_type", ConfigKind::Text},       {"controller_style", ConfigKind::Text},
        {"players", ConfigKind::Count},              {"max_players", ConfigKind::Count},
        {"buttons_per_player", ConfigKind::Count},   {"buttons_per_player_p1", ConfigKind::Count},
        {"buttons_per_player_p2", ConfigKind::Count}, {"buttons_per_player_p3", ConfigKind::Count},
        {"buttons_per_player_p4", ConfigKind::Count}, {"sticks_per_player", ConfigKind::Count},
        {"triggers_per_player", ConfigKind::Count},  {"dpad_per_player", ConfigKind::Count},
        {"include_start", ConfigKind::Flag},         {"include_coin", ConfigKind::Flag},
        {"trackball", ConfigKind::Flag},             {"spinner", ConfigKind::Flag},
        {"pinball_left_flipper", ConfigKind::Flag},  {"pinball_left_nudge", ConfigKind::Flag},
        {"pinball_right_flipper", ConfigKind::Flag}, {"pinball_right_nudge", ConfigKind::Flag},
        {"led_enabled", ConfigKind::Flag},           {"notes", ConfigKind::Carried},
    };
    return keys;
}

json default_controller_config() {
    json c = json::object();
    c["controller_type"] = "Vyra 2P";
    c["controller_style"] = "Arcade Panel";
    c["players"] = 2;
    c["max_players"] = 8;
    c["buttons_per_player"] = 6;
    c["buttons_per_player_p1"] = 0;
    c["buttons_per_player_p2"] = 0;
    c["buttons_per_player_p3"] = 0;
    c["buttons_per_player_p4"] = 0;
    c["sticks_per_player"] = 1;
    c["triggers_per_player"] = 0;
    c["dpad_per_player"] = 1;
    c["include_start"] = true;
    c["include_coin"] = false;
    c["trackball"] = true;
    c["spinner"] = false;
    c["pinball_left_flipper"] = false;
    c["pinball_left_nudge"] = false;
    c["pinball_right_flipper"] = false;
    c["pinball_right_nudge"] = false;
    c["led_enabled"] = true;
    c["notes"] = "";
    return c;
}

const std::vector<ControllerDef>& CONTROLLER_DEFS() {
    static const std::vector<ControllerDef> defs = {
        {"Trevlo", "Trevlo", TREVLO_FIRMWARE_KEY},
        {"Quarnel", "Quarnel", ""},
        {"IPAC", "i-PAC", ""},
        {"iPac2", "i-PAC2", ""},
        {"iPac4", "i-PAC4", ""},
        {"Vyra 2P", "Vyra 2P", VYRA_FIRMWARE_KEY},
        {"Keyboard Encoder", "Keyboard Encoder", ""},
        {"Other", "Other", ""},
    };
    return defs;
}

json load_controller_config(const std::filesystem::path& path) {
    const JsonLoad loaded = _safe_load_json(path);
    if (!loaded.ok || !loaded.value.is_object()) return default_controller_config();
    json record = loaded.value;
    const json defaults = default_controller_config();
    // A key the file holds as null counts as present and gets no default.
    for (const auto& [key, value] : defaults.items())
        if (!record.contains(key)) record[key] = value;
    return record;
}

json load_controller_config() { return load_controller_config(controller_config_file()); }

ControllerSaveResult save_controller_config(const json* tab_fields, json& current,
                                            const std::filesystem::path& path) {
    ControllerSaveResult result;
    if (!tab_fields || !tab_fields->is_object()) return result;
    result.attempted = true;

    json record = json::object();
    for (const auto& [key, kind] : controller_config_keys()) {
        // A field the tab lacks arrives as null, which a text key saves as "".
        const json value = tab_fields->value(key, json());
        switch (kind) {
            case ConfigKind::Text:
                record[key] = field_text(value);
                break;
            case ConfigKind::Count: {
                // A float is refused even when whole, so 2.0 fails just as 2.5 does. Returning
                // here, before the lock, leaves the file and `current` untouched.
                const auto n = value.is_number_float() ? std::nullopt : whole_number(value);
                if (!n) {
                    result.status = std::string("Save failed: ") + key + " is not a whole number: " +
                                    (value.is_string() ? "'" + value.get<std::string>() + "'" : value.dump());
                    return result;
                }
                record[key] = *n;
                break;
            }
            case ConfigKind::Flag:
                record[key] = json_truthy(value);
                break;
            case ConfigKind::Carried: {
                const json notes = current.is_object() ? current.value(key, json("")) : json("");
                record[key] = notes.is_null() ? json("") : notes;
                break;
            }
        }
    }

    try {
        // Another program may have saved since this one read the file: a
        // value the operator left as loaded is taken from the file as it is
        // now, so that save is not undone; the notes, which the tab does not
        // edit, always are.
        FileWriteLock lock(path);
        // Read again under the lock, so no writer that takes the same lock can come between this
        // read and the write below.
        const JsonLoad on_disk = _safe_load_json(path);
        if (on_disk.ok && on_disk.value.is_object()) {
            for (const auto& [key, kind] : controller_config_keys()) {
                const auto theirs = on_disk.value.find(key);
                if (theirs == on_disk.value.end()) continue;
                // With 2 loaded and 2 in the tab, a 4 now in the file is kept; with 3 in the tab,
                // 3 is written. A key `current` lacks counts as changed.
                const bool left_alone = kind == ConfigKind::Carried ||
                                        (current.is_object() && current.contains(key) && current[key] == record[key]);
                // A value in another form is not taken over, so a hand-written "4" cannot put text
                // into a count; the record's number stands, and the check below has the file
                // copied first.
                if (left_alone && (kind == ConfigKind::Carried || same_form(*theirs, record[key]))) record[key] = *theirs;
            }
        }
        // The write itself keeps a copy of a file that does not parse; one that
        // parses but holds hand edits the record drops is kept here, first.
        if (on_disk.ok && loses_hand_edits(on_disk.value, record) && !backup_file(path)) {
            // Without the copy nothing is written, so the hand edits stay in the file.
            result.status = "Save failed: cannot keep a copy of " + path_to_utf8(path);
            return result;
        }
        write_json_file(path, record, 2);
    } catch (const std::exception& e) {
        result.status = std::string("Save failed: ") + e.what();
        return result;
    }
    // Takes the merged record, values from the file included, so the next save compares with what
    // was really written.
    current = record;
    result.ok = true;
    result.status = "Saved.";
    return result;
}

ControllerSaveResult save_controller_config(const json* tab_fields, json& current) {
    return save_controller_config(tab_fields, current, controller_config_file());
}

}  // namespace vx::app

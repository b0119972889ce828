/*
 * Decides what the lights show for one run and sends it as colour map, animation or idle requests.
 * run() picks the path: a plain animation goes out directly, an event goes through its binding in
 * the game database, and a ROM alone gets its own lighting. An event without a usable binding
 * falls back to the ROM's lighting, or to the console's colours or idle when there is no ROM.
 * Database records are cached per ROM key and shared by these steps, and restore() drops them
 * after a wait.
 */
#include "cuevane/resolve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "cuevane/colours.hpp"
#include "cuevane/constants.hpp"
#include "cuevane/send.hpp"
#include "cuevane/vendor_palette.hpp"
#include "vx/number_text.hpp"
#include "vx/game_db.hpp"
#include "vx/keymap.hpp"
#include "vx/text.hpp"

namespace vx::cuevane {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> EVENT_ALIASES = {{
    {"FRONTEND_START", "FE_START"},
    {"FRONTEND_STOP", "FE_QUIT"},
    {"FRONTEND_QUIT", "FE_QUIT"},
    {"ATTRACT_START", "SCREENSAVER_START"},
    {"ATTRACT_STOP", "SCREENSAVER_STOP"},
    {"SCREEN_SAVER_START", "SCREENSAVER_START"},
    {"SCREEN_SAVER_STOP", "SCREENSAVER_STOP"},
}};

// A missing key or a non-object gives a shared static null, so calls can be chained on broken
// records. Otherwise the reference points into obj, which has to outlive it.
const json& member(const json& obj, const char* key) {
    static const json null_value;
    if (!obj.is_object()) return null_value;
    auto it = obj.find(key);
    return it == obj.end() ? null_value : *it;
}

bool has_member(const json& obj, const char* key) { return obj.is_object() && obj.contains(key); }

// Absent and empty values read as an empty object; any other non-object is a broken record.
bool object_or_empty(const json& v) { return v.is_object() || !json_truthy(v); }

// A delay as JSON number or as text holding one.
std::optional<double> number_of(const json& v) {
    if (v.is_number()) return v.get<double>();
    if (!v.is_string()) return std::nullopt;
    const auto d = read_decimal(v.get_ref<const std::string&>(), DecimalForms::Special);
    // NaN is refused because clamp would pass it through and its cast to int is undefined.
    // Infinity may pass, as clamping brings it to an end of the range.
    if (!d || std::isnan(*d)) return std::nullopt;
    return d;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

std::string _normalize_event(std::string_view name) {
    // Trimming comes first so that outer blanks don't turn into underscores. "screen-saver start"
    // becomes "SCREEN_SAVER_START" and then, by alias, "SCREENSAVER_START".
    std::string e = to_upper(trim(name));
    for (char& c : e)
        if (c == ' ' || c == '-') c = '_';
    for (const auto& [alias, event] : EVENT_ALIASES)
        if (e == alias) return std::string(event);
    return e;
}

bool is_event_type(std::string_view event) {
    return std::find(VX_EVENT_KEYS.begin(), VX_EVENT_KEYS.end(), event) != VX_EVENT_KEYS.end();
}

// "PacMan.zip" gives "pacman"; an absent ROM gives "", which the dispatcher reads as no ROM.
std::string rom_key_of(const std::optional<std::string>& rom) {
    if (!rom) return "";
    return trim(replace_all(to_lower(*rom), ".zip", ""));
}

// nullopt means no restore at all, while 0 means restore at once. The first name with a non-null
// value is the one used; if that value isn't a number, the later names aren't tried. A negative
// delay such as -50 becomes 0.
std::optional<int> restore_delay_ms(const json& binding) {
    const json* chosen = nullptr;
    for (const char* k : {"restore_delay_ms", "restore_after_ms", "restore_ms"}) {
        const json& v = member(binding, k);
        if (!v.is_null()) {
            chosen = &v;
            break;
        }
    }
    if (!chosen) return std::nullopt;
    const auto ms = number_of(*chosen);
    if (!ms) return std::nullopt;
    return static_cast<int>(std::clamp(*ms, 0.0, static_cast<double>(MAX_RESTORE_DELAY_MS)));
}

// Cached for one ROM key at a time, along with "default"; a missing file is cached as empty
// records. The reference holds until a call with another key or a reset of records_.
const GameRecords& Dispatcher::records(const std::string& rom_key) {
    if (!records_ || records_rom_key_ != rom_key) {
        std::vector<std::string> keys = {"default"};
        if (!rom_key.empty() && rom_key != "default") keys.push_back(rom_key);
        std::error_code ec;
        records_ = fs::exists(env_.db_file, ec) ? read_game_records(env_.db_file, keys, env_.sleep) : GameRecords{};
        records_rom_key_ = rom_key;
    }
    return *records_;
}

void Dispatcher::send(const json& request) {
    send_packet(env_.log, request, env_.host, env_.port, Seconds(SEND_TIMEOUT_S), env_.trace, false);
}

void Dispatcher::send_console_colours(const std::string& system) {
    const auto [primary, secondary] = env_.palette._console_palette_for(system);
    send(colour_map_request(_build_console_button_map(primary, secondary)));
}

std::optional<json> Dispatcher::_load_keymap(const std::string& name) const {
    // The name "Current Deck" loads no keymap, so such a binding acts as if it named none.
    if (name.empty() || name == "Current Deck") return std::nullopt;
    return find_keymap_by_file_name(name, env_.keymap_dirs);
}

RomState Dispatcher::_compute_rom_profile_state(const std::string& rom_key, const std::string& system_raw) {
    RomState s;
    const std::string system = trim(system_raw);
    // Colours are laid down in layers: defaults, then the record's controls, then vendor colours
    // for LEDs the record left alone. Console colours are put over the defaults only when the ROM
    // has no record.
    for (const std::string_view b : ACTION_BUTTONS) s.colours[std::string(b)] = std::string(DEFAULT_ACTION_COLOR);
    for (const auto& [led, colour] : SYSTEM_DEFAULTS) s.colours[std::string(led)] = std::string(colour);

    if (!rom_key.empty()) {
        const json* rec = records(rom_key).get(rom_key);
        if (rec) {
            // Set before the record's shape is checked, so even a broken record keeps the console
            // palette out.
            s.found = true;
            // A record of the wrong shape ends the reading with what was taken so far.
            [&] {
                const json& rec_profile = member(*rec, "profile");
                if (!rec->is_object() || !object_or_empty(rec_profile)) return;
                if (has_member(rec_profile, "controller_mode")) s.controller_mode = rec_profile["controller_mode"];
                if (has_member(rec_profile, "lighting_policy")) s.lighting_policy = json_text(rec_profile["lighting_policy"]);
                if (has_member(rec_profile, "default_fx")) s.default_fx = json_text(rec_profile["default_fx"]);

                // Tells the LEDs the record set from those still at their default; without it, a
                // control set to the default colour itself would be overwritten by the vendor's.
                std::set<std::string> set_by_record;
                const json& controls = member(*rec, "controls");
                if (!object_or_empty(controls)) return;
                if (controls.is_object()) {
                    for (auto it = controls.begin(); it != controls.end(); ++it) {
                        if (auto c = _normalize_color(it.value())) {
                            s.colours[it.key()] = *c;
                            set_by_record.insert(it.key());
                        }
                    }
                }
                env_.log.out("[Dispatch] Loaded profile for '" + rom_key + "'");

                // The record's vendor comes first, then the metadata's manufacturer, then its
                // developer, moving on while the text is empty.
                std::string publisher = json_text(member(*rec, "vendor"));
                if (publisher.empty()) {
                    const json& meta = member(*rec, "metadata");
                    if (!object_or_empty(meta)) return;
                    publisher = json_text(member(meta, "manufacturer"));
                    if (publisher.empty()) publisher = json_text(member(meta, "developer"));
                }
                const auto vendor = get_vendor_colors(publisher);
                if (!vendor) return;
                for (const std::string_view b : ACTION_BUTTONS) {
                    const std::string led(b);
                    if (set_by_record.count(led) || s.colours[led] != DEFAULT_ACTION_COLOR) continue;
                    if (starts_with(led, "P1_")) s.colours[led] = vendor->p1;
                    if (starts_with(led, "P2_")) s.colours[led] = vendor->p2;
                }
                // A vendor without a system colour leaves these three LEDs as they are.
                if (!vendor->system.empty())
                    for (const char* led : {"MENU", "REWIND", "TRACKBALL"})
                        if (!set_by_record.count(led)) s.colours[led] = vendor->system;
            }();
        }
    }
    if (!s.found && !system.empty()) {
        const auto [primary, secondary] = env_.palette._console_palette_for(system);
        const json console = _build_console_button_map(primary, secondary);
        for (auto it = console.begin(); it != console.end(); ++it) s.colours[it.key()] = it.value();
    }
    return s;
}

void Dispatcher::rom_lighting(const std::string& rom_key, const std::string& system) {
    const RomState s = _compute_rom_profile_state(rom_key, system);
    // This mode shows the fixed colours and skips the policy below.
    if (s.controller_mode == "ARCADE_PANEL") {
        send(colour_map_request(s.colours));
        return;
    }
    std::string policy = to_upper(s.lighting_policy);
    if (policy.empty()) policy = "AUTO";
    const std::string anim = trim(s.default_fx);
    // With an empty policy and default_fx "plasma", AUTO applies and "PLASMA" is sent. AUTO
    // without an effect goes idle, and so does a policy other than these two, even with an effect
    // set.
    if (policy == "FX_ONLY" || (policy == "AUTO" && !anim.empty())) {
        send(animation_request(to_upper(anim)));
    } else {
        send(idle_request());
    }
}

void Dispatcher::no_binding(const std::string& rom_key, const std::string& system) {
    if (rom_key.empty()) {
        if (!system.empty())
            send_console_colours(system);
        else
            send(idle_request());
        return;
    }
    rom_lighting(rom_key, system);
}

void Dispatcher::restore(const json& binding, const std::optional<json>& keymap, const std::string& rom_key,
                         const std::string& system) {
    const auto delay = restore_delay_ms(binding);
    if (!delay) return;
    if (*delay > 0) {
        // Holds up the whole run, so that the animation sent before it has its time before the
        // lights change.
        env_.sleep(std::chrono::milliseconds(*delay));
        records_.reset();  // the database may have changed meanwhile
    }
    std::string target = json_text(member(binding, "restore"));
    if (target.empty()) target = json_text(member(binding, "restore_to"));
    target = to_upper(trim(target));

    // Without a loaded keymap, "KEYMAP" falls through to the last branch, as does an empty or
    // unknown target: the ROM's colours are sent, or nothing when there is no ROM.
    if (target == "KEYMAP" && keymap && !keymap->empty()) {
        send(colour_map_request(*keymap));
    } else if (target == "SYSTEM" || target == "FE") {
        if (!system.empty())
            send_console_colours(system);
        else
            send(idle_request());
    } else if (!rom_key.empty()) {
        send(colour_map_request(_compute_rom_profile_state(rom_key, system).colours));
    }
}

void Dispatcher::event_path(const std::string& event, const std::string& rom_key, const std::string& system) {
    env_.log.out("[Dispatch] Triggering Event: " + event);
    const GameRecords& recs = records(rom_key);
    // The records are copied, so the lookup doesn't depend on the cache, which restore() may
    // reset. recs itself must not be used after that call.
    json db = json::object();
    if (!rom_key.empty())
        if (const json* r = recs.get(rom_key)) db[rom_key] = *r;
    if (const json* d = recs.get("default")) db["default"] = *d;
    const std::optional<json> binding = lookup_event_binding(db, rom_key, event);
    if (!binding) {
        no_binding(rom_key, system);
        return;
    }

    const std::string anim = json_text(member(*binding, "animation"));
    const std::optional<json> keymap = _load_keymap(json_text(member(*binding, "button_map")));
    const bool map_sent = keymap && !keymap->empty();
    // Sent before the animation, so that the effect is the last request until restore() runs.
    if (map_sent) send(colour_map_request(*keymap));
    if (!anim.empty() && to_upper(anim) != "NONE") {
        send(animation_request(to_upper(anim)));
        restore(*binding, keymap, rom_key, system);
        return;
    }
    // A binding with a map alone keeps it lit; restoring happens only after an animation.
    if (map_sent) return;
    no_binding(rom_key, system);
}

void Dispatcher::run(const Options& o) {
    std::string event = o.event ? _normalize_event(*o.event) : "";
    if (env_.trace) {
        auto shown = [](const std::optional<std::string>& v) { return v ? "'" + *v + "'" : std::string("None"); };
        env_.log.out(stamp() + "[Dispatch] Parsed args: rom=" + shown(o.rom) + " anim=" + shown(o.anim) +
                     " event=" + shown(o.event) + " system=" + shown(o.system) + " -> event_norm='" + event + "'");
    }
    // --anim outranks --event: an event name given there replaces the event, while another name is
    // sent at once as an animation and the event, ROM and system are ignored.
    if (o.anim && !o.anim->empty()) {
        const std::string as_event = _normalize_event(*o.anim);
        if (is_event_type(as_event)) {
            event = as_event;
        } else {
            const std::string name = to_upper(*o.anim);
            env_.log.out("[Dispatch] Triggering Animation: " + name);
            send(animation_request(name));
            return;
        }
    }
    const std::string system = o.system ? trim(*o.system) : "";
    const std::string rom_key = rom_key_of(o.rom);
    if (!event.empty()) {
        event_path(event, rom_key, system);
        return;
    }
    if (!o.rom || o.rom->empty()) {
        env_.log.out("[Dispatch] Sending IDLE state.");
        send(idle_request());
        return;
    }
    rom_lighting(rom_key, system);
}

}  // namespace vx::cuevane

/*
 * Settles the values the service starts with from ServiceOptions and the stored settings; an
 * option wins over a setting, and a default fills what is left. resolve_startup collects its
 * remarks for the log in notices. startup_settings_patch then turns the settled values into the
 * keys to store.
 */
#include "lumora/startup.hpp"

#include "lumora/request_numbers.hpp"
#include "lumora/serial_port_text.hpp"
#include "lumora/service_env.hpp"
#include "lumora/trace_text.hpp"
#include "vx/game_db.hpp"
#include "vx/switch_value.hpp"
#include "vx/text.hpp"

#include <algorithm>

namespace vx::lumora {

namespace {
json setting(const json& settings, const char* key) {
    // Settings that are not an object and a missing key both read as null, which the readers below
    // take as not given.
    if (!settings.is_object()) return nullptr;
    const auto it = settings.find(key);
    return it == settings.end() ? json(nullptr) : *it;
}

std::optional<std::string> non_empty(std::string s) {
    if (s.empty()) return std::nullopt;
    return s;
}
}  // namespace

std::optional<std::string> resolve_driver_port(const ServiceOptions& o, const json& settings) {
    std::string port = _normalize_serial_port(std::string_view(o.driver_port));
    if (port.empty()) port = _normalize_serial_port(setting(settings, "driver_port"));
    if (port.empty()) port = _normalize_serial_port(setting(settings, "port"));
    return non_empty(port);
}

std::optional<int> resolve_driver_baud(const ServiceOptions& o, const json& settings) {
    std::optional<int> baud = o.driver_baud;
    if (!baud) baud = _maybe_int(setting(settings, "driver_baud"));
    // Checked after the choice: an option of 0 is dropped without falling back to the stored rate.
    if (baud && *baud <= 0) baud.reset();
    return baud;
}

StartupValues resolve_startup(const ServiceOptions& o, const json& settings) {
    StartupValues v;
    v.bind_host = trim(o.bind).empty() ? std::string("127.0.0.1") : trim(o.bind);
    v.port = o.port;
    v.trace_net = o.trace_net || o.trace_io;
    v.trace_driver = o.trace_driver || o.trace_io;
    v.log_file = trim(o.log_file);
    v.console = o.console;
    v.driver_port = resolve_driver_port(o, settings);
    v.driver_baud = resolve_driver_baud(o, settings);

    std::optional<int> given = o.led_count;
    if (!given) {
        // A count above the maximum, from an older run or a hand edit, would
        // make every start run out of memory: the profile's count applies.
        const json stored = setting(settings, "lumora_led_count");
        if (above_led_maximum(stored))
            v.notices.push_back("[Lumora] Ignoring stored lumora_led_count " + literal_form(stored) +
                                ": above the maximum of " + std::to_string(MAX_LED_COUNT) + " LEDs.");
        else
            given = _maybe_int(stored);
    }
    int count = given.value_or(DEFAULT_LED_COUNT);
    // Zero and negative counts become 1 before a pin map is chosen from the count.
    count = std::max(1, count);
    std::string name = trim(o.pinmap);
    if (name.empty()) {
        const json stored = setting(settings, "lumora_pinmap");
        if (!stored.is_null()) name = trim(text_form(stored));
    }
    if (name.empty()) name = pinmap_name_for_led_count(count);
    v.profile = _pin_map_for_profile(name);
    // The profile can ask for more LEDs than were given: a count of 10 with min_leds 17 ends as
    // 17.
    v.led_count = std::max(count, v.profile.min_leds);
    return v;
}

json startup_settings_patch(const StartupValues& v) {
    json patch = json::object();
    patch["lumora_led_count"] = v.led_count;
    patch["lumora_pinmap"] = v.profile.name;
    // Without a resolved rate the key is left out of the patch.
    if (v.driver_baud) patch["driver_baud"] = *v.driver_baud;
    return patch;
}

bool tray_enabled_setting(const json& settings) {
    // Settings that are not an object, or that lack the key, leave the tray on.
    if (!settings.is_object() || !settings.contains("tray_enabled")) return true;
    return switch_value(settings["tray_enabled"], true);
}

}  // namespace vx::lumora

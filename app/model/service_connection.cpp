/*
 * Asks the lighting service for its status through a client object and turns the answers into what
 * the window shows. `_get_lumora_status` is the hub: it limits the rate, keeps the last good
 * answer and adds missing LED records, and both the deck snapshot and the driver check read
 * through it. Results are preset before each guarded call, so a call that sets nothing leaves "not
 * connected" or "no reply". The status strip is built from plain inputs alone and never calls the
 * client.
 */
#include "service_connection.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app_settings.hpp"
#include "guarded.hpp"
#include "led_state.hpp"
#include "value_read.hpp"
#include "vx/hex_rgb.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

namespace {

// Null becomes empty text and a string loses its JSON quotes; other values keep their JSON form,
// so the number 3 gives "3".
std::string as_text(const json& v) {
    if (v.is_null()) return {};
    return v.is_string() ? v.get<std::string>() : v.dump();
}

std::string first_line_cut(const std::string& text, std::size_t n = 80) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > n) line.resize(n);
    return line;
}

int clamp_channel(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, 255)); }

// A colour of the service's status: [r, g, b, ...], "#rrggbb" or "r,g,b".
std::optional<Rgb> status_colour(const json& v) {
    Rgb rgb{};
    if (v.is_array()) {
        if (v.size() < 3) return std::nullopt;
        for (int i = 0; i < 3; ++i) {
            if (!v[i].is_number()) return std::nullopt;
            const double d = v[i].get<double>();
            if (!std::isfinite(d)) return std::nullopt;
            // Limited before the cast, because converting a double beyond the range of long long
            // is undefined. 300.7 becomes 300 here and then 255.
            rgb[i] = clamp_channel(static_cast<long long>(std::clamp(d, -1e9, 1e9)));
        }
        return rgb;
    }
    if (!v.is_string()) return std::nullopt;
    const std::string s = trim(v.get<std::string>());
    // Only the seven-character form is read as hex; "#fff" falls through, has no comma and gives
    // nothing.
    if (s.size() == 7 && s[0] == '#') return read_hex_rgb(std::string_view(s).substr(1));
    if (s.find(',') == std::string::npos) return std::nullopt;
    const auto parts = split(s, ',');
    // Parts after the third are ignored, as in the array form.
    if (parts.size() < 3) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        const auto n = whole_number(json(trim(parts[i])));
        if (!n) return std::nullopt;
        rgb[i] = clamp_channel(*n);
    }
    return rgb;
}

// Strict: only a JSON true counts, so a missing key, null or the number 1 means not connected. The
// status strip reads the same key more loosely.
bool driver_connected(const json& status) {
    if (!status.is_object()) return false;
    const auto it = status.find("driver_connected");
    return it != status.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool is_connected(const AppState& state) {
    bool ok = false;
    guarded("connection check", [&] { ok = state.service.cab && state.service.cab->is_connected(); });
    return ok;
}

std::optional<json> _get_lumora_status(AppState& state, bool force, double min_interval, double timeout,
                                       const Clock& clock) {
    auto& link = state.service;
    if (!link.cab) return std::nullopt;
    // NaN would make the age test below false each time and so switch the rate limit off; a
    // non-finite argument therefore gets the default.
    min_interval = std::isfinite(min_interval) ? std::max(0.05, min_interval) : 0.8;
    timeout = std::isfinite(timeout) ? std::max(0.05, timeout) : 0.25;
    const double now = clock();
    // The cache is still empty when no query has succeeded yet, so callers must expect no value
    // here too.
    if (!force && now - link._lmr_status_ts < min_interval) return link._lmr_status_cache;
    std::optional<json> reply;
    guarded("service status", [&] { reply = link.cab->get_status(Seconds(timeout)); });
    // This is the time from before the query, so the query's own duration counts towards the
    // interval: one that takes 0.25 s leaves 0.55 s of the default 0.8 s. A reply that is not an
    // object counts as a failure and leaves the cache as it was.
    link._lmr_status_ts = now;
    if (reply && reply->is_object()) {
        link._lmr_status_cache = reply;
        _sync_led_state_with_cab(state);
        return reply;
    }
    return link._lmr_status_cache;
}

void _sync_led_state_with_cab(AppState& state) {
    if (!state.service.cab) return;
    json& led_state = state.deck.led_state;
    // Indexing by name would throw on an array or a number and would turn null into an object, so
    // such a value is left alone.
    if (!led_state.is_object()) return;
    for (const auto& [name, index] : state.service.cab->LEDS())
        if (!led_state.contains(name)) led_state[name] = led::default_led_record(name);
}

json static_snapshot_record(const Rgb& rgb) {
    const json c = rgb;
    // json::array keeps the colour nested as a list of one: for red, "colors" is [[255,0,0]] while
    // "color" is [255,0,0].
    return json{{"color", c}, {"pulse", false}, {"speed", 1.0}, {"colors", json::array({c})}, {"phase", 0.0},
                {"fx_mode", nullptr}};
}

json black_snapshot(const json& led_state, const std::vector<std::string>& deck_led_ids) {
    json snap = json::object();
    if (led_state.is_object())
        for (auto it = led_state.begin(); it != led_state.end(); ++it) snap[it.key()] = static_snapshot_record({0, 0, 0});
    // Adds deck names that have no LED record yet; a name present in both is simply written again
    // with the same black.
    for (const auto& id : deck_led_ids) snap[id] = static_snapshot_record({0, 0, 0});
    return snap;
}

std::optional<json> _lumora_live_led_snapshot(AppState& state, const std::vector<std::string>& deck_led_ids, bool force,
                                              double min_interval, double timeout, const Clock& clock) {
    const auto status = _get_lumora_status(state, force, min_interval, timeout, clock);
    if (!status || !status->is_object()) return std::nullopt;
    // Idle is decided before "leds" is looked at, so colours still listed there are not shown.
    // Case and outer spaces do not matter: " idle " counts.
    if (to_upper(trim(as_text(status->value("mode", json())))) == "IDLE") {
        json snap = black_snapshot(state.deck.led_state, deck_led_ids);
        if (snap.empty()) return std::nullopt;
        return snap;
    }
    const auto leds = status->find("leds");
    if (leds == status->end() || !leds->is_object() || leds->empty()) return std::nullopt;
    json snap = json::object();
    for (auto it = leds->begin(); it != leds->end(); ++it) {
        const std::string name = trim(it.key());
        // A blank name or an unreadable colour drops that entry only; the snapshot is refused
        // further down when no entry is left.
        if (name.empty()) continue;
        const auto rgb = status_colour(it.value());
        if (!rgb) continue;
        snap[name] = static_snapshot_record(*rgb);
    }
    if (snap.empty()) return std::nullopt;
    return snap;
}

bool _ensure_hw_ready(AppState& state, const Clock& clock) {
    if (!is_connected(state)) return false;
    auto& cab = state.service.cab;
    // Each check is forced, since within the interval the answer cached before a request would
    // come back and hide its effect. A query that fails still yields the cached answer.
    auto status = _get_lumora_status(state, true, 0.8, 0.25, clock);
    // With no status at all, neither fresh nor cached, the driver's state is unknown and the
    // answer is yes. At the end of the function the same lack means no.
    if (!status || !status->is_object()) return true;
    if (driver_connected(*status)) return true;
    // An unset or empty port, the automatic choice, goes straight to the reconnect request.
    if (state.service.port && !state.service.port->empty()) {
        guarded("driver port request", [&] { cab->set_driver_port(*state.service.port, Seconds(2.5)); });
        status = _get_lumora_status(state, true, 0.8, 0.25, clock);
        if (status && driver_connected(*status)) return true;
    }
    guarded("driver reconnect request", [&] { cab->request_driver_reconnect(Seconds(2.5)); });
    status = _get_lumora_status(state, true, 0.8, 0.25, clock);
    return status && driver_connected(*status);
}

void set_port(AppState& state, const std::string& port, const SetPortHooks& hooks) {
    // The choice is stored and saved before the launch and the requests below, so it is kept when
    // the service cannot be reached.
    state.service.port = port;
    state.service.driver_port = port;
    state.settings.save(json{{"port", port}, {"driver_port", port}});
    if (hooks.show_driver_port) guarded("driver port text", [&] { hooks.show_driver_port(port.empty() ? "(auto)" : port); });

    const json& settings = state.settings.values;
    if (!is_connected(state) && setting_is_on(settings, "auto_launch_lumora", true) && hooks.launch)
        guarded("service launch for a port choice", [&] { hooks.launch(4.0); });
    if (auto& cab = state.service.cab) {
        guarded("service reconnect for a port choice", [&] { cab->reconnect(state.service.lumora_port); });
        // Accepts a setting stored as a number or as text: 115200 and "115200" both pass. Empty
        // text, a sign, a decimal point or more than nine digits gives null; the length limit also
        // keeps std::stoll from overflowing.
        const auto digits = [&](const char* key) -> json {
            const std::string t = trim(as_text(settings.value(key, json())));
            if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                t.size() > 9)
                return nullptr;
            return std::stoll(t);
        };
        const json baud = digits("driver_baud");
        const json count = digits("lumora_led_count");
        std::optional<std::string> pinmap;
        const std::string pm = trim(as_text(settings.value("lumora_pinmap", json())));
        if (!pm.empty()) pinmap = pm;
        guarded("driver configuration request",
                [&] { cab->set_driver_config(trim(port), baud, count, pinmap, Seconds(2.5)); });
    }
    if (hooks.after) hooks.after();
}

std::string status_mode_text(const Modes& modes) {
    // The first flag that is set wins, so an animation running in diagnosis mode shows "ANIM".
    if (modes.test_window_open) return "TESTING";
    if (modes.animating) return "ANIM";
    if (modes.diag_mode) return "DIAG";
    if (modes.attract_active) return "ATTRACT";
    return "IDLE";
}

StatusStrip status_strip_text(const StatusStripInputs& in) {
    StatusStrip out;
    const bool have_status = in.status && in.status->is_object();
    bool hw = in.connected;
    if (have_status) {
        const auto it = in.status->find("driver_connected");
        // Without the key the connection itself decides. A null means offline, and a value that is
        // neither boolean nor null counts as online.
        hw = it == in.status->end() ? in.connected : (it->is_boolean() ? it->get<bool>() : !it->is_null());
    }
    std::string c_txt = in.connected ? "CONNECTED" : "DISCONNECTED";
    if (in.connected && !hw) c_txt = "CONNECTED (HW OFFLINE)";
    if (in.connected && hw) out.label_colour = out.port_colour = "SUCCESS";
    else if (in.connected) out.label_colour = out.port_colour = "DB";
    else {
        out.label_colour = "TEXT_DIM";
        out.port_colour = "DANGER";
    }

    std::string port_txt = in.client_port;
    if (have_status) {
        const json& s = *in.status;
        const auto p = s.find("port");
        if (p != s.end() && !p->is_null()) port_txt = as_text(*p);
        // A missing or null counter counts as 0, so a status with neither shows "SU:0 AU:0". One
        // that cannot be read gives no value, and then both are left out.
        const auto counter = [&](const char* key) -> std::optional<long long> {
            const auto it = s.find(key);
            if (it == s.end() || it->is_null()) return 0;
            if (it->is_number_float()) {
                const double d = it->get<double>();
                if (!std::isfinite(d)) return std::nullopt;
            }
            return whole_number(*it);
        };
        const auto su = counter("state_updates");
        const auto au = counter("animation_updates");
        if (su && au) port_txt += " | SU:" + std::to_string(*su) + " AU:" + std::to_string(*au);
    }

    std::string hw_note;
    if (in.connected && !hw && have_status) {
        const json& s = *in.status;
        const std::string dport = trim(as_text(s.value("driver_port", json())));
        const std::string error = as_text(s.value("driver_error", json()));
        const std::string hint = as_text(s.value("driver_hint", json()));
        std::vector<std::string> parts;
        if (!dport.empty()) parts.push_back(dport);
        const std::string e1 = trim(first_line_cut(error));
        if (!e1.empty()) parts.push_back(e1);
        const std::string h1 = trim(first_line_cut(hint));
        // The whole hint is searched for in the whole error text, so a hint the error already
        // contains is not added again.
        if (!h1.empty() && error.find(trim(hint)) == std::string::npos) parts.push_back(h1);
        if (!parts.empty()) hw_note = " | HW: " + join(parts, " | ");
    }

    std::string lmr_note;
    if (!in.connected && in.auto_launch && !in.last_error.empty()) {
        lmr_note = " | LMR: " + first_line_cut(in.last_error);
        if (!in.last_target.empty()) {
            // The target's file name is added only when the error does not mention it in either
            // case: target bin/svc.exe with the error "not found" gives " | LMR: not found
            // (svc.exe)".
            const std::string base = path_to_utf8(path_from_utf8(in.last_target).filename());
            if (!base.empty() && to_lower(in.last_error).find(to_lower(base)) == std::string::npos)
                lmr_note += " (" + base + ")";
        }
    }
    out.text = c_txt + " on " + port_txt + " | Mode: " + in.mode_text + hw_note + lmr_note;
    return out;
}

}  // namespace vx::app

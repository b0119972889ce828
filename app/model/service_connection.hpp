#pragma once
// The main window's view of the lighting service: the rate-limited status
// cache, the live colours for the virtual deck, the LED records of the
// service's pin map, the serial driver check, the port choice and the status
// strip's text. Widget-free; GUI thread only (the client itself is
// thread-safe).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AppState.hpp"
#include "Ticker.hpp"

#include "vx/rgb.hpp"

namespace vx::app {

// The client's own view: a successful exchange in the last 3 s.
bool is_connected(const AppState& state);

// The service's status, at most once per `min_interval` (floors 0.05 s); a
// failed query is rate-limited too and returns the last good answer.
std::optional<json> _get_lumora_status(AppState& state, bool force = false, double min_interval = 0.8,
                                       double timeout = 0.25, const Clock& clock = system_seconds);

// Adds default records for every name of the client's LED table that
// `led_state` lacks; existing records stay as they are.
void _sync_led_state_with_cab(AppState& state);

// Snapshot records as the virtual deck draws them.
json static_snapshot_record(const Rgb& rgb);
json black_snapshot(const json& led_state, const std::vector<std::string>& deck_led_ids);

// The service's own colours (all black while it is idle), or nothing.
std::optional<json> _lumora_live_led_snapshot(AppState& state, const std::vector<std::string>& deck_led_ids,
                                              bool force = false, double min_interval = 0.12, double timeout = 0.12,
                                              const Clock& clock = system_seconds);

// Whether the service's serial driver is connected, waking it first.
bool _ensure_hw_ready(AppState& state, const Clock& clock = system_seconds);

// What a port choice needs of the window around it.
struct SetPortHooks {
    // The CONTROLLER CONFIG tab's driver port text ("(auto)" for automatic).
    std::function<void(const std::string&)> show_driver_port;
    // Start the service and wait for it (seconds).
    std::function<void(double)> launch;
    // The window title, then APPLY.
    std::function<void()> after;
};
void set_port(AppState& state, const std::string& port, const SetPortHooks& hooks);

// "TESTING", "ANIM", "DIAG", "ATTRACT" or "IDLE".
std::string status_mode_text(const Modes& modes);

struct StatusStrip {
    std::string text;
    std::string label_colour;  // COLORS keys
    std::string port_colour;
};
struct StatusStripInputs {
    bool connected = false;
    std::optional<json> status;
    std::string client_port;  // the client's host:port label
    std::string mode_text = "IDLE";
    bool auto_launch = true;
    std::string last_error;
    std::string last_target;
};
StatusStrip status_strip_text(const StatusStripInputs& in);

}  // namespace vx::app

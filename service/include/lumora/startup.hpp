#pragma once
// What the service runs with, resolved once at start from the command line
// (with its environment defaults) and the shared settings.

#include "lumora/options.hpp"
#include "vx/json_io.hpp"
#include "vx/pinmap.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vx::lumora {

struct StartupValues {
    std::string bind_host;
    int port = 6006;
    std::optional<std::string> driver_port;  // nothing: automatic choice
    std::optional<int> driver_baud;          // nothing: the driver's default
    int led_count = 17;                      // at least the profile's minimum
    PinMapProfile profile;
    bool trace_net = false;
    bool trace_driver = false;
    std::string log_file;                    // empty: no log file
    bool console = false;
    // Lines to print once logging is set up (a stored value that was ignored).
    std::vector<std::string> notices;
};

// The option, else the setting driver_port, else the setting port, each
// normalised; empty at the end means automatic choice.
std::optional<std::string> resolve_driver_port(const ServiceOptions& o, const json& settings);
// The option, else the setting driver_baud; 0 or less gives nothing.
std::optional<int> resolve_driver_baud(const ServiceOptions& o, const json& settings);

// Everything except the log file's default path, which needs the data folder.
StartupValues resolve_startup(const ServiceOptions& o, const json& settings);

// The keys written at every start: lumora_led_count, lumora_pinmap and, when
// a baud was resolved, driver_baud. Never the port.
json startup_settings_patch(const StartupValues& v);

// The setting tray_enabled: absent counts as true; false, null, 0 and an empty
// text count as false.
bool tray_enabled_setting(const json& settings);

}  // namespace vx::lumora

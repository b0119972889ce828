#pragma once
// The Lumora command line. Every option is a long option; any unambiguous
// abbreviation is accepted, and values may follow as "--opt value" or
// "--opt=value". Each option takes its default from the environment:
//
//   --bind           LUMORA_BIND_HOST (empty: 127.0.0.1)
//   --port           LUMORA_PORT, else 6006
//   --driver-port    LUMORA_DRIVER_PORT, else ARCADE_DRIVER_PORT
//   --driver-baud    LUMORA_DRIVER_BAUD, else ARCADE_DRIVER_BAUD, else LUMORA_BAUD
//   (also --baud)
//   --led-count      LUMORA_LED_COUNT, else LUMORA_LEDS
//   --pinmap         LUMORA_PINMAP
//   --test-seconds   LUMORA_TEST_SECONDS, else 6.0
//   --log-file       LUMORA_LOG_FILE (trimmed)
//   switches         LUMORA_NO_TRAY, LUMORA_CONSOLE, LUMORA_TRACE_IO,
//                    LUMORA_TRACE_NET, LUMORA_TRACE_DRIVER: on when the trimmed
//                    value is exactly "1"; such a switch cannot be turned off
//                    on the command line.
//
// An LED count above MAX_LED_COUNT, given or from the environment, refuses
// the command line.
//
// Where several variables are listed, the first one set and not empty supplies
// the value even when it does not parse (then there is no value at all).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vx::lumora {

struct ServiceOptions {
    std::string bind = "127.0.0.1";
    int port = 6006;
    std::string driver_port;
    std::optional<int> driver_baud;
    std::optional<int> led_count;
    std::string pinmap;
    bool test_rainbow = false;
    double test_seconds = 6.0;
    bool no_tray = false;
    bool console = false;
    std::string log_file;
    bool trace_io = false;
    bool trace_net = false;
    bool trace_driver = false;
};

struct ParseOutcome {
    std::optional<ServiceOptions> options;  // nothing: end the program with exit_code
    int exit_code = 0;                      // 0 after --help, 2 for a refused command line
    std::string out;                        // for standard output (help)
    std::string err;                        // for standard error (usage and the error line)
};

// Reads one environment variable; nothing when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_env();

// `args` excludes the program name.
ParseOutcome parse_command_line(const std::vector<std::string>& args, const EnvLookup& env = process_env());

std::string usage_text();

}  // namespace vx::lumora

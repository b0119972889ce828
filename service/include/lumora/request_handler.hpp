#pragma once
// The service protocol. One request per TCP connection: a JSON object in
// UTF-8, no length prefix, no terminator; its end is the end of the sender's
// stream (half-close). Reading stops 0.75 s after the connection was accepted,
// however the bytes trickle in, or beyond 64 KiB. "PING" and "RECONNECT_DRIVER" are answered with a StatusReply, the
// other commands only by closing the connection.
//
//   -> {"command": "PING"}
//   <- {"ok": true, "service": "Lumora", "pid": 4242, "led_count": 17, "pinmap": "STANDARD17",
//       "listener_bound": true, "listener_host": "127.0.0.1", "listener_port": 6006,
//       "listener_error": "", "state_updates": 3, "animation_updates": 1, "connected": true,
//       "driver_connected": true, "driver_port": "__TREVLO_EMULATOR__", "driver_baud": 0,
//       "driver_last_port": "__TREVLO_EMULATOR__", "driver_error": "",
//       "driver_hint": "Trevlo emulator UDP 127.0.0.1:7789", "port": "Trevlo Emulator (127.0.0.1:7789)",
//       "mode": "GAME", "anim_type": "RAINBOW", "phase": 0.4, "leds": {"P1_A": [255, 0, 0]}}
//   (one line, ", " and ": " separators, non-ASCII escaped, no newline; the
//   reply to "RECONNECT_DRIVER" has the same keys without listener_host and
//   listener_port.)
//
//   -> {"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "#FF0000", "P1_B": [0, 0, 255]}}
//   -> {"command": "ANIMATION", "type": "rainbow"}
//   -> {"command": "RECONNECT_DRIVER", "driver_port": "emulator", "driver_baud": 115200,
//       "pinmap": "dev", "led_count": 20}
//   (a led_count above MAX_LED_COUNT, 1024, refuses the whole request with
//   the handler error line: nothing is applied, stored or answered.)

#include "vx/json_io.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vx::lumora {

class StateManager;

inline constexpr std::size_t MAX_REQUEST_BYTES = 65536;
inline constexpr std::size_t READ_CHUNK_BYTES = 4096;
inline constexpr double READ_TIMEOUT_SECONDS = 0.75;
// Deeper requests are refused before parsing; no sender nests this deep.
inline constexpr int MAX_REQUEST_DEPTH = 500;

using SendReply = std::function<bool(const std::string&)>;

enum class Command { Ping, ReconnectDriver, StateUpdate, Animation };

// One row per command: its name on the wire, whether handling it may wait for
// the driver (a port opening and its settle time), and its handler.
struct CommandInfo {
    Command command;
    const char* name;
    bool waits_for_driver;
    void (*handle)(StateManager& mgr, const json& body, const SendReply& send);
};

// The row for a command name (exact, case included); nothing for any other.
const CommandInfo* find_command(std::string_view name);

struct ParsedRequest {
    json body;
    const CommandInfo* command = nullptr;  // nothing: missing, not text or unknown
};

// "('127.0.0.1', 50000)", the peer as the trace lines write it.
std::string peer_text(const std::string& address, int port);

// Decodes the collected bytes (invalid UTF-8 replaced), trims, traces and
// parses them. Nothing: close without an answer (an empty request, or a
// failure already reported with the handler error line).
std::optional<ParsedRequest> parse_request(StateManager& mgr, const std::string& raw, const std::string& peer);

// Whether handling the request may wait for the driver.
bool request_needs_driver(const ParsedRequest& request);

// Acts on the request; an answer goes out through `send`, then its trace line.
// Failures print the handler error line and never escape.
void execute_request(StateManager& mgr, const ParsedRequest& request, const SendReply& send);

// The handler error line, printed only for a non-empty description.
void report_handler_error(const std::string& description);

}  // namespace vx::lumora

#pragma once
// The dispatcher's requests to the lighting service: one JSON object per TCP
// connection in the service wire form (", " and ": " separators, non-ASCII
// escaped), no terminator; the sending side is half-closed after the request.
//
//   {"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "255,0,0", "MENU": "255,255,255"}}
//   {"command": "STATE_UPDATE", "mode": "IDLE"}
//   {"command": "ANIMATION", "type": "PULSE_RED"}
//   {"command": "PING"}                                  (answered with the service status)

#include <optional>
#include <string>

#include "cuevane/log.hpp"
#include "vx/json_io.hpp"
#include "vx/tcp_request.hpp"

namespace vx::cuevane {

inline constexpr double SEND_TIMEOUT_S = 0.75;
inline constexpr std::size_t MAX_REPLY_BYTES = 1048576;

struct SendResult {
    bool ok = false;             // connected and sent
    std::optional<json> reply;   // parsed reply, its text when not JSON; nothing when empty
};

SendResult send_packet(Log& log, const json& request, const std::string& host, int port,
                       Seconds timeout = Seconds(SEND_TIMEOUT_S), bool trace = false, bool want_reply = false);

json colour_map_request(const json& data);
json idle_request();
json animation_request(const std::string& type);
json ping_request();

}  // namespace vx::cuevane

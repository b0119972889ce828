/*
 * Sends one JSON request over TCP and turns the answer, if one is wanted, into JSON. The small
 * builders at the end make the request bodies.
 */
#include "cuevane/send.hpp"

#include "vx/text.hpp"

namespace vx::cuevane {

SendResult send_packet(Log& log, const json& request, const std::string& host, int port, Seconds timeout,
                       bool trace, bool want_reply) {
    const std::string where = host + ":" + std::to_string(port) + " ";
    if (trace) log.out(stamp() + "[Dispatch][OUT] " + where + _short_json(request));
    const TcpResult r = tcp_request(host, port, dump_wire(request), timeout, want_reply, timeout, MAX_REPLY_BYTES);
    SendResult result;
    if (!r.sent) {
        log.out(stamp() + "[Dispatch] Connect Error: " + r.error);
        return result;
    }
    // From here on the request counts as delivered: a missing or cut-off reply still leaves ok
    // true, so ok says nothing about the answer.
    result.ok = true;
    if (!want_reply) return result;
    // A read that fails or times out keeps what came so far.
    const std::string reply = trim(utf8_repaired(r.reply));
    if (trace) {
        // Only the logged text is shortened; the whole reply is still parsed below.
        std::string shown = utf8_prefix(reply, 1200);
        if (shown.size() < reply.size()) shown += "...(truncated)";
        log.out(stamp() + "[Dispatch][IN ] " + where + shown);
    }
    if (reply.empty()) return result;
    JsonLoad parsed = parse_json_text(reply);
    // Text that does not parse, such as an object cut off midway, is kept as a JSON string instead
    // of being dropped.
    result.reply = parsed.ok ? std::move(parsed.value) : json(reply);
    return result;
}

json colour_map_request(const json& data) {
    return json{{"command", "STATE_UPDATE"}, {"mode", "GAME"}, {"data", data}};
}

json idle_request() { return json{{"command", "STATE_UPDATE"}, {"mode", "IDLE"}}; }

json animation_request(const std::string& type) { return json{{"command", "ANIMATION"}, {"type", type}}; }

json ping_request() { return json{{"command", "PING"}}; }

}  // namespace vx::cuevane

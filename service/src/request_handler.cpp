/*
 * Turns the raw text of a request into a parsed command and runs it against the StateManager. A
 * caller parses first, can ask request_needs_driver whether the command waits for the driver, then
 * executes; the COMMANDS table ties each name to its handler and to that flag. Handlers that
 * answer do so through the send callback, and a std::exception from parsing or running ends as a
 * log line instead of reaching the caller.
 */
#include "lumora/request_handler.hpp"

#include "lumora/logging.hpp"
#include "lumora/state_manager.hpp"
#include "lumora/trace_text.hpp"
#include "vx/text.hpp"
#include "vx/utf8.hpp"

#include <stdexcept>

namespace vx::lumora {

namespace {

constexpr std::size_t TRACE_REQUEST_LIMIT = 2000;
constexpr std::size_t TRACE_REPLY_LIMIT = 2400;

void net_trace(const std::string& text) { say(_ts() + " [Lumora][NET]" + text); }

// Nesting depth outside strings, so that a hostile request cannot drive the
// parser or the trace writer arbitrarily deep.
int nesting_depth(const std::string& s) {
    // For {"a":[1]} the brace and the bracket make the depth 2; a bracket inside a string does not
    // count.
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char c : s) {
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

json member_or(const json& body, const char* key, json fallback) {
    const auto it = body.find(key);
    // The fallback stands in for a missing key only: a key that holds null gives null.
    return it == body.end() ? std::move(fallback) : *it;
}

void send_reply(StateManager& mgr, const json& reply, const SendReply& send) {
    if (!send(dump_wire(reply))) return;  // the peer went away
    if (mgr.trace_net()) net_trace("[OUT] " + _short_json(reply, TRACE_REPLY_LIMIT));
}

void handle_ping(StateManager& mgr, const json&, const SendReply& send) {
    if (mgr.trace_net()) net_trace(" cmd=PING");
    send_reply(mgr, mgr.status_reply(true, true), send);
}

void handle_reconnect_driver(StateManager& mgr, const json& body, const SendReply& send) {
    if (mgr.trace_net())
        net_trace(" cmd=RECONNECT_DRIVER driver_port=" + literal_form(member_or(body, "driver_port", nullptr)));
    // A led_count above the maximum throws here, so that request gets a log line and no reply.
    const bool ok = mgr.reconnect_driver(body);
    send_reply(mgr, mgr.status_reply(ok, false), send);
}

void handle_state_update(StateManager& mgr, const json& body, const SendReply&) {
    json mode = member_or(body, "mode", "IDLE");
    const auto data_it = body.find("data");
    // A request without data clears the LEDs, while data of another type than object is an error,
    // so the two are told apart here.
    const bool data_present = data_it != body.end();
    const json data = data_present ? *data_it : json::object();
    if (mgr.trace_net())
        net_trace(" cmd=STATE_UPDATE mode=" + shorten_text(literal_form(mode), LOG_NAME_LIMIT) +
                  " leds=" + std::to_string(data.is_object() ? data.size() : 0));
    // The mode is already stored when this returns false; the LEDs are left as they were.
    if (!mgr.state_update(std::move(mode), data, data_present))
        throw std::runtime_error("STATE_UPDATE 'data' is not an object");
}

void handle_animation(StateManager& mgr, const json& body, const SendReply&) {
    const json type = member_or(body, "type", "RAINBOW");
    if (mgr.trace_net()) net_trace(" cmd=ANIMATION type=" + shorten_text(literal_form(type), LOG_NAME_LIMIT));
    // A missing type became RAINBOW above; an explicit null starts nothing.
    if (!type.is_null()) mgr.start_animation(type);
}

// Only RECONNECT_DRIVER waits for the driver: status replies read the
// snapshot the driver thread publishes.
constexpr CommandInfo COMMANDS[] = {
    {Command::Ping, "PING", false, handle_ping},
    {Command::ReconnectDriver, "RECONNECT_DRIVER", true, handle_reconnect_driver},
    {Command::StateUpdate, "STATE_UPDATE", false, handle_state_update},
    {Command::Animation, "ANIMATION", false, handle_animation},
};

}  // namespace

// The match is exact, case included. The pointer leads into the static table, so a ParsedRequest
// can keep it for as long as it likes.
const CommandInfo* find_command(std::string_view name) {
    for (const auto& c : COMMANDS)
        if (name == c.name) return &c;
    return nullptr;
}

std::string peer_text(const std::string& address, int port) {
    return "('" + address + "', " + std::to_string(port) + ")";
}

void report_handler_error(const std::string& description) {
    if (!description.empty()) say("[Lumora] Client handler error: " + shorten_text(description, LOG_ERROR_LIMIT));
}

std::optional<ParsedRequest> parse_request(StateManager& mgr, const std::string& raw, const std::string& peer) {
    try {
        const std::string text = trim(utf8_repaired(raw));
        if (text.empty()) return std::nullopt;
        if (mgr.trace_net()) net_trace("[IN ] " + peer + " " + shorten_text(text, TRACE_REQUEST_LIMIT));
        if (nesting_depth(text) > MAX_REQUEST_DEPTH)
            throw std::runtime_error("request nested deeper than " + std::to_string(MAX_REQUEST_DEPTH) + " levels");
        JsonLoad parsed = parse_json_text(text);
        if (!parsed.ok) throw std::runtime_error(parsed.error);
        ParsedRequest r;
        r.body = std::move(parsed.value);
        if (r.body.is_object()) {
            const auto it = r.body.find("command");
            // An unknown name gives null, and the request is still returned: execute_request then
            // does nothing.
            if (it != r.body.end() && it->is_string()) r.command = find_command(it->get_ref<const std::string&>());
        }
        return r;
    } catch (const std::exception& e) {
        report_handler_error(e.what());
    }
    return std::nullopt;
}

bool request_needs_driver(const ParsedRequest& r) { return r.command && r.command->waits_for_driver; }

void execute_request(StateManager& mgr, const ParsedRequest& r, const SendReply& send) {
    try {
        if (r.command) r.command->handle(mgr, r.body, send);
    } catch (const std::exception& e) {
        report_handler_error(e.what());
    } catch (...) {
        // Whatever a handler throws stops here, so one request cannot end the thread that runs it.
        report_handler_error("unknown failure");
    }
}

}  // namespace vx::lumora

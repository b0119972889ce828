/*
 * Resolves where the lighting service may be reached, keeps the colours to show, and turns both
 * into JSON requests. The constructor settles the port, the candidate hosts and the pin map before
 * it may probe. The set calls only change the colour map, and show sends it, probing first when
 * the connection flag is down and once more when the send fails. The driver and status calls go
 * through exchange, whose checked reply can also replace the LED table. Shared fields are copied
 * under the mutex, the network is used without it, and the result is written back under it again.
 */
#include "ServiceAdapter.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>

#include "value_read.hpp"
#include "vx/file_text.hpp"
#include "vx/hex_rgb.hpp"
#include "vx/platform_info.hpp"
#include "vx/text.hpp"

namespace vx::app::adapter {

namespace {

// Measured from the last success in is_connected, so the client counts as disconnected after three
// quiet seconds even though no call has failed.
constexpr double CONNECTED_WINDOW_S = 3.0;
// A failed reply call keeps a client that just talked to the service
// connected: one slow PING must not flip the status strip.
constexpr double FAILED_REPLY_GRACE_S = 2.0;
// Applied to each candidate host separately, so a send that fails on two hosts can wait for both
// in turn.
constexpr Seconds SEND_TIMEOUT{0.35};
constexpr Seconds SHOW_PROBE_TIMEOUT{0.25};
// The constructor's probe of a loopback candidate: its answer, accepted or
// refused, comes from this machine's own network stack, so the probe waits
// for that answer instead of a short time-out a busy machine can outlast.
// This is only a ceiling, reached by a stack that never answers; a remote
// candidate, which may drop the attempt unanswered, keeps SEND_TIMEOUT.
constexpr Seconds LOOPBACK_PROBE_CEILING{5.0};
constexpr std::size_t MAX_REPLY_BYTES = 1024 * 1024;

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs of blanks and tabs count as one separator, and a blank line gives an empty list, so callers
// check the field count before indexing.
std::vector<std::string> split_ws(std::string_view s) {
    std::vector<std::string> out;
    std::istringstream in{std::string(s)};
    std::string field;
    while (in >> field) out.push_back(field);
    return out;
}

// A variable that is set but empty gives an empty string, not nullopt; callers that treat blank as
// unset must test for it.
std::optional<std::string> env_text(const char* name) {
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
}

// Keeps a serial name from being mined for digits in _parse_port: "COM7" would otherwise become
// TCP port 7. Bare "COM" does not match, nor does "COM3:7000", because of its colon.
bool is_serial_port_name(const std::string& text) {
    if (text.rfind("/dev/tty", 0) == 0) return true;
    if (text.size() > 3 && starts_with_ci(text, "COM"))
        return std::all_of(text.begin() + 3, text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return false;
}

// "localhost", "::1" or an address 127.x.y.z.
bool is_loopback_host(const std::string& host) {
    if (host == "::1" || equals_ci(host, "localhost")) return true;
    if (host.rfind("127.", 0) != 0) return false;
    // The digits-and-dots test keeps a DNS name that merely begins with "127." from getting the
    // long loopback ceiling.
    return std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// Component of a colour list: numbers only, fractions cut toward zero.
std::optional<int> colour_component(const json& v) {
    if (v.is_number_integer()) {
        const long long n = v.get<long long>();
        if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) return std::nullopt;
        return static_cast<int>(n);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // NaN, infinities and magnitudes above 2e9 are refused before the cast, which is undefined
        // for a double outside the range of int. Nothing is clamped to 0..255: 254.9 gives 254 and
        // 300.0 stays 300.
        if (!std::isfinite(d) || std::fabs(d) > 2e9) return std::nullopt;
        return static_cast<int>(d);
    }
    return std::nullopt;
}

}  // namespace

int _parse_port(const json& value, int fallback) {
    if (value.is_null()) return fallback;
    long long port = 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<unsigned long long>() > 65535ULL) return fallback;
        port = value.get<long long>();
    } else {
        // Values that are neither null, integer nor string are examined through their JSON text,
        // so true holds no digits and ends in the fallback.
        const std::string text = trim(value.is_string() ? value.get<std::string>() : value.dump());
        if (text.empty() || is_serial_port_name(text)) return fallback;
        std::string digits;
        for (char c : text)
            if (c >= '0' && c <= '9') digits += c;
        if (digits.empty()) return fallback;
        // Texts such as "localhost:7000" give 7000; an address with a port
        // joins every digit and lands outside the port range.
        const auto first = digits.find_first_not_of('0');
        if (first == std::string::npos) return fallback;
        // Counts digits after the leading zeros: "007000" has four and parses to 7000. More than
        // five cannot be a port, and refusing them here also keeps std::stoll from throwing on a
        // very long number.
        if (digits.size() - first > 5) return fallback;
        port = std::stoll(digits);
    }
    return (port >= 1 && port <= 65535) ? static_cast<int>(port) : fallback;
}

bool _is_wsl(const HostFacts& facts) { return is_wsl(facts.kernel_release_file); }

// Scans the route table first and turns to the resolver file only when no usable gateway was
// found. Rows that are too short or malformed are skipped rather than ending the search.
std::optional<std::string> _wsl_windows_host_ip(const HostFacts& facts) {
    if (const auto route = read_file_text(facts.route_file)) {
        const auto lines = split(*route, '\n');
        // Starts at 1 because the first line of the route table holds column titles.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const auto fields = split_ws(lines[i]);
            // The second column is the destination, and all zeros there marks the default route;
            // the third column is its gateway.
            if (fields.size() < 3 || fields[1] != "00000000") continue;
            const std::string& gw = fields[2];
            if (gw.empty() || gw.size() > 8 ||
                !std::all_of(gw.begin(), gw.end(), [](char c) { return hex_digit(c) >= 0; }))
                continue;
            unsigned long v = 0;
            for (const char c : gw) v = v * 16 + static_cast<unsigned long>(hex_digit(c));
            // The gateway is hex text of a little-endian word, so the lowest byte is the first
            // part of the address: 0100007F gives 127, 0, 0, 1. The limit of eight digits above
            // keeps the value within 32 bits.
            const std::string ip = std::to_string(v & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
                                   std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 24) & 0xFF);
            // A default route without a gateway shows as zero, so the scan goes on to later rows.
            if (ip != "0.0.0.0") return ip;
        }
    }
    if (const auto resolv = read_file_text(facts.resolver_file)) {
        for (const auto& raw : split(*resolv, '\n')) {
            const std::string line = trim(raw);
            if (line.empty() || line[0] == '#') continue;
            if (!starts_with_ci(line, "nameserver")) continue;
            const auto fields = split_ws(line);
            if (fields.size() >= 2) return fields[1];
        }
    }
    return std::nullopt;
}

std::vector<std::string> _default_host_candidates(const HostFacts& facts) {
    // The first variable that is not blank wins and becomes the only candidate; neither loopback
    // nor the Windows host is added behind it. The list returned is never empty, which the
    // constructor needs for front().
    for (const char* name : {"LUMORA_HOST", "VX_SERVICE_HOST", "VX_HOST"}) {
        if (const auto v = env_text(name)) {
            const std::string host = trim(*v);
            if (!host.empty()) return {host};
        }
    }
    std::vector<std::string> hosts{"127.0.0.1"};
    if (_is_wsl(facts)) {
        const auto windows = _wsl_windows_host_ip(facts);
        if (windows && *windows != hosts[0]) hosts.push_back(*windows);
    }
    return hosts;
}

// One unusable component turns the whole colour black instead of leaving a partial one: [255, "x",
// 0] gives "0,0,0". Elements after the third are ignored.
std::string colour_text(const json& colour) {
    if (colour.is_array() && colour.size() >= 3) {
        std::string out;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto c = colour_component(colour[i]);
            if (!c) return "0,0,0";
            if (i) out += ',';
            out += std::to_string(*c);
        }
        return out;
    }
    return "0,0,0";
}

// ---------------------------------------------------------------------------

Arcade::Arcade(const json& port, const std::string& host, Options options)
    : clock_(options.clock ? std::move(options.clock) : Clock(steady_seconds)),
      log_(options.log ? std::move(options.log) : LogSink([](const std::string& line) {
          std::cout << line << std::endl;
      })) {
    // Each source falls back to the one before it: the default, then LUMORA_PORT, then the
    // argument. With LUMORA_PORT=7000 and the argument "COM3" the port is 7000, because a serial
    // name yields its fallback.
    const auto env_port = env_text("LUMORA_PORT");
    int p = _parse_port(env_port ? json(*env_port) : json(nullptr), DEFAULT_LUMORA_PORT);
    if (!port.is_null()) p = _parse_port(port, p);

    const std::string given_host = trim(host);
    auto hosts = given_host.empty() ? _default_host_candidates(options.facts) : std::vector<std::string>{given_host};
    {
        std::scoped_lock lock(mutex_);
        port_ = p;
        hosts_ = std::move(hosts);
        host_ = hosts_.front();
        touch_label_locked();
        const auto env_pinmap = env_text("LUMORA_PINMAP");
        install_profile_locked(env_pinmap && !env_pinmap->empty() ? *env_pinmap : std::string(PINMAP_STANDARD17));
    }
    // Must stay outside the block above: probe_candidates locks the same non-recursive mutex, so
    // calling it with the lock held would deadlock.
    if (options.probe) probe_candidates(nullptr, SEND_TIMEOUT, LOOPBACK_PROBE_CEILING);
}

// The caller holds mutex_. Replaces the table and drops name exchanges, which refer to the old
// table, but leaves pixels_ alone, so colours stored under old names are still sent.
void Arcade::install_profile_locked(std::string_view name) {
    auto choice = desktop_pinmap::_pin_map_for_profile(name);
    pinmap_ = choice.name;
    name_to_index_ = std::move(choice.map);
    sent_as_.clear();
    leds_.clear();
    for (const auto& e : name_to_index_) {
        // Only the first name met for an index enters leds_; further names for the same LED remain
        // in name_to_index_ alone.
        const bool seen = std::any_of(leds_.begin(), leds_.end(), [&](const auto& l) { return l.second == e.index; });
        if (!seen) leds_.emplace_back(e.name, e.index);
    }
    std::stable_sort(leds_.begin(), leds_.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
}

// Installs even when the profile is already active, so a call with the current name still ends
// every exchange.
void Arcade::_apply_pinmap_profile(std::string_view name) {
    std::scoped_lock lock(mutex_);
    install_profile_locked(name);
}

void Arcade::_update_mapping_from_status(const json& reply) {
    if (!reply.is_object()) return;
    const auto it = reply.find("pinmap");
    if (it == reply.end() || it->is_null()) return;
    const std::string written = it->is_string() ? it->get<std::string>() : it->dump();
    const std::string name = desktop_pinmap::_normalize_pinmap_name(written);
    std::scoped_lock lock(mutex_);
    // Replies that name the current profile must not reinstall it, or every status poll would wipe
    // the exchanges made by swap_names.
    if (name != pinmap_) install_profile_locked(name);
}

void Arcade::touch_label_locked() { label_ = host_ + ":" + std::to_string(port_); }

void Arcade::_touch_port_label() {
    std::scoped_lock lock(mutex_);
    touch_label_locked();
}

// Common end of a successful probe, send or exchange. Remembering the host that answered lets
// hosts_current_first try it first next time. The clock runs with mutex_ held, so an injected
// clock must not call back into this object.
void Arcade::mark_success(const std::string& host) {
    std::scoped_lock lock(mutex_);
    host_ = host;
    connected_ = true;
    last_ok_ = now();
    touch_label_locked();
}

// With hosts {A, B} and B current, the order is B, A. The copy is walked without the lock, so
// another thread may change host_ meanwhile.
std::vector<std::string> Arcade::hosts_current_first() const {
    std::scoped_lock lock(mutex_);
    std::vector<std::string> order{host_};
    for (const auto& h : hosts_)
        if (h != host_) order.push_back(h);
    return order;
}

bool Arcade::reconnect(const json& port, Seconds timeout) { return probe_candidates(port, timeout, timeout); }

bool Arcade::probe_candidates(const json& port, Seconds timeout, Seconds loopback_timeout) {
    bool was_connected = false;
    std::vector<std::string> hosts;
    int p = 0;
    {
        std::scoped_lock lock(mutex_);
        // Remembered before probing so that the log line appears only on the change from
        // disconnected to connected, not on each successful probe.
        was_connected = connected_;
        // An unusable port value keeps the current port. The label is stale from here until one of
        // the two exits refreshes it.
        if (!port.is_null()) port_ = _parse_port(port, port_);
        hosts = hosts_;
        p = port_;
    }
    for (const auto& h : hosts) {
        // Walks hosts_ in its configured order, not current first, so an earlier candidate that
        // accepts again is taken back. Only the TCP connection is tested here; the "service" field
        // is checked in exchange.
        if (!tcp_probe(h, p, is_loopback_host(h) ? loopback_timeout : timeout)) continue;
        mark_success(h);
        if (!was_connected) log_("[Adapter] Connected to Lumora at " + h + ":" + std::to_string(p) + ".");
        return true;
    }
    std::scoped_lock lock(mutex_);
    connected_ = false;
    touch_label_locked();
    return false;
}

bool Arcade::is_connected() const {
    std::scoped_lock lock(mutex_);
    // Needs both the flag and a recent success: after one at 10.0 this holds up to 13.0 and is
    // false at 13.1, while connected_flag() may still be true.
    return connected_ && (now() - last_ok_) <= CONNECTED_WINDOW_S;
}

void Arcade::set(int index, const json& colour) {
    const std::string text = colour_text(colour);
    std::scoped_lock lock(mutex_);
    // Matches the LED number in the table, not the position in leds_, and stores under the
    // representative name; an unknown number changes nothing.
    const auto it = std::find_if(leds_.begin(), leds_.end(), [&](const auto& l) { return l.second == index; });
    if (it == leds_.end()) return;
    pixels_[it->first] = text;
}

// The name is not checked against the table, so second names of an LED and unknown names are
// stored and sent too.
void Arcade::set(const std::string& name, const json& colour) {
    if (name.empty()) return;
    const std::string text = colour_text(colour);
    std::scoped_lock lock(mutex_);
    pixels_[name] = text;
}

void Arcade::set_all(const json& colour) {
    const std::string text = colour_text(colour);
    std::scoped_lock lock(mutex_);
    for (const auto& l : leds_) pixels_[l.first] = text;
    // The loop before adds missing table names; this one recolours names outside the table and
    // only assigns values, so no key is inserted while iterating.
    for (auto& [name, value] : pixels_.items()) value = text;
}

bool Arcade::swap_names(const std::string& a, const std::string& b) {
    std::scoped_lock lock(mutex_);
    const auto in_table = [&](const std::string& n) {
        return std::any_of(leds_.begin(), leds_.end(), [&](const auto& l) { return l.first == n; });
    };
    if (a == b || !in_table(a) || !in_table(b)) return false;
    const auto target = [&](const std::string& n) {
        const auto it = sent_as_.find(n);
        return it == sent_as_.end() ? n : it->second;
    };
    // Swaps the current targets, not the names themselves, so exchanges chain: A with B, then B
    // with C, leaves A sent as B, B as C and C as A. No two names ever share a target, so
    // sent_pixels cannot overwrite one colour with another.
    const std::string ta = target(a), tb = target(b);
    sent_as_[a] = tb;
    sent_as_[b] = ta;
    for (const std::string& n : {a, b})
        if (sent_as_[n] == n) sent_as_.erase(n);
    return true;
}

json Arcade::sent_pixels() const {
    std::scoped_lock lock(mutex_);
    if (sent_as_.empty()) return pixels_;
    // Built as a new object because renaming in place would overwrite a partner's colour before it
    // was read. A name without a stored colour sends nothing for its partner.
    json out = json::object();
    for (auto it = pixels_.begin(); it != pixels_.end(); ++it) {
        const auto to = sent_as_.find(it.key());
        out[to == sent_as_.end() ? it.key() : to->second] = it.value();
    }
    return out;
}

void Arcade::show() {
    bool connected = false;
    {
        std::scoped_lock lock(mutex_);
        if (pixels_.empty()) return;
        connected = connected_;
    }
    // Uses the raw flag rather than is_connected, so a quiet period alone does not cost a probe
    // before each frame.
    if (!connected && !reconnect(nullptr, SHOW_PROBE_TIMEOUT)) return;
    json request = json::object();
    request["command"] = "STATE_UPDATE";
    request["mode"] = "GAME";
    // Taken after the probe, so colours set while it ran are included; the resend below repeats
    // this same snapshot.
    request["data"] = sent_pixels();
    if (_send_packet(request)) return;
    if (reconnect(nullptr, SEND_TIMEOUT)) _send_packet(request);
}

// Succeeds at the first host whose request reports ok. When all fail the flag drops at once,
// without the grace exchange gives, so the next show probes before sending.
bool Arcade::_send_packet(const json& request) {
    const std::string text = dump_wire(request);
    const int p = tcp_port();
    for (const auto& h : hosts_current_first()) {
        if (!tcp_request(h, p, text, SEND_TIMEOUT, false, SEND_TIMEOUT).ok) continue;
        mark_success(h);
        return true;
    }
    std::scoped_lock lock(mutex_);
    connected_ = false;
    touch_label_locked();
    return false;
}

std::optional<json> Arcade::exchange(const json& request, Seconds timeout) {
    const std::string text = dump_wire(request);
    const int p = tcp_port();
    for (const auto& h : hosts_current_first()) {
        // A read that ends early (time-out, reset) still hands over what
        // arrived; a cut reply then fails to parse like a garbled one. The
        // limit ends the read of a peer that never stops talking.
        const TcpResult r = tcp_request(h, p, text, timeout, true, timeout, MAX_REPLY_BYTES);
        // A reply over the limit is discarded whole, even if its beginning would parse.
        if (r.reply.empty() || r.reply.size() > MAX_REPLY_BYTES) continue;
        const JsonLoad parsed = parse_json_text(trim(r.reply));
        if (!parsed.ok || !parsed.value.is_object()) continue;
        const auto service = parsed.value.find("service");
        if (service == parsed.value.end() || *service != "Lumora") continue;
        mark_success(h);
        // Both calls lock mutex_ themselves, so neither may run under a lock held here.
        _update_mapping_from_status(parsed.value);
        return parsed.value;
    }
    std::scoped_lock lock(mutex_);
    // A failure can clear the flag but never set it. After a success at 10.0, a failed call at
    // 11.5 keeps it and one at 12.5 clears it; last_ok_ is not renewed, so is_connected keeps
    // ageing.
    connected_ = connected_ && (now() - last_ok_) <= FAILED_REPLY_GRACE_S;
    touch_label_locked();
    return std::nullopt;
}

std::optional<json> Arcade::get_status(Seconds timeout) { return exchange(json{{"command", "PING"}}, timeout); }

std::optional<json> Arcade::request_driver_reconnect(Seconds timeout) {
    return exchange(json{{"command", "RECONNECT_DRIVER"}}, timeout);
}

// Values not given or not usable are left out of the request instead of being sent as null. A
// blank driver_port is still sent as an empty string, while a blank pinmap is omitted. A reply
// that names another pin map changes the local table through exchange.
std::optional<json> Arcade::set_driver_config(const std::optional<std::string>& driver_port, const json& driver_baud,
                                              const json& led_count, const std::optional<std::string>& pinmap,
                                              Seconds timeout) {
    json request = json::object();
    request["command"] = "RECONNECT_DRIVER";
    if (driver_port) request["driver_port"] = trim(*driver_port);
    if (const auto baud = whole_number(driver_baud)) request["driver_baud"] = *baud;
    if (const auto count = whole_number(led_count)) request["led_count"] = *count;
    if (pinmap && !trim(*pinmap).empty()) request["pinmap"] = trim(*pinmap);
    return exchange(request, timeout);
}

std::optional<json> Arcade::set_driver_port(const std::string& driver_port, Seconds timeout) {
    return set_driver_config(driver_port, nullptr, nullptr, std::nullopt, timeout);
}

json Arcade::pixels() const {
    std::scoped_lock lock(mutex_);
    return pixels_;
}

// Returns a copy, as the other getters do, so a caller can iterate while another thread installs a
// new table.
std::vector<std::pair<std::string, int>> Arcade::LEDS() const {
    std::scoped_lock lock(mutex_);
    return leds_;
}

PinMap Arcade::_name_to_index() const {
    std::scoped_lock lock(mutex_);
    return name_to_index_;
}

std::string Arcade::host() const {
    std::scoped_lock lock(mutex_);
    return host_;
}

std::vector<std::string> Arcade::_hosts() const {
    std::scoped_lock lock(mutex_);
    return hosts_;
}

std::string Arcade::port() const {
    std::scoped_lock lock(mutex_);
    return label_;
}

int Arcade::tcp_port() const {
    std::scoped_lock lock(mutex_);
    return port_;
}

std::string Arcade::pinmap() const {
    std::scoped_lock lock(mutex_);
    return pinmap_;
}

// The flag without the age test of is_connected; it can stay true long after the last success if
// nothing has failed since.
bool Arcade::connected_flag() const {
    std::scoped_lock lock(mutex_);
    return connected_;
}

}  // namespace vx::app::adapter

#pragma once
// The desktop side's connection to the lighting service.
//
// `vx::app::adapter::Arcade` (not to be confused with the service's serial driver
// `vx::lumora::Arcade`) keeps a colour map of LED names and sends it to the service;
// every exchange opens a TCP connection of its own and closes it again, so the
// client holds no connection between calls.
//
// Requests, one JSON object per connection in the wire form (vx::dump_wire):
//   {"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "255,0,0"}}
//       sent, half-closed, no reply read
//   {"command": "PING"}
//   {"command": "RECONNECT_DRIVER", "driver_port": "", "driver_baud": 115200,
//    "led_count": 20, "pinmap": "DEV20"}
//       sent, half-closed, the reply read until the service closes
// A reply is trusted only when it is a JSON object whose "service" is
// "Lumora"; anything else (nothing, a list, another program) is a failed
// exchange and the next candidate host is tried.
//
// Threads: the GUI thread, the LED tests and the hardware sender all call one
// client. One mutex guards the colour map, the connection fields and the
// pin-map copy; it is never held while a socket is open, so a slow or dead
// service cannot stall a thread that only wants to set a colour.

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"
#include "vx/pinmap.hpp"
#include "vx/colour_wheel.hpp"
#include "vx/rgb.hpp"
#include "vx/tcp_request.hpp"

namespace vx::app::adapter {

inline constexpr int DEFAULT_LUMORA_PORT = 6006;

// The colour wheel shared with the service's rainbow: position 0..255.
using vx::wheel;

// Where the host rules look for the machine's facts; tests point them at
// files of their own.
struct HostFacts {
    std::filesystem::path route_file = "/proc/net/route";
    std::filesystem::path resolver_file = "/etc/resolv.conf";
    std::filesystem::path kernel_release_file = "/proc/sys/kernel/osrelease";
};

// Port from a settings value, an environment text or an integer; anything
// that does not give a port in 1..65535 gives `fallback`.
int _parse_port(const json& value, int fallback);

bool _is_wsl(const HostFacts& facts = {});
// The Windows host as seen from WSL: default gateway, else the first
// nameserver; nothing when neither can be read.
std::optional<std::string> _wsl_windows_host_ip(const HostFacts& facts = {});
// LUMORA_HOST / VX_SERVICE_HOST / VX_HOST, else 127.0.0.1 (and under WSL the
// Windows host).
std::vector<std::string> _default_host_candidates(const HostFacts& facts = {});

// "r,g,b" from the first three numbers of a list; anything else "0,0,0".
std::string colour_text(const json& colour);

struct ArcadeOptions {
    // Seconds on a monotonic scale; injectable so that the connected-window
    // rules can be tested without sleeping.
    using Clock = std::function<double()>;
    using LogSink = std::function<void(const std::string&)>;

    Clock clock;        // default: steady clock
    HostFacts facts;    // where the WSL rules read
    LogSink log;        // default: a line on standard output
    bool probe = true;  // the constructor's reconnect (a loopback candidate's answer awaited)
};

class Arcade {
public:
    using Clock = ArcadeOptions::Clock;
    using LogSink = ArcadeOptions::LogSink;
    using Options = ArcadeOptions;

    // `port`: a settings value (integer or text) or null for LUMORA_PORT /
    // 6006; `host`: a single host, or blank for the candidate list.
    explicit Arcade(const json& port = nullptr, const std::string& host = {}, Options options = {});
    Arcade(const Arcade&) = delete;
    Arcade& operator=(const Arcade&) = delete;

    void _apply_pinmap_profile(std::string_view name);
    void _update_mapping_from_status(const json& reply);
    void _touch_port_label();

    // Bare connect to each candidate in turn; null port keeps the current one.
    bool reconnect(const json& port = nullptr, Seconds timeout = Seconds(0.35));
    bool is_connected() const;

    void set(int index, const json& colour);
    void set(const std::string& name, const json& colour);
    // Every name of the LED table and every other name the map already
    // holds, so an LED that two names share goes dark through both.
    void set_all(const json& colour);
    // Sends the map; exchanged names (swap_names) go out under each other's name.
    void show();
    // Exchanges what two LEDs of the table show: from the next show on, a's
    // colour is sent under b's name and b's under a's; the same pair again
    // undoes it, and a new pin-map table ends every exchange. False (nothing
    // changes) when the table lacks either name.
    bool swap_names(const std::string& a, const std::string& b);
    bool _send_packet(const json& request);

    std::optional<json> get_status(Seconds timeout = Seconds(0.5));
    std::optional<json> request_driver_reconnect(Seconds timeout = Seconds(2.5));
    std::optional<json> set_driver_config(const std::optional<std::string>& driver_port,
                                          const json& driver_baud = nullptr, const json& led_count = nullptr,
                                          const std::optional<std::string>& pinmap = std::nullopt,
                                          Seconds timeout = Seconds(2.5));
    std::optional<json> set_driver_port(const std::string& driver_port, Seconds timeout = Seconds(2.5));
    void close() {}

    // Snapshots of the guarded state.
    json pixels() const;                                     // ordered name -> "r,g,b"
    json sent_pixels() const;                                // pixels() with the exchanged names swapped
    std::vector<std::pair<std::string, int>> LEDS() const;  // representative names, index order
    PinMap _name_to_index() const;
    std::string host() const;
    std::vector<std::string> _hosts() const;
    std::string port() const;  // the label "host:port"
    int tcp_port() const;
    std::string pinmap() const;
    bool connected_flag() const;

private:
    // reconnect with a time-out of its own for the loopback candidates.
    bool probe_candidates(const json& port, Seconds timeout, Seconds loopback_timeout);
    std::optional<json> exchange(const json& request, Seconds timeout);
    std::vector<std::string> hosts_current_first() const;
    void mark_success(const std::string& host);
    void install_profile_locked(std::string_view name);
    void touch_label_locked();
    double now() const { return clock_(); }

    Clock clock_;
    LogSink log_;

    mutable std::mutex mutex_;
    json pixels_ = json::object();
    std::map<std::string, std::string> sent_as_;  // exchanged names: name -> the name it goes out under
    PinMap name_to_index_;
    std::vector<std::pair<std::string, int>> leds_;
    std::string pinmap_;
    std::vector<std::string> hosts_;
    std::string host_;
    std::string label_;
    int port_ = DEFAULT_LUMORA_PORT;
    bool connected_ = false;
    double last_ok_ = 0.0;
};

}  // namespace vx::app::adapter

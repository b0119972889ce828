#pragma once
// The core of the service: the lighting state, the LED driver, the render
// thread, the driver thread and the request listener.
//
// Two locks: `lock` guards the lighting state and every field marked so
// below, the driver's status snapshot included; `driver_lock` guards the
// driver reference and every call on it. They are never held together: each
// operation takes one, releases it, and then takes the other.
//
// Producers never wait on the board. The render thread copies the state under
// `lock` into a frame and hands it to the driver thread (one pending frame:
// a newer one replaces a frame not yet drawn), which draws and shows it under
// `driver_lock` and then publishes the driver's status. Status replies read
// that snapshot, so they are answered while the board is stalled in a write.
// A request that changes what is drawn wakes the render thread: its frame
// goes out at once when the last one is at least 4 ms old, else 4 ms after it;
// without changes a frame follows the previous one after 16 ms.

#include "lumora/frame.hpp"
#include "lumora/led_driver.hpp"
#include "vx/json_io.hpp"
#include "vx/pinmap.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vx::lumora {

class RequestListener;

struct StateManagerConfig {
    std::string bind_host = "127.0.0.1";
    std::optional<int> config_port;          // nothing: LUMORA_PORT, else 6006
    std::optional<std::string> driver_port;  // normalised; nothing: automatic choice
    std::optional<int> driver_baud;
    int led_count = 17;
    PinMap pin_map;
    std::string pinmap_name;
    bool trace_net = false;
    bool trace_driver = false;
    // Ends the process after the listener failed to bind (the service is
    // already stopped). The program flushes its output and exits at once.
    std::function<void(int exit_code)> exit_process;
};

// What the tray shows: copied under the state lock.
struct TrayStatus {
    bool connected = false;
    std::string port_name;
    int led_count = 17;
};

class StateManager {
public:
    explicit StateManager(StateManagerConfig config);
    ~StateManager();
    StateManager(const StateManager&) = delete;
    StateManager& operator=(const StateManager&) = delete;

    // A new driver for a port: the emulator driver for the emulator token,
    // else the serial driver; wrapped in the tracing driver when asked.
    std::unique_ptr<LedDriver> _make_driver(const std::optional<std::string>& port, int led_count,
                                            std::optional<int> baud) const;
    // Switches to a new driver for that port (normalised); with `persist`
    // writes driver_port to the shared settings. True when it connected.
    bool set_driver_port(const std::string& port, bool persist = true);
    // All LEDs off at once, mode "IDLE", map and animation cleared.
    void set_idle();
    // The registry key of the name, else its trimmed text, else "RAINBOW".
    void start_animation(const json& name);
    // Refreshes connected, port_name, driver_error and driver_hint.
    void _check_connection();
    // Ends the loops and closes the driver; final.
    void stop();
    bool running() const { return running_.load(); }
    // Clears the running flag only (the headless wait after an interrupt).
    void clear_running();

    // Request operations (see request_handler.hpp for the wire form).
    // Replaces the mode; then, when `data` is an object, the LED map (the
    // entries whose colour parses) and counts the update. Returns false when
    // `data` is not an object.
    bool state_update(json mode, const json& data, bool data_present);
    // "RECONNECT_DRIVER": applies the request's members, rebuilds the driver
    // and writes the changed keys to the settings. Returns the reconnect result.
    // A led_count above MAX_LED_COUNT throws std::invalid_argument before
    // anything is applied.
    bool reconnect_driver(const json& request);
    // The status reply object; the listener keys only for "PING".
    json status_reply(bool ok, bool with_listener);

    TrayStatus tray_status() const;
    std::optional<std::string> driver_port() const;
    const std::string& bind_host() const { return bind_host_; }
    int config_port() const { return config_port_; }
    bool trace_net() const { return trace_net_; }
    bool trace_driver() const { return trace_driver_; }

    // Called by the listener thread before it accepts anything.
    void _listener_started();
    void _listener_failed(const std::string& error);

private:
    void _brain_loop();
    void _driver_loop();
    void _listener_loop();
    // Waits until the next frame is due (see the top of this file); false
    // once stopped.
    bool wait_for_next_frame(std::chrono::steady_clock::time_point last_frame);
    // Hands a frame to the driver thread, replacing one it has not drawn yet.
    void hand_to_driver(FrameInput frame);
    // Asks the driver for its status under `driver_lock` (held by the
    // caller); `publish_status` stores it under `lock` afterwards.
    struct DriverStatus {
        long long generation = 0;
        bool connected = false;
        std::string mode, port_label, error, hint, last_port;
        int baud = 0;
    };
    DriverStatus read_driver_status();
    void publish_status(const DriverStatus& status);
    // Replaces the driver by a new one for the current port, count and baud
    // and reconnects it; then the connection check and the settings write of
    // `settings_patch` (nothing when empty). Returns the reconnect result.
    bool rebuild_driver(const json& settings_patch);

    // Fixed after construction.
    const bool trace_net_;
    const bool trace_driver_;
    const int service_pid_;
    const std::string bind_host_;
    const int config_port_;
    std::function<void(int)> exit_process_;

    // Guarded by `lock`.
    mutable std::mutex lock;
    json mode_ = "IDLE";
    std::optional<std::string> anim_type_;
    std::shared_ptr<const LedMap> leds_;
    double phase_ = 0.0;
    double anim_start_ts_ = 0.0;
    int led_count_;
    std::shared_ptr<const PinMap> pin_map_;
    std::string pinmap_name_;
    std::optional<std::string> driver_port_;
    std::optional<int> driver_baud_;
    long long state_update_count_ = 0;
    long long animation_update_count_ = 0;
    bool connected_ = false;
    std::string port_name_ = "Searching...";
    std::string driver_error_;
    std::string driver_hint_;
    bool listener_bound_ = false;
    std::string listener_error_;
    // The driver's status as last published (see read_driver_status).
    DriverStatus driver_status_;
    // A request changed what is drawn since the last frame.
    bool changed_ = false;

    // Guarded by `driver_lock`.
    std::mutex driver_lock;
    std::unique_ptr<LedDriver> driver_;
    long long status_generation_ = 0;
    std::chrono::steady_clock::time_point next_reconnect_{};

    std::atomic<bool> running_{true};
    // Wakes the render thread: a change, a stop, a new driver.
    std::condition_variable render_cv_;
    bool driver_replaced_ = false;  // guarded by `lock`

    // The driver thread's hand-off: the newest frame not drawn yet.
    std::mutex frame_mutex_;
    std::condition_variable frame_cv_;
    std::optional<FrameInput> pending_frame_;
    bool reconnect_wanted_ = false;

    std::unique_ptr<RequestListener> listener_;
    std::thread net_thread_;
    std::thread brain_thread_;
    std::thread driver_thread_;
};

// Wall-clock seconds, the clock of animation starts, the LED test and the strobe.
double wall_seconds();

}  // namespace vx::lumora

/*
 * Keeps what the LEDs should show and gets it to the driver, with three threads. The net thread
 * runs the listener, whose requests change the state; the brain thread copies the state into a
 * frame at a set pace; the driver thread draws the latest frame, reconnects and publishes the
 * driver's status. lock guards the state, driver_lock the driver and frame_mutex_ the slot between
 * the two loops, and no method here takes one of them while holding another. stop() must run
 * before the threads are joined.
 */
#include "lumora/state_manager.hpp"

#include "lumora/emulator_driver.hpp"
#include "lumora/listener.hpp"
#include "lumora/logging.hpp"
#include "lumora/settings.hpp"
#include "lumora/tracing_driver.hpp"
#include "lumora/request_colour.hpp"
#include "lumora/request_numbers.hpp"
#include "lumora/serial_port_text.hpp"
#include "lumora/service_env.hpp"
#include "lumora/trace_text.hpp"
#include "vx/animation_registry.hpp"
#include "vx/text.hpp"

#include "lumora/arcade_driver.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
#define VX_GETPID _getpid
#else
#include <unistd.h>
#define VX_GETPID getpid
#endif

namespace vx::lumora {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FRAME_SLEEP = std::chrono::milliseconds(16);
// The shortest gap between two frames, however many changes arrive.
constexpr auto MIN_FRAME_GAP = std::chrono::milliseconds(4);
// The gap between the driver thread's reconnect attempts, and also the longest it sleeps when no
// frame arrives.
constexpr auto RECONNECT_PAUSE = std::chrono::seconds(2);

std::optional<std::string> port_or_none(const std::string& normalised) {
    if (normalised.empty()) return std::nullopt;
    return normalised;
}

// Builds a new map each time: frames already handed over keep the one they hold, so a profile
// change cannot alter a map in use by the driver thread.
std::shared_ptr<const PinMap> upper_case_map(const PinMap& given) {
    auto m = std::make_shared<PinMap>();
    for (const auto& e : given) m->push_back({to_upper(trim(e.name)), e.index});
    return m;
}

void default_exit(int code) {
    // std::_Exit runs no destructors and need not flush anything, so the buffered output is
    // written first; the other threads may still be running at this point.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

double wall_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

StateManager::StateManager(StateManagerConfig c)
    : trace_net_(c.trace_net),
      trace_driver_(c.trace_driver),
      service_pid_(static_cast<int>(VX_GETPID())),
      bind_host_(trim(c.bind_host).empty() ? std::string("127.0.0.1") : trim(c.bind_host)),
      config_port_(c.config_port.value_or(CONFIG_PORT())),
      exit_process_(c.exit_process ? std::move(c.exit_process) : std::function<void(int)>(default_exit)),
      leds_(std::make_shared<LedMap>()),
      anim_start_ts_(wall_seconds()),
      led_count_(std::max(1, c.led_count)),
      pin_map_(upper_case_map(c.pin_map)),
      pinmap_name_(trim(c.pinmap_name).empty() ? std::string(PINMAP_STANDARD17) : trim(c.pinmap_name)),
      driver_port_(port_or_none(c.driver_port ? _normalize_serial_port(std::string_view(*c.driver_port)) : "")),
      driver_baud_(c.driver_baud && *c.driver_baud > 0 ? c.driver_baud : std::nullopt) {
    // The order matters: the loops use driver_ and listener_ without a null check, so both exist,
    // and a first status is published, before a thread starts.
    driver_ = _make_driver(driver_port_, led_count_, driver_baud_);
    _check_connection();
    listener_ = std::make_unique<RequestListener>(*this);
    net_thread_ = std::thread(&StateManager::_listener_loop, this);
    driver_thread_ = std::thread(&StateManager::_driver_loop, this);
    brain_thread_ = std::thread(&StateManager::_brain_loop, this);
}

StateManager::~StateManager() {
    // stop() makes the loops leave; the joins must follow before the members go, as destroying a
    // joinable std::thread ends the process.
    stop();
    listener_->stop();
    if (net_thread_.joinable()) net_thread_.join();
    if (brain_thread_.joinable()) brain_thread_.join();
    if (driver_thread_.joinable()) driver_thread_.join();
}

std::unique_ptr<LedDriver> StateManager::_make_driver(const std::optional<std::string>& port, int led_count,
                                                      std::optional<int> baud) const {
    const auto normalised = port_or_none(port ? _normalize_serial_port(std::string_view(*port)) : "");
    std::unique_ptr<LedDriver> d;
    if (normalised && *normalised == EMULATOR_PORT_TOKEN) {
        d = std::make_unique<TrevloEmulatorDriver>(EMULATOR_UDP_HOST(), EMULATOR_UDP_PORT(), led_count);
    } else {
        d = std::make_unique<Arcade>(normalised, baud, led_count);
    }
    if (trace_driver_) d = std::make_unique<TracingDriver>(std::move(d));
    return d;
}

bool StateManager::rebuild_driver(const json& settings_patch) {
    std::optional<std::string> port;
    int count;
    std::optional<int> baud;
    {
        // Copied first and released, so that the slow work under driver_lock does not hold up
        // readers of the state.
        std::scoped_lock l(lock);
        port = driver_port_;
        count = led_count_;
        baud = driver_baud_;
    }
    bool ok = false;
    {
        std::scoped_lock dl(driver_lock);
        try {
            // The new driver makes its first attempt while the old one is still
            // open; if it cannot be built the old one stays in place.
            auto fresh = _make_driver(port, count, baud);
            // The swap comes before the close: if closing throws, driver_ already holds the new
            // driver.
            auto old = std::move(driver_);
            driver_ = std::move(fresh);
            try {
                if (old) old->close();
            } catch (const std::exception& e) {
                say("[Lumora] Closing the previous driver failed: " + shorten_text(e.what(), LOG_ERROR_LIMIT));
            }
            // A failed attempt leaves the new driver in place, and the driver thread keeps trying
            // it.
            ok = driver_->reconnect(port);
        } catch (const std::exception& e) {
            say("[Lumora] Driver rebuild failed: " + shorten_text(e.what(), LOG_ERROR_LIMIT));
            ok = false;
        }
        next_reconnect_ = Clock::now() + RECONNECT_PAUSE;
    }
    _check_connection();
    {
        std::scoped_lock l(lock);
        // Makes the brain loop send a frame soon even if the state is unchanged, as the new driver
        // has drawn nothing yet.
        driver_replaced_ = true;
    }
    render_cv_.notify_all();
    // Saved even when the connection failed; a failed save is logged and does not change the
    // result.
    if (!settings_patch.empty())
        if (const auto failed = _save_shared_settings(settings_patch); !failed.empty())
            say("[Lumora] Settings not saved: " + failed);
    return ok;
}

bool StateManager::set_driver_port(const std::string& port, bool persist) {
    const std::string normalised = _normalize_serial_port(std::string_view(port));
    {
        std::scoped_lock l(lock);
        driver_port_ = port_or_none(normalised);
    }
    json patch = json::object();
    // An empty port is stored as an empty string; without persist the patch stays empty and
    // rebuild_driver writes nothing.
    if (persist) patch["driver_port"] = normalised;
    return rebuild_driver(patch);
}

void StateManager::set_idle() {
    FrameInput off;
    {
        std::scoped_lock l(lock);
        mode_ = "IDLE";
        anim_type_.reset();
        // A new empty map replaces the old one instead of clearing it, because a frame on its way
        // to the driver may still share the old one.
        leds_ = std::make_shared<LedMap>();
        phase_ = 0.0;
        off.led_count = led_count_;
        off.pin_map = pin_map_;
        off.leds = leds_;
    }
    // Shown by the driver thread at once, without waiting for the board here.
    hand_to_driver(std::move(off));
}

void StateManager::start_animation(const json& name) {
    const std::string text = name.is_null() ? std::string() : text_form(name);
    // A name the registry does not resolve is kept as written, trimmed; a blank one becomes
    // RAINBOW.
    std::string stored = resolve_animation(text).value_or(trim(text));
    if (stored.empty()) stored = "RAINBOW";
    {
        std::scoped_lock l(lock);
        mode_ = "ANIMATION";
        anim_type_ = stored;
        phase_ = 0.0;
        anim_start_ts_ = wall_seconds();
        ++animation_update_count_;
        changed_ = true;
    }
    render_cv_.notify_one();
    say("[Lumora] Started animation: " + shorten_text(stored, LOG_NAME_LIMIT));
}

// The caller must hold driver_lock: it guards driver_ and gives the readings their order through
// status_generation_. An exception from the driver becomes a disconnected status with its text as
// the error.
StateManager::DriverStatus StateManager::read_driver_status() {
    DriverStatus st;
    st.generation = ++status_generation_;
    try {
        const DriverSnapshot d = driver_->status();
        st.connected = d.connected;
        st.mode = to_upper(d.mode);
        st.port_label = d.ser.value_or("");
        st.error = trim(d.last_error.value_or(""));
        st.hint = trim(d.last_hint.value_or(""));
        st.last_port = d.last_port.value_or("");
        st.baud = d.baud;
    } catch (const std::exception& e) {
        st.connected = false;
        st.error = e.what();
    }
    if (!st.connected)
        st.port_label = "No Hardware";
    else if (st.mode == "EMULATOR")
        st.port_label = emulator_port_label();
    else if (st.port_label.empty())
        st.port_label = "Connected";
    return st;
}

// Readings are published after driver_lock is released, so number 7 can arrive here after number
// 8; it is then dropped.
void StateManager::publish_status(const DriverStatus& st) {
    std::scoped_lock l(lock);
    // Two threads may publish one after the other: the later reading wins.
    if (st.generation < driver_status_.generation) return;
    driver_status_ = st;
    connected_ = st.connected;
    port_name_ = st.port_label;
    driver_error_ = st.error;
    driver_hint_ = st.hint;
}

void StateManager::_check_connection() {
    DriverStatus st;
    {
        std::scoped_lock dl(driver_lock);
        st = read_driver_status();
    }
    publish_status(st);
}

void StateManager::stop() {
    {
        std::scoped_lock l(lock);
        running_ = false;
    }
    render_cv_.notify_all();
    {
        // Taking frame_mutex_ after running_ is cleared closes a gap: the driver thread either
        // sees the flag before it sleeps or is already waiting when the notify comes.
        std::scoped_lock fl(frame_mutex_);
        pending_frame_.reset();
    }
    frame_cv_.notify_all();
    if (listener_) listener_->interrupt();
    // Waits for a draw or reconnect in progress, as the driver must not be closed under it.
    std::scoped_lock dl(driver_lock);
    try {
        if (driver_) driver_->close();
    } catch (const std::exception& e) {
        say(std::string("[Lumora] Driver close failed: ") + e.what());
    }
}

// Only lets the loops end: unlike stop(), it leaves the listener and the driver open.
void StateManager::clear_running() {
    {
        std::scoped_lock l(lock);
        running_ = false;
    }
    render_cv_.notify_all();
    frame_cv_.notify_all();
}

// There is one slot and no queue. A frame the driver thread has not taken yet is replaced, so a
// slow board skips frames instead of falling behind.
void StateManager::hand_to_driver(FrameInput frame) {
    {
        std::scoped_lock fl(frame_mutex_);
        pending_frame_ = std::move(frame);
    }
    frame_cv_.notify_one();
}

// Sleeps until the next frame is due and returns false once stopped. With the last frame at 0 ms,
// a change at 1 ms is drawn at 4 ms, a change at 10 ms at once, and without a change the frame
// comes at 16 ms.
bool StateManager::wait_for_next_frame(Clock::time_point last_frame) {
    std::unique_lock l(lock);
    for (;;) {
        if (!running_) return false;
        const auto now = Clock::now();
        if (changed_ || driver_replaced_) {
            if (now >= last_frame + MIN_FRAME_GAP) return true;
            render_cv_.wait_until(l, last_frame + MIN_FRAME_GAP);
        } else {
            if (now >= last_frame + FRAME_SLEEP) return true;
            render_cv_.wait_until(l, last_frame + FRAME_SLEEP);
        }
    }
}

void StateManager::_brain_loop() {
    // Set back by one interval so that the first frame is due at once.
    auto last_frame = Clock::now() - FRAME_SLEEP;
    while (running_) {
        if (!wait_for_next_frame(last_frame)) break;
        last_frame = Clock::now();
        try {
            FrameInput f;
            double started;
            bool connected;
            {
                std::scoped_lock l(lock);
                // The flags are cleared before the state is copied below: a change that lands in
                // between sets changed_ again and costs an extra frame, whereas clearing
                // afterwards could lose it.
                driver_replaced_ = false;
                changed_ = false;
                connected = connected_;
            }
            if (!connected) {
                // Nothing is drawn without a driver; the driver thread tries
                // it again, two seconds after the last attempt.
                {
                    std::scoped_lock fl(frame_mutex_);
                    reconnect_wanted_ = true;
                }
                frame_cv_.notify_one();
                continue;
            }
            {
                std::scoped_lock l(lock);
                // The phase counts frames, not time: five animation frames add 1.0, and extra
                // frames from incoming changes move it on too.
                if (mode_.is_string() && mode_.get_ref<const std::string&>() == "ANIMATION") phase_ += 0.2;
                f.mode = mode_;
                f.anim_type = anim_type_;
                f.leds = leds_;
                f.phase = phase_;
                f.led_count = led_count_;
                f.pin_map = pin_map_;
                started = anim_start_ts_;
            }
            f.now = wall_seconds();
            f.elapsed = f.now - started;
            hand_to_driver(std::move(f));
        } catch (const std::exception& e) {
            // The content of the state never stops the loop.
            say(std::string("[Lumora] Frame failed: ") + e.what());
        }
    }
}

void StateManager::_driver_loop() {
    for (;;) {
        std::optional<FrameInput> frame;
        bool reconnect = false;
        {
            std::unique_lock fl(frame_mutex_);
            // When nothing arrives, the timeout still gives a pass every two seconds, which
            // refreshes the status and can start a reconnect.
            frame_cv_.wait_for(fl, RECONNECT_PAUSE, [&] { return !running_ || pending_frame_ || reconnect_wanted_; });
            if (!running_) return;
            frame = std::move(pending_frame_);
            // A moved-from optional still holds a value, so without the reset the wait above would
            // return at once on every pass.
            pending_frame_.reset();
            reconnect = reconnect_wanted_;
            reconnect_wanted_ = false;
        }
        std::optional<std::string> port;
        {
            std::scoped_lock l(lock);
            port = driver_port_;
        }
        DriverStatus st;
        {
            std::scoped_lock dl(driver_lock);
            try {
                if (!driver_->is_connected()) {
                    // One attempt every two seconds at most; the serial
                    // driver's own back-off decides whether it opens the port.
                    if ((reconnect || !frame) && Clock::now() >= next_reconnect_) {
                        // Set before the attempt, so that one that throws counts as well.
                        next_reconnect_ = Clock::now() + RECONNECT_PAUSE;
                        try {
                            driver_->reconnect(port);
                        } catch (const std::exception&) {
                            // A failure with the configured port is followed by one try without a
                            // port; if that throws too, the outer catch logs it.
                            driver_->reconnect(std::nullopt);
                        }
                    }
                } else if (frame) {
                    // A failing write closes the driver, which the next
                    // pass finds not connected.
                    draw_frame(*driver_, *frame);
                }
            } catch (const std::exception& e) {
                say("[Lumora] Driver failed: " + shorten_text(e.what(), LOG_ERROR_LIMIT));
            }
            // Read after drawing, so a write that closed the driver shows in connected_ and the
            // brain loop asks for a reconnect.
            st = read_driver_status();
        }
        publish_status(st);
    }
}

void StateManager::_listener_loop() {
    std::string error;
    if (!listener_->bind(error)) {
        _listener_failed(error);
        return;
    }
    _listener_started();
    listener_->serve();
}

void StateManager::_listener_started() {
    {
        std::scoped_lock l(lock);
        listener_bound_ = true;
        listener_error_.clear();
    }
    say("[Lumora] Listening on " + bind_host_ + ":" + std::to_string(config_port_) +
        " (pid=" + std::to_string(service_pid_) + ")");
}

void StateManager::_listener_failed(const std::string& error) {
    {
        std::scoped_lock l(lock);
        listener_bound_ = false;
        listener_error_ = error;
    }
    say("[Lumora] Listener bind failed on " + bind_host_ + ":" + std::to_string(config_port_) + ": " + error);
    // The exit status first: stopping ends the main thread's wait, which
    // would otherwise end the process with 0 before this thread gets to 2.
    exit_process_(2);
    // Reached if exit_process_ returns, which a function given in the configuration may do;
    // default_exit does not.
    stop();
}

bool StateManager::state_update(json mode, const json& data, bool data_present) {
    const bool usable = !data_present || data.is_object();
    std::shared_ptr<LedMap> map;
    if (usable) {
        // The map is built before the lock is taken and then swapped in whole, so a frame does not
        // see half an update. An entry whose colour cannot be read is left out.
        map = std::make_shared<LedMap>();
        if (data_present)
            for (auto it = data.begin(); it != data.end(); ++it)
                if (const auto c = normalize_color(it.value())) map->emplace_back(it.key(), *c);
    }
    std::scoped_lock l(lock);
    mode_ = std::move(mode);
    changed_ = true;
    render_cv_.notify_one();
    if (!usable) return false;
    leds_ = std::move(map);
    ++state_update_count_;
    return true;
}

bool StateManager::reconnect_driver(const json& req) {
    // Checked before any change, so a refused request leaves state, driver and settings as they
    // were.
    if (const auto it = req.find("led_count"); it != req.end() && above_led_maximum(*it))
        throw std::invalid_argument("led_count " + literal_form(*it) + " is above the maximum of " +
                                    std::to_string(MAX_LED_COUNT));
    json patch = json::object();
    {
        std::scoped_lock l(lock);
        if (req.contains("driver_port")) {
            const std::string normalised = _normalize_serial_port(req["driver_port"]);
            driver_port_ = port_or_none(normalised);
            patch["driver_port"] = normalised;
        }
        // driver_baud wins over baud by being present: if its value is unusable, baud is not tried
        // and the old rate stays.
        const char* baud_key = req.contains("driver_baud") ? "driver_baud" : req.contains("baud") ? "baud" : nullptr;
        if (baud_key) {
            const auto v = json_whole_number(req[baud_key]);
            if (v && *v > 0) {
                driver_baud_ = v;
                patch["driver_baud"] = *v;
            }
        }
        bool pin_changed = false;
        if (req.contains("pinmap") && !req["pinmap"].is_null()) {
            const std::string written = trim(text_form(req["pinmap"]));
            if (!written.empty()) {
                PinMapProfile p = _pin_map_for_profile(written);
                pin_map_ = upper_case_map(p.map);
                pinmap_name_ = p.name;
                patch["lumora_pinmap"] = p.name;
                pin_changed = true;
            }
        }
        const int minimum = pin_map_min_count(*pin_map_);
        int wanted = led_count_;
        const auto n = req.contains("led_count") ? json_whole_number(req["led_count"]) : std::nullopt;
        // With a minimum of 17, a led_count of 10 becomes 17. Without a led_count, a new pin map
        // can raise the count but not lower it.
        if (n)
            wanted = std::max({1, *n, minimum});
        else if (pin_changed)
            wanted = std::max(led_count_, minimum);
        if (wanted != led_count_) {
            led_count_ = wanted;
            patch["lumora_led_count"] = wanted;
        }
    }
    return rebuild_driver(patch);
}

json StateManager::status_reply(bool ok, bool with_listener) {
    // The state part is copied under the state lock; the driver's own keys
    // hold their place and are filled in afterwards under the driver lock.
    json r = json::object();
    {
        std::scoped_lock l(lock);
        r["ok"] = ok;
        r["service"] = "Lumora";
        r["pid"] = service_pid_;
        r["led_count"] = led_count_;
        r["pinmap"] = pinmap_name_;
        r["listener_bound"] = listener_bound_;
        if (with_listener) {
            r["listener_host"] = bind_host_;
            r["listener_port"] = config_port_;
        }
        r["listener_error"] = listener_error_;
        r["state_updates"] = state_update_count_;
        r["animation_updates"] = animation_update_count_;
        r["connected"] = connected_;
        r["driver_connected"] = false;
        r["driver_port"] = driver_port_.value_or("");
        r["driver_baud"] = 0;
        r["driver_last_port"] = "";
        r["driver_error"] = driver_error_;
        r["driver_hint"] = driver_hint_;
        r["port"] = port_name_;
        r["mode"] = mode_;
        // set_idle clears the name; a state update leaves it, so it can outlast the animation.
        r["anim_type"] = anim_type_ ? json(*anim_type_) : json(nullptr);
        r["phase"] = phase_;
        json leds = json::object();
        for (const auto& [key, c] : *leds_) leds[key] = c;
        r["leds"] = std::move(leds);
        // From the snapshot the driver thread publishes after every frame:
        // a board stalled in a write time-out never holds a reply up.
        r["driver_connected"] = driver_status_.connected;
        r["driver_baud"] = driver_status_.baud;
        r["driver_last_port"] = driver_status_.last_port;
    }
    return r;
}

TrayStatus StateManager::tray_status() const {
    std::scoped_lock l(lock);
    return {connected_, port_name_, led_count_};
}

std::optional<std::string> StateManager::driver_port() const {
    std::scoped_lock l(lock);
    return driver_port_;
}

}  // namespace vx::lumora

// The serial board driver: connection state machine and frame output.

#include "lumora/arcade_driver.hpp"

#include "lumora/serial_ports.hpp"
#include "serial_line.hpp"
#include "vx/text.hpp"
#include "vx/utf8.hpp"

#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>
#include <asio/write.hpp>

#ifdef _WIN32
#include <windows.h>
#endif

#include <asio/error.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <iostream>
#include <system_error>
#include <thread>

namespace vx::lumora {

// Connects to a serial port, sets it up and writes LED frames to it, keeping mode, error and hint
// in fields inherited from BufferedDriver. reconnect() closes what is open and passes on to
// _connect_serial(), which chooses a name, asks attempt_allowed() and installs port_ only once the
// whole setup has succeeded. Frames come in through write_frame() and go out in _serial_write(),
// where a failure ends in close(). Clock, sleep, port listing and console are reached through
// hooks_.
const PinMap PIN_MAP = _standard17_pin_map();

namespace {

// Longest time one frame may hold up the caller. A 17-LED frame is 57 bytes, at ten bits each
// about 2.5 ms at 230400 baud, so only a stalled port gets near it.
constexpr auto WRITE_TIMEOUT = std::chrono::milliseconds(350);
constexpr double ERROR_LOG_REPEAT_SECONDS = 10.0;
constexpr double WRITE_ERROR_LOG_GAP_SECONDS = 1.0;

const char* const DISABLED_ERROR = "Driver disabled (ARCADE_DRIVER_DISABLE=1).";
const char* const DISABLED_HINT =
    "Unset ARCADE_DRIVER_DISABLE or specify a valid serial port to enable hardware output.";
const char* const NO_PORTS_ERROR = "No serial ports detected.";
const char* const NO_PORTS_HINT =
    "Specify --driver-port (e.g. /dev/ttyACM0 or /dev/ttyUSB0) or leave Lumora disconnected.";
const char* const DIALOUT_HINT =
    "Permission denied. Add your user to the 'dialout' group and re-login (sudo usermod -aG dialout $USER).";
const char* const DIALOUT_HINT_LINE =
    "[Driver] Hint: add your user to the 'dialout' group and re-login (e.g. sudo usermod -aG dialout $USER).";

// Asio reports the operating system's error numbers in a category of its own.
bool is_os_error(const std::error_code& ec, int value) {
    return ec.value() == value && (ec.category() == asio::error::get_system_category() ||
                                   ec.category() == std::system_category() ||
                                   ec.category() == std::generic_category());
}

bool is_permission_error(const std::error_code& ec, const std::string& text) {
#ifdef _WIN32
    const bool denied = is_os_error(ec, ERROR_ACCESS_DENIED);
#else
    const bool denied = is_os_error(ec, EACCES) || is_os_error(ec, EPERM);
#endif
    // The wording is checked as well as the number, so a denial reported under another code or
    // category still counts.
    return denied || to_lower(text).find("permission denied") != std::string::npos;
}

bool is_not_a_terminal(const std::error_code& ec) {
#ifdef _WIN32
    (void)ec;
    return false;
#else
    return is_os_error(ec, ENOTTY);
#endif
}

// A blank name counts as no name, meaning automatic choice. Other names come back untrimmed;
// _normalize_port() trims them later.
std::optional<std::string> given_port(const std::optional<std::string>& port) {
    if (!port || trim(*port).empty()) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

ArcadeHooks ArcadeHooks::system() {
    ArcadeHooks h;
    h.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    h.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    h.list_ports = [] { return available_ports(); };
    h.print = [](const std::string& line) { std::cout << utf8_repaired(line) << std::endl; };
    return h;
}

// Member order matters: serial is built on io, so io must be constructed before it and destroyed
// after it.
struct Arcade::Port {
    explicit Port(std::string n) : name(std::move(n)), io(1), serial(io) {}
    std::string name;
    asio::io_context io;
    asio::serial_port serial;
};

Arcade::Arcade(std::optional<std::string> port, std::optional<int> baud, int led_count)
    : Arcade(std::move(port), baud, led_count, ArcadeHooks::system()) {}

namespace {
// Fills in the hooks a caller left empty, since calling an empty std::function throws.
ArcadeHooks completed(ArcadeHooks hooks) {
    const ArcadeHooks sys = ArcadeHooks::system();
    if (!hooks.now) hooks.now = sys.now;
    if (!hooks.sleep) hooks.sleep = sys.sleep;
    if (!hooks.list_ports) hooks.list_ports = sys.list_ports;
    if (!hooks.print) hooks.print = sys.print;
    return hooks;
}
}  // namespace

Arcade::Arcade(std::optional<std::string> port, std::optional<int> baud, int led_count, ArcadeHooks hooks)
    // The clock is asked only after construction, once hooks_ is set.
    : BufferedDriver(led_count, "NONE", [this] { return hooks_.now(); }), hooks_(completed(std::move(hooks))) {
    baud_ = (baud && *baud > 0) ? *baud : DEFAULT_BAUD;
    // Room for a whole frame up front, so that rendering need not allocate while the LED count
    // stays the same.
    frame_.reserve(6 + 3 * pixels.size());
    if (_driver_disabled()) {
        set_disabled_state();
        return;
    }
    // The result is dropped on purpose: a driver without a port is still a valid object, and
    // last_error_ tells why an open failed.
    reconnect(port);
}

Arcade::~Arcade() {
    // Must happen here: once the base destructor runs, virtual calls no longer reach this class's
    // close_output().
    close();
}

bool Arcade::output_open() const { return mode_ == "SERIAL" && port_ && port_->serial.is_open(); }

bool Arcade::write_frame(const std::vector<Rgb>&) { return _serial_write(); }

void Arcade::set_disabled_state() {
    mode_ = "NONE";
    last_error_ = DISABLED_ERROR;
    last_hint_ = DISABLED_HINT;
}

bool Arcade::reconnect(const std::optional<std::string>& port) {
    // The variable is read again on every call, so disabling also takes effect on a driver that is
    // already connected.
    if (_driver_disabled()) {
        close();
        set_disabled_state();
        return false;
    }
    close();
    mode_ = "NONE";
    const auto wanted = given_port(port);
    // Only a port named by the caller sets force; an automatic choice leaves the decision to the
    // back-off.
    return _connect_serial(wanted, baud_, wanted.has_value());
}

bool Arcade::_connect_serial(const std::optional<std::string>& port, int baud, bool force) {
    std::string name;
    if (auto p = given_port(port)) {
        name = *p;
    } else {
        std::vector<std::string> listed;
        // A listing that throws is treated like an empty one, so the fallbacks below still apply.
        try {
            listed = hooks_.list_ports();
        } catch (...) {
            listed.clear();
        }
        if (!listed.empty()) {
            name = listed.front();
        } else if (is_windows() || is_wsl()) {
            // Under WSL the COM3 default becomes /dev/ttyS2 in _normalize_port() below.
            name = DEFAULT_PORT;
        } else {
            port_.reset();
            mode_ = "NONE";
            last_error_ = NO_PORTS_ERROR;
            last_hint_ = NO_PORTS_HINT;
            nothing_to_try();
            return false;
        }
    }

    // Normalized before attempt_allowed(), so the back-off sees the same name that is opened.
    name = _normalize_port(name);
    if (!attempt_allowed(name, force)) {
        return false;
    }

    auto opened = std::make_unique<Port>(name);
    std::error_code ec;
    std::string failure;
    opened->serial.open(name, ec);
    if (ec) {
        failure = "could not open port " + name + ": " +
                  (is_not_a_terminal(ec) ? "not a serial device (" + ec.message() + ")"
                                                                        : ec.message());
    } else {
        using base = asio::serial_port_base;
        std::error_code baud_ec;
        opened->serial.set_option(base::baud_rate(static_cast<unsigned>(baud)), baud_ec);
        // The custom rate is tried only after Asio refuses the standard call; if both fail, Asio's
        // error is the one reported.
        if (baud_ec && !serial_line::set_custom_baud(opened->serial, baud)) {
            ec = baud_ec;
            failure = "could not set " + std::to_string(baud) + " baud on " + name + ": " + ec.message();
        }
        // Each step runs only while ec is clear, because a later set_option() would overwrite the
        // first error.
        if (!ec) opened->serial.set_option(base::character_size(8), ec);
        if (!ec) opened->serial.set_option(base::parity(base::parity::none), ec);
        if (!ec) opened->serial.set_option(base::stop_bits(base::stop_bits::one), ec);
        if (!ec) opened->serial.set_option(base::flow_control(base::flow_control::none), ec);
        if (ec && failure.empty()) {
            failure = "could not configure port " + name + ": " + ec.message();
        }
        if (ec) {
            // Closing gets an error code of its own, so ec still holds the cause for the report
            // below.
            std::error_code ignored;
            opened->serial.close(ignored);
        }
    }
    if (ec) {
        port_.reset();
        mode_ = "NONE";
        note_open_failure(name, std::string(ec.category().name()) + ":" + std::to_string(ec.value()), failure,
                          is_permission_error(ec, failure));
        return false;
    }

    // A pseudo-terminal has no modem lines; such a port is used all the same.
    serial_line::set_dtr(opened->serial, _dtr_wanted());
    const double settle = _connect_delay_seconds();
    if (settle > 0.0) {
        hooks_.sleep(settle);
    }
    // Comes after the settle time, so that input received during the wait is covered too.
    serial_line::reset_buffers(opened->serial);

    port_ = std::move(opened);
    // The local variable `opened` hides the member function of that name, so the call has to be
    // qualified. port_ is set first, so output_open() already finds an open port once the mode is
    // SERIAL.
    BufferedDriver::opened("SERIAL", name);
    hooks_.print("[Driver] Opened " + name + " @ " + std::to_string(baud));
    return true;
}

void Arcade::note_open_failure(const std::string& port, const std::string& kind, const std::string& text,
                               bool permission) {
    last_error_ = text;
    last_hint_.reset();
    attempt_failed(permission);
    const double now = hooks_.now();

    const std::string key = kind + "|" + text;
    // A repeated error is printed again only after more than 10 s: the same one at 0, 4 and 11 s
    // prints at 0 and 11. A different error prints at once.
    if (key != last_fail_log_key_ || !last_fail_log_at_ || now - *last_fail_log_at_ > ERROR_LOG_REPEAT_SECONDS) {
        hooks_.print("[Driver] Serial Error: " + text);
        last_fail_log_key_ = key;
        last_fail_log_at_ = now;
    }
    // The hint is stored on each such failure but printed once per driver. It applies to names
    // like /dev/ttyACM0, not /dev/pts/3.
    if (!is_windows() && to_lower(text).find("permission denied") != std::string::npos &&
        port.rfind("/dev/tty", 0) == 0) {
        last_hint_ = DIALOUT_HINT;
        if (!hint_printed_) {
            hooks_.print(DIALOUT_HINT_LINE);
            hint_printed_ = true;
        }
    }
}

bool Arcade::_serial_write() {
    if (!port_) {
        return false;
    }
    build_adalight_frame(pixels, frame_);

    std::string failure;
    bool done = false;
    std::error_code write_ec;
    std::size_t written = 0;
    // The handler writes to locals by reference, so it must have run before this function returns
    // on any path.
    asio::async_write(port_->serial, asio::buffer(frame_), [&](const std::error_code& ec, std::size_t n) {
        done = true;
        write_ec = ec;
        written = n;
    });
    // An io_context that ran out of work stays stopped; without restart() the next frame's
    // run_for() would return at once and look like a timeout.
    port_->io.restart();
    port_->io.run_for(WRITE_TIMEOUT);
    if (!done) {
        // A stalled port: give the bytes up rather than block the render loop.
        std::error_code ignored;
        port_->serial.cancel(ignored);
        port_->io.restart();
        // Waits for the cancelled write's handler, after which nothing refers to the locals or
        // frame_ any more.
        port_->io.run();
        failure = "Write timeout";
    } else if (write_ec) {
        failure = write_ec.message();
    } else if (written != frame_.size()) {
        failure = "partial write " + std::to_string(written) + "/" + std::to_string(frame_.size());
    }
    if (failure.empty()) {
        return true;
    }

    const double now = hooks_.now();
    // The time is stored even when nothing is printed, so a steady run of failures stays quiet: at
    // 0, 0.8 and 1.6 s only the first prints.
    if (!last_write_fail_at_ || now - *last_write_fail_at_ > WRITE_ERROR_LOG_GAP_SECONDS) {
        hooks_.print("[Driver] Serial write failed: " + failure);
    }
    last_write_fail_at_ = now;
    close();
    return false;
}

// Harmless to call again, as port_ is empty after the first time.
void Arcade::close_output() {
    if (port_) {
        std::error_code ignored;
        port_->serial.close(ignored);
        port_.reset();
    }
}

}  // namespace vx::lumora

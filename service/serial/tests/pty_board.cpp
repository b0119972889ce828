/*
 * Plays the LED board with a pseudo-terminal and sets environment variables for the length of a
 * scope. The driver writes to the slave side, and the tests take the bytes from the master side,
 * either raw or as whole frames. A descriptor of -1 marks a closed side, which makes the reading
 * functions return empty results after an unplug. ScopedEnv remembers the earlier value when it is
 * built and puts it back when it is destroyed.
 */
#include "pty_board.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace vx::testing {

PtyBoard::PtyBoard() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    slave_name_ = name;
    // A program the test starts must not inherit the board's ends: a master
    // held open by the child would keep the board "plugged in".
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Keeping a slave descriptor open means the master never reads as hung up
    // between the driver's close and its next open.
}

PtyBoard::~PtyBoard() {
    unplug();
}

// May be called more than once: the descriptors become -1 after closing, so the destructor does
// nothing after a test has unplugged the board itself.
void PtyBoard::unplug() {
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

std::vector<std::uint8_t> PtyBoard::read_bytes(std::size_t n, std::chrono::milliseconds timeout) {
    std::vector<std::uint8_t> out;
    // One deadline covers the whole call, so bytes that trickle in do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n && master_ >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0 || !(p.revents & POLLIN)) {
            break;
        }
        std::uint8_t buf[512];
        // Asks for no more than is still missing, so the start of the next frame stays in the
        // terminal for the next call.
        const ssize_t got = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
        if (got <= 0) {
            break;
        }
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

// Header and body each get the full time-out, so a call can take up to twice that long. A wrong or
// short header gives nothing, and the bytes already read are gone; there is no search for the next
// header.
std::optional<std::vector<std::uint8_t>> PtyBoard::read_frame(std::chrono::milliseconds timeout) {
    auto frame = read_bytes(6, timeout);
    if (frame.size() < 6 || frame[0] != 'A' || frame[1] != 'd' || frame[2] != 'a') {
        return std::nullopt;
    }
    // The header carries the LED count minus one, high byte first: bytes 0 and 16 mean 17 LEDs and
    // a body of 51 bytes.
    const std::size_t leds = ((std::size_t(frame[3]) << 8) | frame[4]) + 1;
    const auto body = read_bytes(3 * leds, timeout);
    if (body.size() != 3 * leds) {
        return std::nullopt;
    }
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

std::size_t PtyBoard::pending() {
    int n = 0;
    if (master_ < 0 || ::ioctl(master_, FIONREAD, &n) != 0) {
        return 0;
    }
    return static_cast<std::size_t>(n);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // old_ stays empty for a variable that was not set, which lets the destructor tell "unset it
    // again" from "set it to an empty text".
    if (const char* v = std::getenv(name)) {
        old_ = v;
    }
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

}  // namespace vx::testing

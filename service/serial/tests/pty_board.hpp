#pragma once
// A pseudo-terminal pair that plays the LED board: the driver opens the slave
// side by name, the test reads what arrives on the master side.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vx::testing {

class PtyBoard {
public:
    PtyBoard();
    ~PtyBoard();
    PtyBoard(const PtyBoard&) = delete;
    PtyBoard& operator=(const PtyBoard&) = delete;

    // The device the driver opens (/dev/pts/N).
    const std::string& port() const { return slave_name_; }
    // Exactly `n` bytes, or what arrived before the time-out.
    std::vector<std::uint8_t> read_bytes(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(2));
    // One whole Adalight frame (header included), nothing when none arrives.
    std::optional<std::vector<std::uint8_t>> read_frame(std::chrono::milliseconds timeout = std::chrono::seconds(2));
    // Bytes waiting to be read right now.
    std::size_t pending();
    // Unplugs the board: both sides close, the device node goes away.
    void unplug();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
};

// Sets (or with nothing, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace vx::testing

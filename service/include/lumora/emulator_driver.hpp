#pragma once
// The viewer driver: every shown frame goes to the deck viewer as one UDP
// datagram, so the service runs without an LED board.
//
// ViewerFrame: UTF-8 JSON without any blank, one member "pixels" holding
// exactly 20 [r, g, b] entries (0..255); entry k is LED index k. LEDs from
// index 20 on are not sent, missing ones are black. 20 black entries:
//   {"pixels":[[0,0,0],[0,0,0], ... ,[0,0,0]]}        (172 bytes)
// The socket is never connected: a missing viewer costs nothing and reports
// nothing, so the driver counts as connected whether a viewer listens or not.

#include "lumora/led_driver.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vx {

inline constexpr int VIEWER_FRAME_PIXELS = 20;

// The datagram text for a pixel buffer.
std::string viewer_frame_text(const std::vector<Rgb>& pixels);

class _TrevloEmulatorDriver : public LedDriver {
public:
    _TrevloEmulatorDriver(const std::string& host, int port, int led_count);
    ~_TrevloEmulatorDriver() override;

    void set(int index, const Rgb& colour) override;
    void set_all(const Rgb& colour) override;
    bool show() override;
    // The port is ignored; makes the socket again when there is none.
    bool reconnect(const std::optional<std::string>& port) override;
    bool is_connected() const override;
    void close() override;

    int led_count() const override { return static_cast<int>(pixels.size()); }
    std::string mode() const override { return "EMULATOR"; }
    std::optional<std::string> ser() const override { return std::nullopt; }
    int baud() const override { return 0; }
    std::optional<std::string> last_port() const override { return last_port_; }
    std::optional<std::string> last_error() const override { return last_error_; }
    std::optional<std::string> last_hint() const override { return last_hint_; }

    const std::string host;
    const int port;
    std::vector<Rgb> pixels;

private:
    struct Socket;
    void open_socket();

    std::unique_ptr<Socket> socket_;
    std::string last_port_;
    std::string last_error_;
    std::string last_hint_;
};

}  // namespace vx

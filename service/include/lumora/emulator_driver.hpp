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

namespace vx::lumora {

inline constexpr int VIEWER_FRAME_PIXELS = 20;

// The datagram text for a pixel buffer.
std::string viewer_frame_text(const std::vector<Rgb>& pixels);

class TrevloEmulatorDriver : public BufferedDriver {
public:
    TrevloEmulatorDriver(const std::string& host, int port, int led_count);
    ~TrevloEmulatorDriver() override;

    // The port is ignored; makes the socket again when there is none.
    bool reconnect(const std::optional<std::string>& port) override;

    const std::string host;
    const int port;

protected:
    bool output_open() const override { return socket_ != nullptr; }
    bool write_frame(const std::vector<Rgb>& pixels) override;
    void close_output() override;
    Rgb stored(const Rgb& colour) const override;

private:
    struct Socket;
    void open_socket();

    std::unique_ptr<Socket> socket_;
};

}  // namespace vx::lumora

/*
 * Sends LED frames as small JSON texts over UDP to a viewer instead of to a serial board. The
 * constructor opens the socket, and write_frame looks up the host on first use, turns the pixels
 * into text and sends one datagram. Failures are kept in last_error_. socket_ is empty while the
 * output is closed, and reconnect opens it again.
 */
#include "lumora/emulator_driver.hpp"

#include "lumora/service_env.hpp"
#include "vx/text.hpp"

#include <algorithm>
#include <chrono>
#include <asio.hpp>

namespace vx::lumora {

namespace {
Rgb clamped(const Rgb& c) {
    return {std::clamp(c[0], 0, 255), std::clamp(c[1], 0, 255), std::clamp(c[2], 0, 255)};
}
}  // namespace

// The order of members matters: socket is built from io and must be destroyed before it. The
// destination lives here so that closing the output also forgets the looked-up address.
struct TrevloEmulatorDriver::Socket {
    asio::io_context io;
    asio::ip::udp::socket socket{io};
    std::optional<asio::ip::udp::endpoint> destination;
};

// The text holds VIEWER_FRAME_PIXELS entries whatever the strip's length: missing pixels are sent
// as black and extra ones are left out.
std::string viewer_frame_text(const std::vector<Rgb>& pixels) {
    // Written directly (about 60 frames a second): the tight JSON form
    // {"pixels":[[r,g,b],...]} without building a JSON value first.
    std::string out;
    out.reserve(300);
    out += "{\"pixels\":[";
    for (int i = 0; i < VIEWER_FRAME_PIXELS; ++i) {
        const Rgb c = i < static_cast<int>(pixels.size()) ? clamped(pixels[static_cast<std::size_t>(i)]) : Rgb{0, 0, 0};
        if (i) out += ',';
        out += '[';
        out += std::to_string(c[0]);
        out += ',';
        out += std::to_string(c[1]);
        out += ',';
        out += std::to_string(c[2]);
        out += ']';
    }
    out += "]}";
    return out;
}

namespace {
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

TrevloEmulatorDriver::TrevloEmulatorDriver(const std::string& host_text, int port_number, int led_count)
    // Its socket needs no back-off: a send to a missing viewer costs nothing.
    : BufferedDriver(std::max(1, led_count), "EMULATOR", steady_seconds),
      host(trim(host_text).empty() ? std::string(DEFAULT_EMULATOR_HOST) : trim(host_text)),
      port(port_number) {
    last_port_ = EMULATOR_PORT_TOKEN;
    last_hint_ = "Trevlo emulator UDP " + host + ":" + std::to_string(port);
    open_socket();
}

// Closes here, while this class's own members still exist; they are gone by the time the base
// destructor runs.
TrevloEmulatorDriver::~TrevloEmulatorDriver() { close(); }

void TrevloEmulatorDriver::open_socket() {
    auto s = std::make_unique<Socket>();
    asio::error_code ec;
    s->socket.open(asio::ip::udp::v4(), ec);
    if (ec) {
        last_error_ = ec.message();
        return;
    }
    last_error_ = "";
    // socket_ is set only after a successful open, so a failure leaves it empty and reconnect can
    // try again.
    socket_ = std::move(s);
}

Rgb TrevloEmulatorDriver::stored(const Rgb& colour) const { return clamped(colour); }

// Needs an open socket: socket_ is used without a check.
bool TrevloEmulatorDriver::write_frame(const std::vector<Rgb>& frame) {
    asio::error_code ec;
    if (!socket_->destination) {
        // Resolved on first use so that a name that does not resolve is
        // reported as a send failure and tried again on the next frame.
        asio::ip::udp::resolver resolver(socket_->io);
        const auto results = resolver.resolve(asio::ip::udp::v4(), host, std::to_string(port), ec);
        if (ec || results.empty()) {
            last_error_ = ec ? ec.message() : "host not found";
            return false;
        }
        socket_->destination = results.begin()->endpoint();
    }
    const std::string text = viewer_frame_text(frame);
    socket_->socket.send_to(asio::buffer(text), *socket_->destination, 0, ec);
    if (ec) {
        last_error_ = ec.message();
        return false;
    }
    return true;
}

// The requested port is ignored, since the destination is fixed at construction. A socket that is
// already open is kept, together with its looked-up address.
bool TrevloEmulatorDriver::reconnect(const std::optional<std::string>&) {
    if (!socket_) open_socket();
    last_port_ = EMULATOR_PORT_TOKEN;
    last_hint_ = "Trevlo emulator UDP " + host + ":" + std::to_string(port);
    return socket_ != nullptr;
}

void TrevloEmulatorDriver::close_output() {
    if (!socket_) return;
    asio::error_code ignored;
    socket_->socket.close(ignored);
    socket_.reset();
}

}  // namespace vx::lumora

/*
 * Gives the viewer's tests an event loop and a source of frames. Windows and their status only
 * change while Qt handles events, so the waiting functions run the loop between looks at a
 * condition. Frames are built as JSON text and go out as loopback datagrams, so they reach the
 * viewer through its real port.
 */
#include "viewer_test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <array>
#include <stdexcept>
#include <thread>

#include "vx/json_io.hpp"

namespace vx::testing {

void ensure_qt_app() {
    if (QApplication::instance()) return;
    // Windows of these tests are never shown on a screen of their own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so both must outlive this call.
    static int argc = 1;
    static char name[] = "deckview_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void pump_events(std::chrono::milliseconds duration) {
    // The condition never holds, so the wait lasts the full duration.
    wait_until([] { return false; }, duration);
}

UdpSender::UdpSender(int port) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
}

UdpSender::~UdpSender() {
    if (fd_ >= 0) ::close(fd_);
}

// UDP does not report delivery, so tests watch the receiver's counts instead.
void UdpSender::send(const std::string& bytes) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
}

std::string frame_with(std::initializer_list<std::pair<int, vx::Rgb>> lit) {
    json pixels = json::array();
    for (int k = 0; k < 20; ++k) pixels.push_back({0, 0, 0});
    // LED numbers start at 1: LED 5 is pixels[4].
    for (const auto& [led, rgb] : lit) pixels[led - 1] = rgb;
    return dump_tight(json{{"pixels", pixels}});
}

}  // namespace vx::testing

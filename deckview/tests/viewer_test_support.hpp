#pragma once
// Helpers for the viewer's tests: a Qt application for in-process windows,
// a UDP sender to the viewer's port, waiting with the event loop turning.

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "vx/rgb.hpp"

namespace vx::testing {

// One QApplication for the whole test program.
void ensure_qt_app();

// Runs Qt's events until pred holds or the time-out passes.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// Lets Qt's events run for a while.
void pump_events(std::chrono::milliseconds duration);

// Sends datagrams to 127.0.0.1:port.
class UdpSender {
public:
    explicit UdpSender(int port);
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;
    void send(const std::string& bytes);

private:
    int fd_ = -1;
    int port_;
};

// A tight frame of 20 colours, all black but the given ones (LED number, colour).
std::string frame_with(std::initializer_list<std::pair<int, vx::Rgb>> lit);

}  // namespace vx::testing

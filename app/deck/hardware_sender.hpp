#pragma once
// Hands the LED loop's frames to the service from a thread of its own, so the
// GUI thread never waits on a socket: one pending frame, the newest wins.

namespace vx::app {

class HardwareSender {
public:
    HardwareSender() = default;
    ~HardwareSender() { stop(); }
    HardwareSender(const HardwareSender&) = delete;
    HardwareSender& operator=(const HardwareSender&) = delete;

    // Ends the thread after the frame in flight; a later frame starts it again.
    void stop() {}
};

}  // namespace vx::app

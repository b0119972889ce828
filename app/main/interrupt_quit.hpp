#pragma once
// Ctrl+C in the console and a stop request (SIGINT, SIGTERM) end the program
// through its own QUIT, so that what a quit finishes (the held saves, the
// client, the tray) is finished. The handler only sets a flag, which is all a
// signal handler may safely do; a timer on the event loop's thread hears it
// and calls `quit` once.

#include <functional>

#include <QTimer>

namespace vx::app {

class InterruptQuit {
public:
    explicit InterruptQuit(std::function<void()> quit);
    // The default handlers again.
    ~InterruptQuit();
    InterruptQuit(const InterruptQuit&) = delete;
    InterruptQuit& operator=(const InterruptQuit&) = delete;

private:
    std::function<void()> quit_;
    QTimer watch_;
};

}  // namespace vx::app

#pragma once
// Ctrl+C in the console and a stop request (SIGINT, SIGTERM) end the program
// through its own QUIT, so that what a quit finishes (the held saves, the
// client, the tray) is finished. The handler only counts the request, which
// is about all a signal handler may safely do; a timer on the event loop's
// thread hears it and calls `quit` once. A second request does not wait:
// the quit's wait for saves held by another program's lock gives up at once
// (vx::give_up_lock_waits, from the handler, since that wait blocks the
// event loop), the quit names what was not saved, and a box it then shows
// ends with the event loops at the next tick.

#include <functional>

#include <QTimer>

namespace vx::app {

class InterruptQuit {
public:
    explicit InterruptQuit(std::function<void()> quit);
    // The default handlers again.
    ~InterruptQuit();
    // A stop request came: a start-up step not yet begun is not begun.
    static bool requested();
    InterruptQuit(const InterruptQuit&) = delete;
    InterruptQuit& operator=(const InterruptQuit&) = delete;

private:
    std::function<void()> quit_;
    QTimer watch_;
    bool quitting_ = false;
    bool quit_ran_ = false;
};

}  // namespace vx::app

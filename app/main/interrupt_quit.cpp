#include "interrupt_quit.hpp"

#include <csignal>

#include <QCoreApplication>

#include "guarded.hpp"
#include "vx/lock_give_up.hpp"

namespace vx::app {
namespace {

// How many requests to end the handler heard (counted to two).
volatile std::sig_atomic_t g_requests = 0;

extern "C" void on_interrupt(int) {
    // Asked again: the operator will not wait for saves that wait for
    // another program's lock. The quit may be blocked in that wait, where no
    // timer runs: the waits themselves give up.
    if (g_requests > 0) vx::give_up_lock_waits();
    if (g_requests < 2) g_requests = g_requests + 1;
}

}  // namespace

InterruptQuit::InterruptQuit(std::function<void()> quit) : quit_(std::move(quit)) {
    g_requests = 0;
    vx::give_up_lock_waits(false);
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    QObject::connect(&watch_, &QTimer::timeout, [this] {
        if (g_requests == 0) return;
        if (!quitting_) {
            // The quit may show a box (a save it could not finish) in an event
            // loop of its own: it runs after this call, so that the watch goes
            // on meanwhile, and it is started once.
            quitting_ = true;
            QTimer::singleShot(0, &watch_, [this] {
                guarded("quit on a stop request", quit_);
                quit_ran_ = true;
            });
            return;
        }
        // Once the quit ran, no event loop goes on: one the quit's own end
        // did not reach (a quit heard in a box's loop during start-up ends
        // that loop, and the main loop, begun after it, never heard it).
        // Asked again while the quit is under way: every loop ends now, a box
        // the quit shows included.
        if (quit_ran_ || g_requests > 1) QCoreApplication::exit(0);
    });
    watch_.start(50);
}

bool InterruptQuit::requested() { return g_requests > 0; }

InterruptQuit::~InterruptQuit() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    vx::give_up_lock_waits(false);
}

}  // namespace vx::app

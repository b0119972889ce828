#include "interrupt_quit.hpp"

#include <csignal>

namespace vx::app {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_interrupt(int) { g_interrupted = 1; }

}  // namespace

InterruptQuit::InterruptQuit(std::function<void()> quit) : quit_(std::move(quit)) {
    g_interrupted = 0;
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    QObject::connect(&watch_, &QTimer::timeout, [this] {
        if (!g_interrupted) return;
        // The quit may show a box (a save it could not finish): it is not
        // started twice.
        watch_.stop();
        quit_();
    });
    watch_.start(50);
}

InterruptQuit::~InterruptQuit() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

}  // namespace vx::app

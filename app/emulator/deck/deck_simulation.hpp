#pragma once
// The virtual deck's simulated front-end events: "launch" runs a rainbow,
// "stop" flashes red and then shows the game's stored colours again, "idle"
// breathes, "pause" paints the pause colour. One step is pending at a time,
// on a timer tests may step through by hand.

#include <functional>
#include <optional>
#include <string>

#include <QTimer>

#include "deck_failures.hpp"
#include "deck_mirror.hpp"

namespace vx::app {

// What the simulation paints with: every LED one colour (and mirrored when
// asked), and the game's stored colours again.
struct SimulationPaint {
    std::function<void(const std::optional<std::string>& colour, bool mirror)> paint_all;
    std::function<void(bool mirror)> restore;
};

class DeckSimulation {
public:
    DeckSimulation(SimulationPaint paint, DeckMirror& mirror, DeckFailures& failures);
    DeckSimulation(const DeckSimulation&) = delete;
    DeckSimulation& operator=(const DeckSimulation&) = delete;

    // "launch", "pause", "stop", "idle" or an alias. With deck_only the
    // animation plays on screen only and nothing is mirrored.
    void trigger_event(const std::string& event, bool deck_only = false);
    void start_rainbow();
    void start_strobe();
    void stop_animation();
    // The deck shows its stored colours again: a pending step finds the
    // animation over.
    void halt() { animation_running_ = false; }
    bool animation_running() const { return animation_running_; }
    // The next step: its delay, or -1 when none is pending.
    int pending_step_interval() const;
    // Runs the pending step now (tests step through an animation).
    void run_pending_step();

private:
    enum class Step { none, rainbow, flash, breathe };

    void run_step(Step step);
    void arm_step(Step step, int interval_ms);
    void animate_rainbow();
    void animate_flash();
    void animate_breathe();

    SimulationPaint paint_;
    DeckMirror& mirror_;
    DeckFailures& failures_;
    bool animation_running_ = false;
    bool event_deck_only_ = false;
    double anim_hue_ = 0.0;
    int anim_flash_count_ = 0;
    double anim_time_ = 0.0;
    Step pending_step_ = Step::none;
    QTimer anim_timer_;
};

}  // namespace vx::app

/*
 * Plays simulated events as a chain of timer steps. trigger_event blanks the deck, resets the
 * counter of the chosen animation and runs its first step at once; a step paints a frame, moves
 * the counter on and arms its successor. pending_step_ names what the single-shot timer will run,
 * so a new event replaces the old one's step. Lowering animation_running_ ends a chain, because
 * steps test it before they paint.
 */
#include "deck_simulation.hpp"

#include <cmath>

#include "deck_colour.hpp"
#include "vx/animation_registry.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

constexpr const char* FLASH_COLOUR = "#D50000";
constexpr const char* PAUSE_COLOUR = "#AA8800";

}  // namespace

DeckSimulation::DeckSimulation(SimulationPaint paint, DeckMirror& mirror, DeckFailures& failures)
    : paint_(std::move(paint)), mirror_(mirror), failures_(failures) {
    anim_timer_.setSingleShot(true);
    // The timer is its own context object, as this class is no QObject. The connection ends with
    // the timer member, so the captured pointer stays valid.
    QObject::connect(&anim_timer_, &QTimer::timeout, &anim_timer_, [this] { run_pending_step(); });
}

void DeckSimulation::trigger_event(const std::string& name, bool deck_only) {
    std::string event = name;
    if (const auto key = resolve_animation(name)) {
        // An alias whose key is "PAUSE" becomes "pause"; a key outside these four leaves the name
        // as given.
        if (*key == "LAUNCH" || *key == "PAUSE" || *key == "STOP" || *key == "IDLE") event = to_lower(*key);
    }
    // Pause arms no step of its own, so a leftover flash step at count 0 would otherwise restore
    // the stored colours over the pause colour.
    anim_timer_.stop();
    pending_step_ = Step::none;
    event_deck_only_ = deck_only;
    animation_running_ = true;
    paint_.paint_all(std::nullopt, false);
    if (!deck_only) {
        mirror_._send_hw_all(std::nullopt);
        mirror_._send_hw_show();
    }
    if (event == "launch") {
        anim_hue_ = 0.0;
        run_step(Step::rainbow);
    } else if (event == "stop") {
        // Even counts are red and odd ones dark: 6, 4 and 2 light up, 5, 3 and 1 do not. The step
        // at 0, 900 ms after the start, restores the stored colours.
        anim_flash_count_ = 6;
        run_step(Step::flash);
    } else if (event == "idle") {
        anim_time_ = 0.0;
        run_step(Step::breathe);
    } else if (event == "pause") {
        // The hardware keeps the black sent above; the pause colour is the deck's own.
        paint_.paint_all(PAUSE_COLOUR, false);
        animation_running_ = false;
    }
}

void DeckSimulation::start_rainbow() { trigger_event("launch"); }
void DeckSimulation::start_strobe() { trigger_event("stop"); }

void DeckSimulation::stop_animation() {
    animation_running_ = false;
    paint_.restore(true);
}

int DeckSimulation::pending_step_interval() const {
    return pending_step_ != Step::none && anim_timer_.isActive() ? anim_timer_.interval() : -1;
}

void DeckSimulation::run_pending_step() {
    // Taken out and cleared before it runs, because the step arms its successor in the same slot
    // and clearing afterwards would lose it.
    const Step step = pending_step_;
    anim_timer_.stop();
    pending_step_ = Step::none;
    run_step(step);
}

void DeckSimulation::arm_step(Step step, int interval_ms) {
    pending_step_ = step;
    anim_timer_.start(interval_ms);
}

void DeckSimulation::run_step(Step step) {
    failures_.guarded("simulated event", [&] {
        switch (step) {
            case Step::rainbow: animate_rainbow(); break;
            case Step::flash: animate_flash(); break;
            case Step::breathe: animate_breathe(); break;
            case Step::none: break;
        }
    });
}

void DeckSimulation::animate_rainbow() {
    if (!animation_running_) return;
    paint_.paint_all(_rgb_to_hex(hue_rgb(anim_hue_)), !event_deck_only_);
    // Fifty steps of 0.02 make a full turn, about one second at 20 ms each.
    anim_hue_ = std::fmod(anim_hue_ + 0.02, 1.0);
    arm_step(Step::rainbow, 20);
}

void DeckSimulation::animate_flash() {
    if (!animation_running_ || anim_flash_count_ <= 0) {
        // A flash halted midway, say at count 3, leaves the repainting to whoever halted it.
        if (anim_flash_count_ <= 0) paint_.restore(!event_deck_only_);
        return;
    }
    const bool on = anim_flash_count_ % 2 == 0;
    paint_.paint_all(on ? std::optional<std::string>(FLASH_COLOUR) : std::nullopt, !event_deck_only_);
    --anim_flash_count_;
    arm_step(Step::flash, 150);
}

void DeckSimulation::animate_breathe() {
    if (!animation_running_) return;
    // Shifts the sine from -1..1 to 0..1. Time 0 gives 0.5, so the first frame is {0, 114, 127},
    // and a breath takes about 63 steps, some 3.1 seconds.
    const double brightness = (std::sin(anim_time_) + 1.0) / 2.0;
    const Rgb c{0, static_cast<int>(229 * brightness), static_cast<int>(255 * brightness)};
    paint_.paint_all(_rgb_to_hex(c), !event_deck_only_);
    anim_time_ += 0.1;
    arm_step(Step::breathe, 50);
}

}  // namespace vx::app

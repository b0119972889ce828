// What paints the virtual deck besides clicks and stored colours: pushed
// snapshots, the hardware pull and the simulated front-end events.

#include <cmath>

#include "EmulatorApp.hpp"
#include "vx/animation_registry.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

constexpr const char* FLASH_COLOUR = "#D50000";
constexpr const char* PAUSE_COLOUR = "#AA8800";

}  // namespace

void EmulatorApp::apply_snapshot(const json& snapshot) {
    if (leds_.empty() || !snapshot.is_object()) return;
    for (auto& [id, led] : leds_) {
        const auto it = snapshot.find(id);
        const std::optional<Rgb> colour = snapshot_entry_colour(it == snapshot.end() ? nullptr : &*it);
        led->set_color(colour ? std::optional<std::string>(_rgb_to_hex(*colour)) : std::nullopt);
    }
    _stop_pulse_loop();
}

void EmulatorApp::_stop_pulse_loop() { pulse_timer_.stop(); }

void EmulatorApp::_schedule_hw_sync() {
    if (!hw_snapshot_) return;
    hw_sync_timer_.start(120);
}

void EmulatorApp::_sync_from_hw_state() {
    hw_sync_timer_.stop();
    if (!hw_snapshot_) return;
    json map = json::object();
    guarded("hw_snapshot", [&] { map = hw_snapshot_(); });
    if (!map.is_object()) map = json::object();
    guarded("hardware pull", [&] {
        bool any_record = false;
        for (const auto& v : map)
            if (v.is_object()) {
                any_record = true;
                break;
            }
        if (!map.empty() && any_record) {
            apply_snapshot(map);
        } else if (!leds_.empty()) {
            for (auto& [id, led] : leds_) {
                std::optional<std::string> colour;
                if (map.empty()) {
                    if (const auto p = profile_colors_.find(id); p != profile_colors_.end()) colour = p->second;
                } else if (const auto e = map.find(id); e != map.end()) {
                    colour = _parse_hw_color(*e);
                }
                led->set_color(colour);
            }
        }
    });
    _schedule_hw_sync();
}

void EmulatorApp::trigger_event(const std::string& name, bool deck_only) {
    std::string event = name;
    if (const auto key = resolve_animation(name)) {
        if (*key == "LAUNCH" || *key == "PAUSE" || *key == "STOP" || *key == "IDLE") event = to_lower(*key);
    }
    anim_timer_.stop();
    pending_step_ = Step::none;
    event_deck_only_ = deck_only;
    animation_running_ = true;
    for (auto& [id, led] : leds_) led->set_color(std::nullopt);
    if (!deck_only) {
        _send_hw_all(std::nullopt);
        _send_hw_show();
    }
    if (event == "launch") {
        anim_hue_ = 0.0;
        run_step(Step::rainbow);
    } else if (event == "stop") {
        anim_flash_count_ = 6;
        run_step(Step::flash);
    } else if (event == "idle") {
        anim_time_ = 0.0;
        run_step(Step::breathe);
    } else if (event == "pause") {
        // The hardware keeps the black sent above; the pause colour is the deck's own.
        paint_all(PAUSE_COLOUR, false);
        animation_running_ = false;
    }
}

void EmulatorApp::start_rainbow() { trigger_event("launch"); }
void EmulatorApp::start_strobe() { trigger_event("stop"); }

void EmulatorApp::stop_animation() {
    animation_running_ = false;
    reset_to_static();
}

int EmulatorApp::pending_step_interval() const {
    return pending_step_ != Step::none && anim_timer_.isActive() ? anim_timer_.interval() : -1;
}

void EmulatorApp::run_pending_step() {
    const Step step = pending_step_;
    anim_timer_.stop();
    pending_step_ = Step::none;
    run_step(step);
}

void EmulatorApp::arm_step(Step step, int interval_ms) {
    pending_step_ = step;
    anim_timer_.start(interval_ms);
}

void EmulatorApp::run_step(Step step) {
    guarded("simulated event", [&] {
        switch (step) {
            case Step::rainbow: animate_rainbow(); break;
            case Step::flash: animate_flash(); break;
            case Step::breathe: animate_breathe(); break;
            case Step::none: break;
        }
    });
}

void EmulatorApp::animate_rainbow() {
    if (!animation_running_) return;
    paint_all(_rgb_to_hex(hue_rgb(anim_hue_)), !event_deck_only_);
    anim_hue_ = std::fmod(anim_hue_ + 0.02, 1.0);
    arm_step(Step::rainbow, 20);
}

void EmulatorApp::animate_flash() {
    if (!animation_running_ || anim_flash_count_ <= 0) {
        if (anim_flash_count_ <= 0) reset_to_static_impl(!event_deck_only_);
        return;
    }
    const bool on = anim_flash_count_ % 2 == 0;
    paint_all(on ? std::optional<std::string>(FLASH_COLOUR) : std::nullopt, !event_deck_only_);
    --anim_flash_count_;
    arm_step(Step::flash, 150);
}

void EmulatorApp::animate_breathe() {
    if (!animation_running_) return;
    const double brightness = (std::sin(anim_time_) + 1.0) / 2.0;
    const Rgb c{0, static_cast<int>(229 * brightness), static_cast<int>(255 * brightness)};
    paint_all(_rgb_to_hex(c), !event_deck_only_);
    anim_time_ += 0.1;
    arm_step(Step::breathe, 50);
}

}  // namespace vx::app

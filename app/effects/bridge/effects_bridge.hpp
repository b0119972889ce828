#pragma once
// The effects bridge: builds the effects engine from the deck's buttons and
// the settings, turns presses and idle time into its input, runs one engine
// frame when the LED loop hands it the deck and sends it to the service and
// the virtual deck; applies entries of the shared effect list; and runs the
// desktop's own animation previews (timed previews, DEMOMODE, BAZERK), which
// own the LEDs while `animating` is set.
//
// Widget-free: GUI thread only, one injected timer for every preview chain,
// injected clocks. Frames go out synchronously through the service client's
// `show` and only while the client counts as connected, so a dead service
// costs one send's time-outs and then frames reach the virtual deck only.

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AppState.hpp"
#include "Ticker.hpp"
#include "effects_services.hpp"
#include "engine/effects_engine.hpp"
#include "shared_effects.hpp"

namespace vx::app {

// What the bridge asks of the rest of the window; an unset hook does nothing
// (answers false / nothing).
struct EffectsBridgeHooks {
    std::function<bool()> is_connected;                      // default: the client's own flag
    std::function<void(const json& frame_override)> sync_vyra_emulator;
    std::function<bool()> has_virtual_deck;
    // The virtual deck's simulated event; `deck_only`: on screen, nothing mirrored.
    std::function<void(const std::string& event, bool deck_only)> trigger_event;
    std::function<void()> select_vyra_tab;
    std::function<void()> all_off;
    std::function<void()> apply_settings_to_hardware;
    std::function<void(const std::string& title, const std::string& text)> info_box;
};

class EffectsBridge : public EffectsServices {
public:
    // `wall`: seconds since the epoch (idle time, previews); `mono`: seconds
    // of a monotonic clock (engine frames).
    EffectsBridge(AppState& state, std::unique_ptr<Ticker> preview_ticker, EffectsBridgeHooks hooks,
                  Clock wall = system_seconds, Clock mono = {}, std::ostream& console = std::cout);
    ~EffectsBridge() override;
    EffectsBridge(const EffectsBridge&) = delete;
    EffectsBridge& operator=(const EffectsBridge&) = delete;

    // Whether the animation registry is linked (the shared list's source).
    bool with_registry = true;

    // --- engine ---
    void _init_effects_runtime();
    bool _apply_effects_preset(const std::string& preset_id) override;
    // An effect entry made the active preset: effects on and saved, previews off.
    bool take_preset(const std::string& preset_id) override;
    InputState _build_effect_input_state(double now_ms);
    bool _tick_effects_engine() override;

    // --- shared list ---
    std::vector<SharedEffectEntry> _get_shared_effect_catalog() const;
    std::vector<std::string> _get_shared_effect_options() const override;
    std::optional<SharedEffectEntry> _resolve_shared_effect_entry(const std::string& name) const;
    void _apply_shared_effect(const std::string& name, bool select_vyra_tab = true) override;
    void _preview_effect_on_control_deck(const std::string& name);
    void _vexilon_apply_selected_effect(const std::string& combo_text);

    // --- previews ---
    void preview_animation(const std::string& anim) override;
    void stop_animation() override;
    void _select_vyra_tab();
    void _start_demo_mode_preview(double seconds);
    void _run_demo_mode_preview();
    void _start_bazerk_preview(double seconds);
    void _run_bazerk_preview();
    void _run_fx_preview();

    // The running preview's name, or empty.
    std::string fx_active() const;
    double _demo_start_ts = 0.0;
    double _demo_duration = 0.0;
    double _bazerk_start_ts = 0.0;
    double _bazerk_duration = 0.0;
    bool _bazerk_on = false;
    // The RAINBOW preview's step along the colour wheel.
    int _fx_offset = 0;

    Ticker& preview_ticker() { return *ticker_; }

private:
    bool connected() const;
    std::vector<std::string> animation_keys() const;
    // One frame of colours by LED name: sent with `show`, mirrored on the deck.
    void send_frame(const json& frame_override);
    void end_chain();
    void arm(int interval_ms, void (EffectsBridge::*tick)());

    AppState& state_;
    std::unique_ptr<Ticker> ticker_;
    EffectsBridgeHooks hooks_;
    Clock wall_;
    Clock mono_;
    std::ostream& console_;
};

}  // namespace vx::app

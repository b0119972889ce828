#pragma once
// The effects bridge and the animation previews as a tab reaches them: the
// main window owns both. The shared effect list's entries are read with the
// free functions of the bridge room (shared_effects.hpp) on the model's
// preset map; this is what changes the deck.

#include <string>
#include <vector>

namespace vx::app {

class EffectsServices {
public:
    virtual ~EffectsServices() = default;
    virtual std::vector<std::string> _get_shared_effect_options() const = 0;
    virtual void _apply_shared_effect(const std::string& name, bool select_vyra_tab) = 0;
    virtual bool _apply_effects_preset(const std::string& preset_id) = 0;
    // The preset made the deck's: the engine on it, the effects on and saved,
    // any preview or still picture that held the LEDs let go (APPLY FX).
    virtual bool take_preset(const std::string& preset_id) = 0;
    virtual bool _tick_effects_engine() = 0;
    virtual void preview_animation(const std::string& anim) = 0;
    virtual void stop_animation() = 0;
};

// For a host without a window (a tab's tests) or an effects bridge not built.
class NullEffectsServices : public EffectsServices {
public:
    std::vector<std::string> _get_shared_effect_options() const override { return {}; }
    void _apply_shared_effect(const std::string&, bool) override {}
    bool _apply_effects_preset(const std::string&) override { return false; }
    bool take_preset(const std::string&) override { return false; }
    bool _tick_effects_engine() override { return false; }
    void preview_animation(const std::string&) override {}
    void stop_animation() override {}
};

}  // namespace vx::app

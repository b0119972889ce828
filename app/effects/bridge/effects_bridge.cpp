/*
 * Drives the deck's LEDs in two ways: one engine frame per _tick_effects_engine call, and
 * self-timed preview chains that share one ticker. Names enter through _apply_shared_effect or
 * preview_animation and end either as a preset, through take_preset, or as an animation key that
 * starts a chain. Two pieces of shared state decide who goes on drawing: modes.animating and
 * effects.fx_active. A chain checks both at each tick and re-arms itself after each frame, so
 * clearing either one ends it. Engine and context are created and dropped together, because the
 * context pointer points into the engine.
 */
#include "effects_bridge.hpp"

#include <algorithm>
#include <cmath>

#include "engine/layout.hpp"
#include "guarded.hpp"
#include "led_order.hpp"
#include "led_state.hpp"
#include "vx/animation_registry.hpp"
#include "vx/colour_wheel.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

// Idle time from which _tick_effects_engine asks the engine for its attract mode; 44,999 ms is
// still below it.
constexpr double ATTRACT_IDLE_MS = 45000.0;

json triple(int r, int g, int b) { return json::array({r, g, b}); }

// The seed setting read as a whole number the way the settings are written by
// hand: a number (fraction cut off), a text of digits, or a switch.
std::int64_t seed_of(const json& settings) {
    // Settings without a seed use this fixed one, so runs without the setting share the same seed.
    if (!settings.is_object() || !settings.contains("effects_seed")) return 1337;
    const json& v = settings["effects_seed"];
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Casting a double outside the 64-bit range is undefined, so the limit sits just below
        // 2^63. NaN, infinity and larger values fall through to the final throw.
        if (std::isfinite(d) && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    if (v.is_string()) {
        const std::string t = trim(v.get<std::string>());
        std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
        // Up to 18 digits fit in 64 bits, so stoll cannot overflow. "+42" starts at index 1 and
        // gives 42; a lone "-" has no digits and throws, which _init_effects_runtime catches.
        const bool digits = i < t.size() && t.size() - i <= 18 &&
                            std::all_of(t.begin() + static_cast<long>(i), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) return std::stoll(t);
        throw std::runtime_error("invalid literal for int() with base 10: '" + v.get<std::string>() + "'");
    }
    throw std::runtime_error("effects_seed must be a whole number, not " + v.dump());
}

double frac(double x) { return x - std::floor(x); }

// HSV (0..1 each) to RGB components 0..1.
std::array<double, 3> hsv_to_rgb(double h, double s, double v) {
    if (s == 0.0) return {v, v, v};
    const double hh = h * 6.0;
    // The remainder folds h = 1.0 back to sector 0, red. For h = 0.5 with s and v at 1, hh is 3, f
    // is 0, p is 0 and q is 1, so case 3 gives {0, 1, 1}, cyan.
    const int i = static_cast<int>(std::floor(hh)) % 6;
    const double f = hh - std::floor(hh);
    const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    switch (i) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

// Colour of one LED at time t: a pulse whose rate swings over 16 seconds, on a slowly drifting
// hue. The fractional multiples of the index give LEDs different phases and hues. At t = 0 and
// index 0, f is 0.5, q is 0.5 and k is 0.54, so the result is (137, 0, 0).
json tease_colour(double t, std::size_t index, bool independent) {
    const double i = static_cast<double>(index);
    // Position within the 16-second cycle; the independent form shifts it per LED, the other keeps
    // all LEDs in step here.
    const double s = independent ? frac((t + 16.0 * frac(0.41421356237 * i)) / 16.0) : frac(t / 16.0);
    // Triangle wave: 0 at the ends of the cycle and 1 in its middle, so f below runs from 0.5 to 2
    // and back.
    const double m = 1.0 - std::fabs(2.0 * s - 1.0);
    const double f = 0.5 + 1.5 * m;
    const double phi = frac(0.61803398875 * i);
    const double q = 0.5 + 0.5 * std::sin(2.0 * M_PI * (f * t + phi));
    // Brightness stays between 0.08 and 1, so the pulse dims an LED without turning its full-hue
    // colour off.
    const double k = 0.08 + 0.92 * q;
    const double v = independent ? 0.03 * (0.75 + 0.9 * frac(0.27182818284 * i)) : 0.03;
    const double h = frac(v * t + frac(0.38196601125 * i));
    const auto rgb = hsv_to_rgb(h, 1.0, 1.0);
    return triple(static_cast<int>(255.0 * rgb[0] * k), static_cast<int>(255.0 * rgb[1] * k),
                  static_cast<int>(255.0 * rgb[2] * k));
}

// Front-end events shown on the deck as built-in animations.
std::optional<std::string> event_preview(const std::string& key) {
    // The comparison is case-sensitive, so callers upper-case the key first. None of the results
    // is itself an event key, so mapping a name twice changes nothing.
    if (key == "LAUNCH") return "RAINBOW";
    if (key == "PAUSE") return "PULSE_BLUE";
    if (key == "STOP") return "HYPER_STROBE";
    if (key == "IDLE") return "PULSE_GREEN";
    return std::nullopt;
}

// Keys the desktop draws itself; anything else (PLASMA) only the service draws.
bool has_desktop_frame(const std::string& key) {
    static const char* keys[] = {"RAINBOW", "PULSE_RED", "PULSE_BLUE", "PULSE_GREEN",
                                 "HYPER_STROBE", "TEASE", "TEASE_INDEPENDENT"};
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

}  // namespace

EffectsBridge::EffectsBridge(AppState& state, std::unique_ptr<Ticker> preview_ticker, EffectsBridgeHooks hooks,
                             Clock wall, Clock mono, std::ostream& console)
    : state_(state),
      ticker_(std::move(preview_ticker)),
      hooks_(std::move(hooks)),
      wall_(std::move(wall)),
      mono_(mono ? std::move(mono) : Clock(monotonic_seconds)),
      console_(console) {}

EffectsBridge::~EffectsBridge() {
    // The armed callback captures this, so the timer is stopped before the members it uses are
    // destroyed.
    if (ticker_) ticker_->stop();
}

bool EffectsBridge::connected() const {
    // The hook's answer replaces the client's own flag and may be true without a client, which is
    // why callers also test cab before using it.
    if (hooks_.is_connected) return hooks_.is_connected();
    return state_.service.cab && state_.service.cab->is_connected();
}

std::vector<std::string> EffectsBridge::animation_keys() const {
    return led::_animation_led_keys(state_.deck.led_state, led::ClientLeds::of(state_.service.cab.get()));
}

std::string EffectsBridge::fx_active() const {
    const json& v = state_.effects.fx_active;
    return v.is_string() ? v.get<std::string>() : std::string();
}

// ---------------------------------------------------------------- engine

void EffectsBridge::_init_effects_runtime() {
    EffectsRuntime& fx = state_.effects;
    // The pointer is cleared along with the engine it points into, so an early return below leaves
    // neither behind and later ticks return false.
    fx.effects_context = nullptr;
    fx.effects_engine.reset();
    const std::vector<std::string> names =
        led::_effect_button_names(state_.deck.led_state, led::ClientLeds::of(state_.service.cab.get()));
    if (names.empty()) return;
    try {
        ButtonLayout layout = build_button_layout(names);
        json config = layout.to_context_config();
        config["blend_base"] = "max";
        config["blend_overlay"] = "screen";
        config["blend_attract"] = "screen";
        EffectContext context(names, index_buttons(names), seed_of(state_.settings.values),
                              [clock = mono_] { return clock(); }, std::move(config));
        fx.effects_engine = std::make_unique<EffectEngine>(std::move(context),
                                                           Mixer(static_cast<int>(names.size()), "max", "screen", "screen"));
        // Taken after the context has moved into the heap-allocated engine; the address then holds
        // until the engine is reset.
        fx.effects_context = &fx.effects_engine->context;
        // The new engine is filled from the stored preset id, so a rebuild keeps the chosen
        // preset.
        _apply_effects_preset(fx.preset_id);
    } catch (const std::exception& e) {
        console_ << "DEBUG: Effect runtime init failed: " << e.what() << std::endl;
        // A failure part-way, such as an unreadable seed, drops both, so a half-prepared engine is
        // not ticked.
        fx.effects_context = nullptr;
        fx.effects_engine.reset();
        }
}

bool EffectsBridge::_apply_effects_preset(const std::string& preset_id) {
    EffectsRuntime& fx = state_.effects;
    if (!fx.effects_engine) return false;
    std::string id = preset_id;
    const EffectPreset* preset = fx.preset_map.find(id);
    if (!preset) {
        // An unknown id falls back to the default preset, and the id actually used is what gets
        // stored below.
        id = std::string(DEFAULT_PRESET_ID);
        preset = fx.preset_map.find(id);
    }
    if (!preset || !preset->build_effects) return false;
    // The new list is built before the old one is cleared, so a builder that throws leaves the
    // running effects in place.
    EffectList effects = preset->build_effects();
    fx.effects_engine->effects.clear();
    for (auto& e : effects) fx.effects_engine->add_effect(std::move(e));
    fx.preset_id = id;
    return true;
}

InputState EffectsBridge::_build_effect_input_state(double now_ms) {
    EffectsRuntime& fx = state_.effects;
    InputState input;
    // Presses are copied and then cleared, so each press reaches one frame's input.
    input.pressed_buttons = fx.pending_presses;
    fx.pending_presses.clear();
    input.now_ms = now_ms;
    // The wall clock can be set back, so a negative difference counts as no idle time. Activity 50
    // seconds ago gives 50,000 ms, enough for attract.
    input.idle_ms = std::max(0.0, (wall_() - state_.modes.last_activity_ts) * 1000.0);
    input.in_game = fx.in_game;
    input.in_menu = !fx.in_game;
    input.has_credits = fx.has_credits;
    return input;
}

bool EffectsBridge::_tick_effects_engine() {
    EffectsRuntime& fx = state_.effects;
    if (!fx.enabled || !fx.effects_engine || !fx.effects_context) return false;
    try {
        // Frame time comes from the monotonic clock, so wall clock changes do not make the effects
        // jump; idle time alone uses the wall clock.
        const double now_ms = mono_() * 1000.0;
        InputState input = _build_effect_input_state(now_ms);
        const bool attract = input.idle_ms >= ATTRACT_IDLE_MS;
        const std::vector<Rgb>& frame = fx.effects_engine->tick(input, now_ms, attract);
        const bool online = connected() && state_.service.cab;
        json frame_override = json::object();
        const auto& names = fx.effects_context->button_names;
        // Stops at the shorter of names and frame, so a size mismatch reads past neither.
        for (std::size_t i = 0; i < names.size() && i < frame.size(); ++i) {
            json rgb = frame[i];
            if (online) state_.service.cab->set(names[i], rgb);
            // The colour is moved here, so the client must have been given it first.
            frame_override[names[i]] = std::move(rgb);
        }
        // One show after all the colours sends them as a single frame. Offline, the virtual deck
        // still gets its copy.
        if (online) state_.service.cab->show();
        if (hooks_.sync_vyra_emulator) hooks_.sync_vyra_emulator(frame_override);
        return true;
    } catch (const std::exception& e) {
        console_ << "DEBUG: Effect tick failed: " << e.what() << std::endl;
        return false;
    }
}

// ---------------------------------------------------------------- shared list

std::vector<SharedEffectEntry> EffectsBridge::_get_shared_effect_catalog() const {
    // The app:: prefix selects the free function; the bare name would find this member.
    return app::_get_shared_effect_catalog(&state_.effects.preset_map, with_registry);
}

std::vector<std::string> EffectsBridge::_get_shared_effect_options() const {
    return app::_get_shared_effect_options(&state_.effects.preset_map, with_registry);
}

std::optional<SharedEffectEntry> EffectsBridge::_resolve_shared_effect_entry(const std::string& name) const {
    return app::_resolve_shared_effect_entry(&state_.effects.preset_map, name, with_registry);
}

bool EffectsBridge::take_preset(const std::string& preset_id) {
    // An empty id is refused here, before the lookup that would replace an unknown id with the
    // default preset.
    if (preset_id.empty() || !_apply_effects_preset(preset_id)) return false;
    EffectsRuntime& fx = state_.effects;
    fx.enabled = true;
    // Saves the id stored by the call above, which after a fallback differs from the argument.
    state_.settings.save(json{{"effects_enabled", true}, {"effects_preset_id", fx.preset_id}});
    end_chain();
    state_.modes.animating = false;
    state_.modes.attract_active = false;
    // A game selection may have left the virtual deck's static preview
    // locked; the preset's frames must reach the LEDs from the next loop on.
    state_.modes.vyra_static_preview_lock = false;
    // Draws the first frame at once instead of waiting for the next LED loop; the preview state
    // has to be cleared before it.
    _tick_effects_engine();
    return true;
}

void EffectsBridge::_apply_shared_effect(const std::string& name, bool select_vyra_tab) {
    const auto entry = _resolve_shared_effect_entry(name);
    if (!entry) return;
    if (entry->is_effect()) {
        // The tab comes forward only when the preset was really applied.
        if (take_preset(entry->preset_id) && select_vyra_tab) _select_vyra_tab();
        return;
    }
    const std::string anim = to_upper(entry->animation);
    if (event_preview(anim) && hooks_.has_virtual_deck && hooks_.has_virtual_deck() && hooks_.trigger_event)
        guarded("virtual deck event", [&] { hooks_.trigger_event(to_lower(anim), /*deck_only=*/true); });
    // The event itself is shown above; the preview gets its mapped animation.
    const std::string shown = anim.empty() ? trim(name) : anim;
    // Mapping here keeps the deck event from firing twice: preview_animation would trigger it
    // again for "LAUNCH", but not for "RAINBOW".
    const auto mapped = event_preview(shown);
    _preview_effect_on_control_deck(mapped ? *mapped : shown);
    if (select_vyra_tab) _select_vyra_tab();
}

void EffectsBridge::_preview_effect_on_control_deck(const std::string& name) {
    const std::string key = to_upper(trim(name));
    if (key.empty()) return;
    const auto mapped = event_preview(key);
    preview_animation(mapped ? *mapped : key);
}

void EffectsBridge::_vexilon_apply_selected_effect(const std::string& combo_text) {
    const std::string name = trim(combo_text);
    if (name.empty()) return;
    _apply_shared_effect(name, true);
}

// ---------------------------------------------------------------- previews

void EffectsBridge::end_chain() {
    ticker_->stop();
    state_.effects.fx_active = nullptr;
}

void EffectsBridge::arm(int interval_ms, void (EffectsBridge::*tick)()) {
    // Turns the repeating ticker into a one-shot: it is stopped before the tick runs, and a tick
    // that returns without arming again ends its chain.
    ticker_->start(interval_ms, [this, tick] {
        guarded("animation preview tick", [&] {
            ticker_->stop();
            (this->*tick)();
        });
    });
}

void EffectsBridge::send_frame(const json& frame_override) {
    if (connected() && state_.service.cab) state_.service.cab->show();
    if (hooks_.sync_vyra_emulator) hooks_.sync_vyra_emulator(frame_override);
}

// Resolves a name and starts whatever it stands for. A preset ends here through take_preset; other
// names become an upper-case key, and the special keys are sorted out before the plain
// frame-by-frame previews.
void EffectsBridge::preview_animation(const std::string& anim) {
    const auto entry = _resolve_shared_effect_entry(anim);
    if (entry && entry->is_effect()) {
        take_preset(entry->preset_id);
        return;
    }
    // An entry of the shared list wins, then the registry; the name as typed is used only when the
    // registry is not linked. A name the registry does not know leaves the key empty.
    std::string key;
    if (entry) key = to_upper(trim(entry->animation));
    else if (with_registry) key = resolve_animation(anim).value_or(std::string());
    else key = to_upper(trim(anim));
    if (key.empty()) {
        if (hooks_.info_box) guarded("preview box", [&] { hooks_.info_box("Preview", "Unknown animation/effect: " + anim); });
        return;
    }
    // Handled before the connection test, so the hook is called offline too.
    if (key == "ALL_OFF") {
        end_chain();
        if (hooks_.all_off) hooks_.all_off();
        return;
    }
    // The virtual deck shows the event even without a service, because the connection is tested
    // afterwards.
    if (const auto mapped = event_preview(key)) {
        if (hooks_.has_virtual_deck && hooks_.has_virtual_deck() && hooks_.trigger_event)
            guarded("virtual deck event", [&] { hooks_.trigger_event(to_lower(key), /*deck_only=*/true); });
        key = *mapped;
    }
    if (!connected()) return;
    if (key == "DEMOMODE") {
        _start_demo_mode_preview(10.0);
        return;
    }
    if (key == "BAZERK") {
        _start_bazerk_preview(5.0);
        return;
    }
    // Keys only the service draws take no chain: the LED loop keeps the deck.
    if (!has_desktop_frame(key)) return;
    ticker_->stop();
    // The flag and the name must both be set before the first _run_fx_preview call, which returns
    // at once without them.
    state_.modes.animating = true;
    state_.modes.attract_active = false;
    state_.effects.fx_active = key;
    _fx_offset = 0;
    _run_fx_preview();
}

void EffectsBridge::stop_animation() {
    end_chain();
    state_.modes.animating = false;
    // Runs after the flag is cleared, so the settings are put back when the preview no longer owns
    // the LEDs.
    if (hooks_.apply_settings_to_hardware) hooks_.apply_settings_to_hardware();
}

void EffectsBridge::_select_vyra_tab() {
    if (hooks_.select_vyra_tab) guarded("select EMULATOR tab", [&] { hooks_.select_vyra_tab(); });
}

void EffectsBridge::_run_fx_preview() {
    const std::string key = fx_active();
    // A tick that finds the flag cleared or the name gone returns without arming, so other code
    // can end the chain through the state alone.
    if (!state_.modes.animating || key.empty()) return;
    if (!connected() || !state_.service.cab) {
        // The service went away: the LED loop takes the deck back.
        state_.modes.animating = false;
        state_.effects.fx_active = nullptr;
        return;
    }
    adapter::Arcade& cab = *state_.service.cab;
    const double t = wall_();
    const std::vector<std::string> keys = animation_keys();
    json frame = json::object();
    // Paints the whole deck with one call, but lists the colour per LED name for the virtual deck.
    const auto all = [&](const json& rgb) {
        cab.set_all(rgb);
        for (const auto& k : keys) frame[k] = rgb;
    };
    if (key == "RAINBOW") {
        int& offset = _fx_offset;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Neighbouring LEDs sit 20 steps apart: at offset 10, LED 3 gets 70 and LED 13 gets
            // 270 % 255 = 15. The wide product keeps the sum from overflowing before the
            // remainder.
            const json rgb = wheel(static_cast<int>((20 * static_cast<long long>(i) + offset) % 255));
            cab.set(keys[i], rgb);
            frame[keys[i]] = rgb;
        }
        // Five steps per 150 ms frame bring the offset round after 51 frames, about 7.7 seconds.
        offset = (offset + 5) % 255;
    } else if (key == "PULSE_RED" || key == "PULSE_BLUE" || key == "PULSE_GREEN") {
        // The sine is moved to 0..2 and scaled to 0..255; one pulse takes about 3.1 seconds, and t
        // = 0 gives 127.
        const int p = static_cast<int>((std::sin(2.0 * t) + 1.0) * 127.5);
        all(key == "PULSE_RED" ? triple(p, 0, 0) : key == "PULSE_BLUE" ? triple(0, 0, p) : triple(0, p, 0));
    } else if (key == "HYPER_STROBE") {
        // The phase changes each 100 ms but is sampled each 150 ms, so the flashes are uneven: t =
        // 0.02, 0.17, 0.32 and 0.47 give white, black, black, white.
        const bool on = static_cast<long long>(std::floor(10.0 * t)) % 2 == 0;
        all(on ? triple(255, 255, 255) : triple(0, 0, 0));
    } else if (key == "TEASE" || key == "TEASE_INDEPENDENT") {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const json rgb = tease_colour(t, i, key == "TEASE_INDEPENDENT");
            cab.set(keys[i], rgb);
            frame[keys[i]] = rgb;
        }
    }
    // Without LED names nothing is sent, but the chain stays armed; names are read again at each
    // tick, so later ones are picked up.
    if (!frame.empty()) send_frame(frame);
    arm(150, &EffectsBridge::_run_fx_preview);
}

void EffectsBridge::_start_demo_mode_preview(double seconds) {
    ticker_->stop();
    state_.modes.animating = true;
    state_.modes.attract_active = false;
    state_.effects.fx_active = "DEMOMODE";
    // Start time and duration must be in place before the first tick, which measures its elapsed
    // time from them.
    _demo_start_ts = wall_();
    _demo_duration = seconds;
    _run_demo_mode_preview();
}

void EffectsBridge::_run_demo_mode_preview() {
    if (!state_.modes.animating || fx_active() != "DEMOMODE") return;
    // Elapsed time drives both the colours and the end, so a late tick skips ahead instead of
    // stretching the show.
    const double e = wall_() - _demo_start_ts;
    if (e >= _demo_duration) {
        stop_animation();
        return;
    }
    const std::vector<std::string> keys = animation_keys();
    json frame = json::object();
    // Draws at most the first 17 LEDs, in three groups. LED 3 gets speed 2.2 and offset 1.35, LED
    // 14 gets 1.4 and 1.7, and LED 16 keeps 1.0 and 0.
    for (std::size_t i = 0; i < keys.size() && i < 17; ++i) {
        double speed = 1.0, offset = 0.0;
        if (i < 12) {
            speed = 2.2;
            offset = 0.45 * static_cast<double>(i);
        } else if (i < 16) {
            speed = 1.4;
            offset = 1.0 + 0.35 * static_cast<double>(i - 12);
        }
        const json rgb = led::_slot_cycle_color_rgb(state_.deck.led_state, keys[i], e, speed, offset);
        if (state_.service.cab) state_.service.cab->set(keys[i], rgb);
        frame[keys[i]] = rgb;
    }
    // A lost connection does not end this chain, unlike _run_fx_preview: the virtual deck goes on
    // getting frames until the time is up.
    send_frame(frame);
    arm(30, &EffectsBridge::_run_demo_mode_preview);
}

void EffectsBridge::_start_bazerk_preview(double seconds) {
    ticker_->stop();
    state_.modes.animating = true;
    state_.modes.attract_active = false;
    state_.effects.fx_active = "BAZERK";
    _bazerk_start_ts = wall_();
    _bazerk_duration = seconds;
    // Makes each run open with a red frame.
    _bazerk_on = true;
    _run_bazerk_preview();
}

void EffectsBridge::_run_bazerk_preview() {
    if (!state_.modes.animating || fx_active() != "BAZERK") return;
    // The time-out goes through stop_animation, which also puts the hardware settings back.
    if (wall_() - _bazerk_start_ts >= _bazerk_duration) {
        stop_animation();
        return;
    }
    const json rgb = _bazerk_on ? triple(255, 0, 0) : triple(255, 255, 255);
    json frame = json::object();
    for (const auto& k : animation_keys()) {
        if (state_.service.cab) state_.service.cab->set(k, rgb);
        frame[k] = rgb;
    }
    send_frame(frame);
    // Flipped after the frame is sent, so red and white alternate at each tick, about 80 ms apart.
    _bazerk_on = !_bazerk_on;
    arm(80, &EffectsBridge::_run_bazerk_preview);
}

}  // namespace vx::app

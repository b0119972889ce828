/*
 * Draws one frame of the current mode into a LED driver. draw_frame chooses between game colours,
 * a named animation and black; the helpers only set colours, and the single show() at the end
 * sends them. Animations are computed from the times in FrameInput and keep no state between
 * calls, so the same input gives the same picture.
 */
#include "lumora/frame.hpp"

#include "vx/colour_wheel.hpp"
#include "vx/number_text.hpp"
#include "vx/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace vx::lumora {

namespace {

// A key is either a decimal LED number or a pin name. Names are upper-cased before the comparison,
// so the map's names must be in capitals to match. Up to nine digits always fit an int; whether
// the LED exists is not checked here.
std::optional<int> led_index(const std::string& raw_key, const PinMap& map) {
    const std::string key = trim(raw_key);
    if (key.empty()) return std::nullopt;
    if (all_digits(key)) {
        if (key.size() > 9) return std::nullopt;  // far beyond any board
        return static_cast<int>(*read_whole(key));
    }
    const std::string name = to_upper(key);
    for (const auto& e : map)
        if (e.name == name) return e.index;
    return std::nullopt;
}

// Sets only the LEDs that are listed; the others are not cleared here. Keys that match nothing are
// skipped.
void draw_game(LedDriver& d, const FrameInput& f) {
    static const PinMap empty_map;
    const PinMap& map = f.pin_map ? *f.pin_map : empty_map;
    if (f.leds)
        for (const auto& [key, colour] : *f.leds)
            if (const auto i = led_index(key, map)) d.set(*i, colour);
}

void draw_led_test(LedDriver& d, const FrameInput& f) {
    static const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const double step_len = led_test_step_seconds();
    const long long cycle = 4LL * std::max(1, f.led_count);
    const double elapsed = std::max(0.0, f.elapsed);
    const long long step = static_cast<long long>(elapsed / step_len) % cycle;
    const double fraction = std::fmod(elapsed, step_len) / step_len;
    const double intensity = std::sin(std::numbers::pi * fraction);
    const Rgb& base = colours[step % 4];
    const Rgb c{static_cast<int>(base[0] * intensity), static_cast<int>(base[1] * intensity),
                static_cast<int>(base[2] * intensity)};
    d.set_all({0, 0, 0});
    d.set(static_cast<int>(step / 4), c);
}

// False for a name the service does not draw: the previous frame stays.
bool draw_animation(LedDriver& d, const std::string& name, const FrameInput& f) {
    const int n = f.led_count;
    const double phase = f.phase;
    if (name == "RAINBOW") {
        // Neighbours are 10 wheel positions apart and the remainder keeps the position below 255:
        // LED 16 at phase 20 gives 160 + 100 = 260, which becomes 5.
        for (int i = 0; i < n; ++i) d.set(i, _wheel(static_cast<int>(std::fmod(10.0 * i + 5.0 * phase, 255.0))));
    } else if (name == "PULSE_RED" || name == "PULSE_BLUE" || name == "PULSE_GREEN") {
        // Moves the sine from -1..1 to 0..255; a sine of 0 gives 127.
        const int level = static_cast<int>(255.0 * (std::sin(phase) + 1.0) / 2.0);
        const Rgb c = name == "PULSE_RED" ? Rgb{level, 0, 0} : name == "PULSE_BLUE" ? Rgb{0, 0, level} : Rgb{0, level, 0};
        d.set_all(c);
    } else if (name == "PLASMA") {
        const double t = 0.5 * phase;
        for (int i = 0; i < n; ++i) {
            const double v = std::sin(t + 0.5 * i) + std::sin(2.0 * t + 0.2 * i);
            // Scaling by 127 keeps each channel between 0 and 254.
            d.set(i, {static_cast<int>((std::sin(v) + 1.0) * 127), static_cast<int>((std::cos(v) + 1.0) * 127),
                      static_cast<int>((std::sin(v + 1.0) + 1.0) * 127)});
        }
    } else if (name == "HYPER_STROBE") {
        // Follows the clock, not the phase: the colour flips every 50 ms, however often frames are
        // drawn.
        const long long tick = static_cast<long long>(f.now * 20.0);
        d.set_all(tick % 2 == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
    } else if (name == "LED_TEST") {
        draw_led_test(d, f);
    } else {
        return false;
    }
    return true;
}

}  // namespace

Rgb _wheel(int p) { return wheel(p); }

// Unset or unreadable text gives 0.9 s. The lower limit of 0.25 also keeps the division in
// draw_led_test away from zero.
double led_test_step_seconds() {
    const char* raw = std::getenv("LUMORA_LED_TEST_STEP_SECONDS");
    if (!raw) return 0.9;
    const auto v = read_decimal(raw);
    if (!v) return 0.9;
    return *v < 0.25 ? 0.25 : *v;
}

void draw_frame(LedDriver& d, const FrameInput& f) {
    if (!f.mode.is_string()) return;
    const std::string& mode = f.mode.get_ref<const std::string&>();
    if (mode == "GAME") {
        draw_game(d, f);
    } else if (mode == "ANIMATION") {
        // The result is not used: after an unknown name show() still runs, with the colours set
        // earlier.
        if (f.anim_type) draw_animation(d, *f.anim_type, f);
    } else if (mode == "IDLE") {
        d.set_all({0, 0, 0});
    } else {
        // An unknown mode leaves without show(), so nothing is sent for it.
        return;
    }
    d.show();
}

}  // namespace vx::lumora

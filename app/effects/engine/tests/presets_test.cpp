/*
 * Pins the built-in presets at two levels. The first tests compare names, order and parameters,
 * with each effect turned into one line of text. The frame tests then run a preset through a real
 * engine on the 25-button deck and compare colours at chosen times. Those times and idle values
 * are picked so that a blink, a chase step or an attract threshold falls at a known point, and the
 * expected numbers follow from the parameters in the first part.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/default_effects.hpp"
#include "engine/presets.hpp"
#include "effects_fixture.hpp"

using namespace vx;
using namespace vx::app;
using fxtest::DeckContext;
using fxtest::input_at;

namespace {

// Joins the channels without spaces, so that a colour stays one word in the lines made by
// describe.
std::string rgb(Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// One line per effect: its kind and every parameter, as configured.
std::string describe(const Effect& e) {
    // Tries the known effect classes in turn and prints the parameters of the one that fits. The
    // stream keeps its default format, so flags read 1 or 0 and 0.10 reads 0.1; the expected
    // strings rely on that.
    std::ostringstream s;
    if (auto* g = dynamic_cast<const IdleSoftGlowEffect*>(&e)) {
        const auto& p = g->params();
        s << "glow " << rgb(p.color) << " " << p.min_brightness << " " << p.max_brightness << " " << p.period_ms << " "
          << p.suspend_in_attract << " " << p.attract_timeout_ms;
    } else if (auto* t = dynamic_cast<const TeasePulseCycleEffect*>(&e)) {
        const auto& p = t->params();
        s << "tease " << p.min_hz << " " << p.max_hz << " " << p.sweep_period_ms << " " << p.min_brightness << " "
          << p.max_brightness << " " << p.hue_speed_hz << " " << p.saturation;
    } else if (auto* ti = dynamic_cast<const TeaseIndependentColorCycleEffect*>(&e)) {
        const auto& p = ti->params();
        s << "tease_independent " << p.min_hz << " " << p.max_hz << " " << p.sweep_period_ms << " "
          << p.min_brightness << " " << p.max_brightness << " " << p.hue_speed_hz << " " << p.saturation;
    } else if (auto* ps = dynamic_cast<const PlayerIdentitySplitEffect*>(&e)) {
        s << "split " << ps->params().enabled << " " << ps->params().strength;
    } else if (auto* c = dynamic_cast<const AttractChaseRainbowEffect*>(&e)) {
        const auto& p = c->params();
        s << "chase " << p.idle_timeout_ms << " " << p.step_ms << " " << p.hue_speed_hz;
    } else if (auto* b = dynamic_cast<const InsertCoinBlinkEffect*>(&e)) {
        const auto& p = b->params();
        s << "blink " << p.blink_button << " " << p.cadence_ms << " " << rgb(p.color) << " " << p.brightness << " "
          << p.only_no_credits;
    } else if (auto* r = dynamic_cast<const PressRippleEffect*>(&e)) {
        const auto& p = r->params();
        s << "ripple " << p.peak_brightness << " " << p.ring1_delay_ms << " " << p.ring2_delay_ms << " " << p.decay_ms
          << " " << p.color_mode << " " << rgb(p.player_color_p1) << " " << rgb(p.player_color_p2);
    } else if (auto* x = dynamic_cast<const ComboExplosionEffect*>(&e)) {
        const auto& p = x->params();
        s << "combo " << p.combo_press_count << " " << p.combo_window_ms << " " << p.hold_ms << " " << p.fade_ms << " "
          << p.cooldown_ms << " " << rgb(p.color);
    } else {
        // An effect class not listed above ends up here, so a preset that uses one fails its
        // comparison until a branch is added.
        s << "unknown";
    }
    return s.str();
}

std::vector<std::string> describe_preset(const std::string& id) {
    std::vector<std::string> out;
    // The id must be spelled exactly, as find gives null for an unknown one and the result is used
    // at once.
    for (const auto& e : get_preset_map().find(id)->build_effects()) out.push_back(describe(*e));
    return out;
}

// An engine running one preset on the 25-button deck.
struct PresetRun {
    explicit PresetRun(const std::string& id) : engine(deck.context, Mixer(25)) {
        // The engine takes over the effects in the order in which the preset lists them.
        for (auto& e : get_preset_map().find(id)->build_effects()) engine.add_effect(std::move(e));
    }
    // The frame as the application ticks it: attract counts from 45 s idle.
    std::vector<Rgb> at(double now, double idle = 0, std::set<std::string> pressed = {}) {
        // Idle time reaches the engine in two ways: as idle_ms in the input, which effects compare
        // with their own timeouts, and as the attract flag. At 40000 ms idle the flag is still
        // false, though an effect with a 30000 ms timeout has already started.
        InputState in = input_at(now, idle, std::move(pressed));
        return engine.tick(in, now, idle >= 45000);
    }
    // Advances the engine by one tick like at() does, so calls for several buttons at the same
    // time tick it repeatedly.
    Rgb button(double now, double idle, const char* name) { return at(now, idle)[deck.pos(name)]; }

    // The deck has to be declared before the engine, whose constructor is given deck.context.
    DeckContext deck;
    EffectEngine engine;
};

}  // namespace

TEST(Presets, NamesAndDescriptionsInOrder) {
    const std::vector<std::array<std::string, 3>> want{
        {"showroom_default", "Showroom Default",
         "Idle glow, attract chase rainbow, ripple press response, combo flash, and start-button blink."},
        {"classic_static", "Classic Static", "Role-color style static baseline without animated overlays."},
        {"neon_minimal", "Neon Minimal", "Subtle idle glow with responsive press ripple only."},
        {"party_mode", "Party Mode", "Faster attract/ripple/combo behavior, ready for music-reactive expansion."},
        {"tease", "Tease",
         "Staggered per-button pulse color cycle with speed sweep between 2.0 and 0.5 pulses per second."},
        {"tease_independent", "Tease Independent",
         "Independent per-button pulse and hue cycles with individual timing offsets and sweep phases."},
    };
    // Stops the test on a mismatch, because the loop below indexes want and PRESETS by the same
    // counter.
    ASSERT_EQ(PRESETS.size(), want.size());
    const PresetMap map = get_preset_map();
    ASSERT_EQ(map.size(), want.size());
    std::size_t i = 0;
    for (const auto& preset : map) {
        EXPECT_EQ(preset.preset_id, want[i][0]);
        EXPECT_EQ(preset.name, want[i][1]);
        EXPECT_EQ(preset.description, want[i][2]);
        EXPECT_EQ(PRESETS[i].preset_id, want[i][0]);
        ++i;
    }
    EXPECT_TRUE(map.contains(DEFAULT_PRESET_ID));
    // Lookup is case-sensitive.
    EXPECT_EQ(map.find("Showroom_Default"), nullptr);
}

TEST(Presets, EffectsAndTheirParameters) {
    // The strings follow the field order in describe. "glow 190,215,255 0.1 0.18 4500 1 45000" is
    // the colour, lowest and highest brightness, a period of 4500 ms, the flag for going dark in
    // attract, and its timeout.
    const std::map<std::string, std::vector<std::string>> want{
        {"showroom_default",
         {"glow 190,215,255 0.1 0.18 4500 1 45000", "split 1 0.16", "blink P1_START 600 255,220,40 1 1",
          "ripple 1 60 120 210 role 255,160,30 0,180,255", "combo 5 1000 100 450 1100 255,255,255",
          "chase 45000 700 0.06"}},
        {"classic_static", {"glow 240,240,240 0.14 0.14 20000 1 45000"}},
        {"neon_minimal", {"glow 170,220,255 0.11 0.17 5000 1 45000", "ripple 0.95 50 95 180 player 255,160,30 0,180,255"}},
        {"party_mode",
         {"glow 190,220,255 0.1 0.16 3600 1 45000", "ripple 1 45 90 190 role 255,160,30 0,180,255",
          "combo 4 900 110 420 900 255,255,255", "chase 30000 580 0.1"}},
        {"tease", {"tease 0.5 2 16000 0.08 1 0.03 1"}},
        {"tease_independent", {"tease_independent 0.5 2 16000 0.08 1 0.03 1"}},
    };
    for (const auto& [id, effects] : want) EXPECT_EQ(describe_preset(id), effects) << id;
}

TEST(Presets, EachBuildIsFreshAndIndependent) {
    PresetRun first("showroom_default"), second("showroom_default");
    // Five buttons pressed in one tick reach the combo count of 5 for this preset. P1_C is not
    // among them, so its white can only come from the flash.
    const std::set<std::string> five{"P1_A", "P1_B", "P1_X", "P1_Y", "P2_A"};
    EXPECT_EQ(first.at(0, 0, five)[first.deck.pos("P1_C")], (Rgb{255, 255, 255}));  // combo flash
    // The second engine saw no press; a white button here would mean that the two builds share
    // combo state.
    EXPECT_EQ(second.at(0, 0, {})[second.deck.pos("P1_C")], (Rgb{26, 30, 35}));  // glow only
    const auto a = get_preset_map().find("party_mode")->build_effects();
    const auto b = get_preset_map().find("party_mode")->build_effects();
    // Asks for two builds of one preset and compares addresses, so handing out a cached effect
    // would fail.
    EXPECT_NE(a.front().get(), b.front().get());
}

TEST(PresetFrames, ShowroomDefault) {
    PresetRun run("showroom_default");
    // Start: glow (26, 30, 35) under the player tints, the start button blinking.
    EXPECT_EQ(run.button(0, 0, "P1_A"), (Rgb{40, 30, 35}));
    // At time 0 the glow is halfway between 0.1 and 0.18, and 190 * 0.14 = 26.6 is cut to 26. The
    // tint shows where it is the brighter channel: blue rises from 35 to 255 * 0.16 = 40.8, cut to
    // 40.
    EXPECT_EQ(run.button(0, 0, "P2_A"), (Rgb{26, 30, 40}));
    EXPECT_EQ(run.button(0, 0, "P1_C"), (Rgb{26, 30, 35}));
    // The blink colour 255, 220, 40 is laid over 40, 30, 35 as a screen, not a plain sum: green is
    // 255 - 35 * 225 / 255 = 224.1 and blue is 255 - 215 * 220 / 255 = 69.5.
    EXPECT_EQ(run.button(0, 0, "P1_START"), (Rgb{255, 224, 69}));
    // 45 s idle: the glow is out, the chase (group 0 fully lit) joins the tints.
    EXPECT_EQ(run.button(46200, 45000, "P1_A"), (Rgb{175, 19, 255}));
    // 46200 ms is 77 blink spans of 600 ms, an odd number, hence dark. It is also 66 chase steps
    // of 700 ms, a multiple of the six groups, which brings the chase back to group 0. Only the
    // tint is left on this button.
    EXPECT_EQ(run.button(46200, 45000, "P1_START"), (Rgb{40, 19, 6}));  // blink in its dark half
    EXPECT_EQ(run.button(46200, 45000, "P2_A"), (Rgb{0, 28, 40}));
    // P1_C belongs to no layout group and has no tint, so it goes black once the glow is out.
    EXPECT_EQ(run.button(46200, 45000, "P1_C"), (Rgb{}));
}

TEST(PresetFrames, ClassicStaticAndNeonMinimal) {
    PresetRun classic("classic_static");
    // Lowest and highest brightness are both 0.14, so the glow stands still at 240 * 0.14 = 33.6,
    // cut to 33.
    EXPECT_EQ(classic.at(0), std::vector<Rgb>(25, Rgb{33, 33, 33}));
    EXPECT_EQ(classic.at(9000, 0, {"P1_A", "P1_B", "P1_X", "P1_Y", "P1_START"}),
              std::vector<Rgb>(25, Rgb{33, 33, 33}));
    // Even the steady glow goes out once the idle time reaches its 45000 ms timeout.
    EXPECT_EQ(classic.at(46200, 45000), std::vector<Rgb>(25, Rgb{}));

    PresetRun neon("neon_minimal");
    EXPECT_EQ(neon.at(0), std::vector<Rgb>(25, Rgb{23, 30, 35}));
    EXPECT_EQ(neon.at(46200, 45000), std::vector<Rgb>(25, Rgb{}));
    // The glow is out at this idle time, which leaves the ripple alone in the frame.
    auto f = neon.at(46300, 45000, {"P1_A"});
    EXPECT_EQ(f[neon.deck.pos("P1_A")], (Rgb{242, 152, 28}));  // player 1 colour at 0.95
    // P1_B is a neighbour of P1_A, but the first ring starts 50 ms after the press and this is the
    // frame of the press itself.
    EXPECT_EQ(f[neon.deck.pos("P1_B")], Rgb{});
}

TEST(PresetFrames, PartyModeChaseWaitsForTheApplicationsAttractThreshold) {
    PresetRun run("party_mode");
    // 0.13 is the middle of 0.1 and 0.16: 190 * 0.13 = 24.7 is cut to 24.
    EXPECT_EQ(run.at(0), std::vector<Rgb>(25, Rgb{24, 28, 33}));
    // From 30 s idle the chase runs, but the attract layer is not composed yet.
    EXPECT_EQ(run.at(40000, 40000), std::vector<Rgb>(25, Rgb{28, 32, 38}));
    // 46200 / 580 is 79.655 steps. 79 leaves 1 when divided by six, so group 1, the shoulders, is
    // fading out at 0.345 (255 * 0.345 = 87) while group 2, the system buttons, fades in at 0.655
    // (167). P1_A in group 0 is dark.
    const auto f = run.at(46200, 45000);
    EXPECT_EQ(f[run.deck.pos("P1_L1")], (Rgb{63, 0, 87}));
    EXPECT_EQ(f[run.deck.pos("P1_START")], (Rgb{167, 0, 46}));
    EXPECT_EQ(f[run.deck.pos("MENU")], (Rgb{167, 0, 46}));
    EXPECT_EQ(f[run.deck.pos("P1_A")], Rgb{});
}

TEST(PresetFrames, TeaseAndTeaseIndependent) {
    // Both presets open with the same colours on the first five buttons of the deck. They drift
    // apart with time, so the frame at 45 s is what tells them apart.
    const std::vector<Rgb> start{{137, 0, 0}, {0, 58, 16}, {147, 0, 254}, {44, 39, 0}, {0, 131, 158}};
    struct Case {
        const char* id;
        std::vector<Rgb> at45;
    };
    for (const Case& c : {Case{"tease", {{0, 29, 2}, {72, 0, 187}, {172, 118, 0}, {0, 36, 35}, {252, 0, 183}}},
                          Case{"tease_independent", {{29, 2, 0}, {7, 0, 21}, {0, 251, 155}, {25, 22, 0}, {0, 28, 238}}}}) {
        PresetRun run(c.id);
        auto f = run.at(0);
        EXPECT_EQ(std::vector<Rgb>(f.begin(), f.begin() + 5), start) << c.id;
        // Idle time does not dim them.
        f = run.at(45000, 45000);
        EXPECT_EQ(std::vector<Rgb>(f.begin(), f.begin() + 5), c.at45) << c.id;
    }
}

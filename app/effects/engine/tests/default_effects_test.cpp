/*
 * Pins down the colour helpers and the built-in effects with exact colours and times. Each effect
 * test builds a DeckContext, initializes the effect with it and then feeds inputs made by
 * input_at(), whose arguments are the current time, the idle time and the pressed buttons. Most
 * expected colours are worked out from the default parameters, so changing a default or the
 * truncation to whole numbers breaks them. Effects keep state between frames, so the order of the
 * calls inside a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/default_effects.hpp"
#include "effects_fixture.hpp"

using namespace vx;
using namespace vx::app;
using vx::app::fxtest::DeckContext;
using vx::app::fxtest::input_at;

namespace {

const Rgb BLACK{};

// Runs one update and returns a copy of the frame (empty when nothing came).
std::vector<Rgb> frame(Effect& e, const InputState& in, double delta = 0.0) {
    // The contribution refers to the effect's own colour list, which the next update overwrites;
    // the copy lets a test hold on to a frame. An empty result means no contribution, which
    // differs from a frame of black buttons.
    auto c = e.update(delta, in);
    if (!c) return {};
    return {c->colors.begin(), c->colors.end()};
}

}  // namespace

TEST(ColorFunctions, HsvToRgbWrapsHueAndTruncates) {
    struct Case {
        double h, s, v;
        Rgb want;
    };
    // Hues 1.25 and -0.75 both wrap to 0.25, where green is full and red stands at half: 127.5 is
    // cut to 127. Saturation and value are clamped, so 2.0 with -1.0 gives black and a saturation
    // of -1.0 gives white.
    for (const Case& c : {Case{0, 1, 1, {255, 0, 0}}, Case{0.5, 1, 1, {0, 255, 255}}, Case{0.25, 1, 1, {127, 255, 0}},
                          Case{1.25, 1, 1, {127, 255, 0}}, Case{-0.75, 1, 1, {127, 255, 0}},
                          Case{0.1, 0.5, 0.5, {127, 102, 63}}, Case{0.3, 2.0, -1.0, {0, 0, 0}},
                          Case{0.7, -1.0, 1.0, {255, 255, 255}}, Case{5.0 / 6.0, 1, 1, {255, 0, 255}}}) {
        EXPECT_EQ(_hsv_to_rgb(c.h, c.s, c.v), c.want) << c.h << " " << c.s << " " << c.v;
    }
}

TEST(ColorFunctions, ScaleClampAndRoleColours) {
    // 255 * 0.5 = 127.5 becomes 127 and 1 * 0.5 becomes 0. The factor is held to 0 to 1, so 3.0
    // changes nothing and -1.0 gives black.
    EXPECT_EQ(_scale_color({255, 128, 1}, 0.5), (Rgb{127, 64, 0}));
    EXPECT_EQ(_scale_color({10, 20, 30}, 3.0), (Rgb{10, 20, 30}));
    EXPECT_EQ(_scale_color({10, 20, 30}, -1.0), BLACK);
    EXPECT_EQ(_clamp01(0.25), 0.25);

    const std::vector<std::pair<std::string, Rgb>> roles{
        {"P1_A", {255, 128, 0}},       {"p2_b", {255, 210, 0}},      {"P1_C", {255, 0, 170}},
        {"SPINNER_X", {0, 230, 120}},  {"P2_Y", {0, 220, 255}},      {"P1_Z", {40, 130, 255}},
        {"P1_START", {255, 255, 255}}, {"REWIND_ALT", {180, 0, 255}}, {"menu", {0, 170, 255}},
        {"START_A", {255, 128, 0}},  // the suffix rows come first
        {"P1_R1", {200, 200, 200}},    {"TRACKBALL", {200, 200, 200}}, {"ADMIN1", {200, 200, 200}},
        {"", {200, 200, 200}}};
    // The lower-case p2_b and menu rows show that case does not matter. Names that match no role,
    // the empty one included, fall back to grey.
    for (const auto& [name, want] : roles) EXPECT_EQ(_role_color(name), want) << name;
}

TEST(ColorFunctions, FloorModuloFollowsTheDivisor) {
    // The result takes the sign of the divisor, where std::fmod(-1, 6) would give -1. The effects
    // need this to keep a negative time inside their cycles.
    EXPECT_DOUBLE_EQ(floor_mod(-1.0, 6.0), 5.0);
    EXPECT_DOUBLE_EQ(floor_mod(13.5, 6.0), 1.5);
    EXPECT_DOUBLE_EQ(frac(-0.25), 0.75);
}

// Every built-in effect: nothing before initialize, then its layer and priority.
TEST(BuiltInEffects, LayerPriorityAndNothingBeforeInitialize) {
    DeckContext deck;
    struct Case {
        std::unique_ptr<FrameEffect> effect;
        LayerName layer;
        int priority;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<IdleSoftGlowEffect>(), LAYER_BASE, 10});
    cases.push_back({std::make_unique<TeasePulseCycleEffect>(), LAYER_BASE, 15});
    cases.push_back({std::make_unique<TeaseIndependentColorCycleEffect>(), LAYER_BASE, 15});
    cases.push_back({std::make_unique<PlayerIdentitySplitEffect>(PlayerIdentitySplitParams{.enabled = true}), LAYER_BASE, 20});
    cases.push_back({std::make_unique<AttractChaseRainbowEffect>(), LAYER_ATTRACT, 40});
    cases.push_back({std::make_unique<InsertCoinBlinkEffect>(), LAYER_OVERLAY, 70});
    cases.push_back({std::make_unique<PressRippleEffect>(), LAYER_OVERLAY, 80});
    cases.push_back({std::make_unique<ComboExplosionEffect>(), LAYER_OVERLAY, 90});
    for (auto& c : cases) {
        // An effect has no per-button storage until initialize() has seen the deck, so an earlier
        // update must give no contribution.
        EXPECT_FALSE(c.effect->update(0, input_at(0)).has_value());
        c.effect->initialize(deck.context);
        auto contribution = c.effect->update(0, input_at(0));
        ASSERT_TRUE(contribution.has_value()) << c.priority;
        EXPECT_EQ(contribution->layer, c.layer) << c.priority;
        EXPECT_EQ(c.effect->priority(), c.priority);
        EXPECT_TRUE(c.effect->is_active());
        // No separate brightness list is passed on, because these effects scale their colours
        // themselves.
        EXPECT_FALSE(contribution->brightness.has_value());
        EXPECT_EQ(contribution->colors.size(), 25u);
        EXPECT_EQ(contribution->colors.data(), c.effect->colors().data());  // its own list, not a copy
    }
}

TEST(BuiltInEffects, ConstructorsApplyTheirBounds) {
    const IdleSoftGlowEffect glow({.min_brightness = -1, .max_brightness = 2, .period_ms = 100, .attract_timeout_ms = -5});
    EXPECT_EQ(glow.params().period_ms, 250);
    EXPECT_EQ(glow.params().attract_timeout_ms, 0);
    // Unlike the tease effects, the glow keeps out-of-range brightness bounds as given.
    EXPECT_EQ(glow.params().min_brightness, -1);  // left for _scale_color to clamp
    EXPECT_EQ(glow.params().max_brightness, 2);

    const TeasePulseCycleEffect tease({.min_hz = 0.01, .max_hz = 0.02, .sweep_period_ms = 10, .min_brightness = -1,
                                       .max_brightness = 2, .hue_speed_hz = 0, .saturation = 3});
    const TeaseParams& t = tease.params();
    EXPECT_EQ(t.min_hz, 0.05);
    // Both rates were below the floor: min_hz rises to 0.05 first and then lifts max_hz from 0.02
    // to the same value.
    EXPECT_EQ(t.max_hz, 0.05);
    EXPECT_EQ(t.sweep_period_ms, 1000);
    EXPECT_EQ(t.min_brightness, 0);
    EXPECT_EQ(t.max_brightness, 1);
    EXPECT_EQ(t.hue_speed_hz, 0.001);
    EXPECT_EQ(t.saturation, 1);
    // An inverted pair is settled by raising max_hz to min_hz, not by swapping the two.
    EXPECT_EQ(TeaseIndependentColorCycleEffect({.min_hz = 3, .max_hz = 1}).params().max_hz, 3);

    EXPECT_EQ(PlayerIdentitySplitEffect({.strength = 2}).params().strength, 1);
    const AttractChaseRainbowEffect chase({.idle_timeout_ms = -1, .step_ms = 10, .hue_speed_hz = 0});
    EXPECT_EQ(chase.params().idle_timeout_ms, 0);
    EXPECT_EQ(chase.params().step_ms, 50);
    EXPECT_EQ(chase.params().hue_speed_hz, 0.001);
    const InsertCoinBlinkEffect blink({.cadence_ms = 50, .brightness = 2});
    EXPECT_EQ(blink.params().cadence_ms, 120);
    EXPECT_EQ(blink.params().brightness, 1);
    const PressRippleEffect ripple({.peak_brightness = 2, .ring1_delay_ms = -10, .decay_ms = 5});
    EXPECT_EQ(ripple.params().peak_brightness, 1);
    // Only the decay and the peak brightness of a ripple are bounded; a negative delay goes
    // through unchanged.
    EXPECT_EQ(ripple.params().ring1_delay_ms, -10);
    EXPECT_EQ(ripple.params().decay_ms, 30);
    const ComboExplosionEffect combo({.combo_press_count = 1, .combo_window_ms = 10, .hold_ms = 1, .fade_ms = 1,
                                      .cooldown_ms = -1});
    // A combo needs at least two presses, so a threshold of 1 is raised and a single press cannot
    // set it off.
    EXPECT_EQ(combo.params().combo_press_count, 2);
    EXPECT_EQ(combo.params().combo_window_ms, 50);
    EXPECT_EQ(combo.params().hold_ms, 10);
    EXPECT_EQ(combo.params().fade_ms, 50);
    EXPECT_EQ(combo.params().cooldown_ms, 0);
}

TEST(IdleSoftGlow, BreathesBetweenItsBoundsAndGoesDarkAtTheAttractTimeout) {
    DeckContext deck;
    IdleSoftGlowEffect glow;
    glow.initialize(deck.context);
    // sin = -1 at three quarters of the period, +1 at one quarter.
    EXPECT_EQ(frame(glow, input_at(3375))[7], (Rgb{19, 21, 25}));
    EXPECT_EQ(frame(glow, input_at(1125))[0], (Rgb{34, 38, 45}));
    // 5625 is one full period of 4500 ms after 1125, so the same brightness returns.
    EXPECT_EQ(frame(glow, input_at(1125 + 4500))[24], (Rgb{34, 38, 45}));
    // The timeout of 45000 ms is inclusive: at 44999.9 idle the glow still shows, and at 45000 the
    // frame is black. It is a black frame and not an absent one, so frame() returns 25 colours.
    EXPECT_EQ(frame(glow, input_at(3375, 44999.9))[0], (Rgb{19, 21, 25}));
    EXPECT_EQ(frame(glow, input_at(3375, 45000)), std::vector<Rgb>(25, BLACK));

    IdleSoftGlowEffect awake({.suspend_in_attract = false});
    awake.initialize(deck.context);
    // With suspend_in_attract off, an idle time of twice the timeout leaves the glow as it was.
    EXPECT_EQ(frame(awake, input_at(3375, 90000))[0], (Rgb{19, 21, 25}));
}

TEST(PlayerIdentitySplit, TintsByPlayerGroupWithPlayerOneWinning) {
    DeckContext deck;
    PlayerIdentitySplitEffect split({.enabled = true, .strength = 0.16});
    split.initialize(deck.context);
    const auto f = frame(split, input_at(0));
    const Rgb p1{40, 19, 6}, p2{0, 28, 40};
    // MENU belongs to the system groups of both players, so it shows that player 1's tint wins
    // when a button is in two groups.
    for (const char* n : {"P1_A", "P1_R2", "P1_START", "MENU", "REWIND"}) EXPECT_EQ(f[deck.pos(n)], p1) << n;
    for (const char* n : {"P2_Y", "P2_L1", "P2_START", "TRACKBALL"}) EXPECT_EQ(f[deck.pos(n)], p2) << n;
    for (const char* n : {"P1_C", "P1_Z", "P2_C", "P2_Z"}) EXPECT_EQ(f[deck.pos(n)], BLACK) << n;

    PlayerIdentitySplitEffect off;
    off.initialize(deck.context);
    // A disabled split, which is the default, gives no contribution even after initialize(). An
    // enabled one on a deck without groups gives a black frame instead.
    EXPECT_FALSE(off.update(0, input_at(0)).has_value());

    DeckContext bare(fxtest::deck25(), /*with_layout=*/false);
    PlayerIdentitySplitEffect nogroups({.enabled = true});
    nogroups.initialize(bare.context);
    EXPECT_EQ(frame(nogroups, input_at(0)), std::vector<Rgb>(25, BLACK));
}

TEST(TeasePulseCycle, KnownFramesAndAnAccumulatedPhase) {
    DeckContext deck({"B0", "B1", "B2", "B3", "B4"});
    TeasePulseCycleEffect tease;
    tease.initialize(deck.context);
    // At time 0 the phase is just each button's offset. Button 0 has offset 0 in both hue and
    // pulse, so it is pure red at the middle of the brightness range.
    EXPECT_EQ(frame(tease, input_at(0)),
              (std::vector<Rgb>{{137, 0, 0}, {0, 58, 16}, {147, 0, 254}, {44, 39, 0}, {0, 131, 158}}));
    // 45 s later in one step: the rate at 45 s (1.0625 Hz) times the whole delta.
    EXPECT_EQ(frame(tease, input_at(45000), 45000),
              (std::vector<Rgb>{{0, 29, 2}, {72, 0, 187}, {172, 118, 0}, {0, 36, 35}, {252, 0, 183}}));
    // 45000 ms lies 13000 ms into a sweep of 16000 ms. The triangle gives 0.375 there, and 0.5 +
    // 1.5 * 0.375 = 1.0625 Hz.
    EXPECT_NEAR(tease.phase(), 2 * std::numbers::pi * 1.0625 * 45, 1e-9);
    // In the middle of the sweep the rate is max_hz; a negative delta adds nothing.
    const double before = tease.phase();
    // One second at 2 Hz adds two whole turns. The time stays at 8000 for the next call too, so
    // the delta alone decides how far the phase moves.
    frame(tease, input_at(8000), 1000);
    EXPECT_NEAR(tease.phase() - before, 2 * std::numbers::pi * 2.0, 1e-9);
    frame(tease, input_at(8000), -500);
    EXPECT_NEAR(tease.phase() - before, 2 * std::numbers::pi * 2.0, 1e-9);

    DeckContext empty(std::vector<std::string>{});
    TeasePulseCycleEffect none;
    none.initialize(empty.context);
    auto c = none.update(0, input_at(0));
    // A deck without buttons still gets a contribution, with no colours in it, so the caller can
    // tell it from an effect that was not initialized.
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(c->colors.empty());
}

TEST(TeaseIndependentColorCycle, PerButtonHueSpeedsAndKnownFrames) {
    DeckContext deck({"B0", "B1", "B2", "B3", "B4"});
    TeaseIndependentColorCycleEffect tease({.hue_speed_hz = 1.0});
    tease.initialize(deck.context);
    // With hue_speed_hz at 1.0 the speeds equal the bare factors 0.75 + frac(i * 0.2718) * 0.9.
    // Button 4 shows the wrap: 4 * 0.2718 = 1.0873 keeps 0.0873, which gives 0.8286.
    const std::vector<double> factors{0.75, 0.994645, 1.239291, 1.483936, 0.828581};
    for (std::size_t i = 0; i < factors.size(); ++i) EXPECT_NEAR(tease.hue_speeds()[i], factors[i], 1e-6) << i;

    TeaseIndependentColorCycleEffect dflt;
    dflt.initialize(deck.context);
    // The same frame as TeasePulseCycle at time 0: sweep position and hue speed are multiplied by
    // the time there, so only the shared offsets count.
    EXPECT_EQ(frame(dflt, input_at(0)),
              (std::vector<Rgb>{{137, 0, 0}, {0, 58, 16}, {147, 0, 254}, {44, 39, 0}, {0, 131, 158}}));
    // Computed afresh from the time: the delta plays no part.
    const std::vector<Rgb> at45{{29, 2, 0}, {7, 0, 21}, {0, 251, 155}, {25, 22, 0}, {0, 28, 238}};
    EXPECT_EQ(frame(dflt, input_at(45000), 123), at45);
    EXPECT_EQ(frame(dflt, input_at(45000), 0), at45);
}

TEST(AttractChaseRainbow, CrossFadesAroundTheRingOfGroups) {
    DeckContext deck;
    AttractChaseRainbowEffect chase;
    chase.initialize(deck.context);
    ASSERT_EQ(chase.groups().size(), 6u);
    const double idle = 45000;

    // (now / 700) mod 6 = 2.3: group 2 (P1_System) at 0.7, group 3 (P2_Action) at 0.3.
    auto f = frame(chase, input_at(2.3 * 700, idle));
    // A full channel of 255 at weight 0.7 is 178.5, cut to 178.
    EXPECT_EQ(f[deck.pos("P1_START")], (Rgb{0, 178, 102}));
    EXPECT_EQ(f[deck.pos("MENU")], (Rgb{0, 178, 102}));
    EXPECT_EQ(f[deck.pos("P2_A")], (Rgb{0, 32, 76}));
    // P1_A is in group 0, which is neither the current group nor the next one, so it stays dark.
    EXPECT_EQ(f[deck.pos("P1_A")], BLACK);
    EXPECT_EQ(f[deck.pos("P1_C")], BLACK);  // in no group

    // 5.6: the last group at 0.4, the first at 0.6; MENU takes the later group.
    f = frame(chase, input_at(5.6 * 700, idle));
    // After the last group the fade runs on into the first, so the ring has no seam. TRACKBALL at
    // 0.4 has 255 * 0.4 = 102 in red.
    EXPECT_EQ(f[deck.pos("TRACKBALL")], (Rgb{102, 41, 0}));
    EXPECT_EQ(f[deck.pos("MENU")], (Rgb{102, 41, 0}));
    EXPECT_EQ(f[deck.pos("P1_B")], (Rgb{89, 152, 0}));
    EXPECT_EQ(f[deck.pos("P1_START")], BLACK);

    // A press, or idle time below the timeout, makes the frame black.
    EXPECT_EQ(frame(chase, input_at(2.3 * 700, idle, {"P1_A"})), std::vector<Rgb>(25, BLACK));
    // The chase starts at exactly 45000 ms idle, as the frames above show; one millisecond less
    // keeps it dark. A press has the same effect even while the idle time is long enough.
    EXPECT_EQ(frame(chase, input_at(2.3 * 700, idle - 1)), std::vector<Rgb>(25, BLACK));
}

TEST(AttractChaseRainbow, WithoutGroupsEveryButtonIsAGroup) {
    DeckContext deck({"B0", "B1", "B2"}, /*with_layout=*/false);
    AttractChaseRainbowEffect chase;
    chase.initialize(deck.context);
    EXPECT_EQ(chase.groups(), (std::vector<std::vector<int>>{{0}, {1}, {2}}));
    // A negative time wraps upward: (-700 / 700) mod 3 = 2.
    auto f = frame(chase, input_at(-700, 1e9));
    // At a whole step the current group has the full weight and the next one has none. Button 0
    // follows button 2 in the ring, so it is black here.
    EXPECT_EQ(f[0], BLACK);
    EXPECT_NE(f[2], BLACK);
}

TEST(InsertCoinBlink, BlinksTheStartButtonWhileNoCreditsAreIn) {
    DeckContext deck;
    InsertCoinBlinkEffect blink;
    blink.initialize(deck.context);
    const int start = deck.pos("P1_START");
    const Rgb gold{255, 220, 40};
    struct Case {
        double now;
        bool on;
    };
    // The lamp is lit in even half-cycles of 600 ms. Negative times are floored: -1 and -600 fall
    // in half-cycle -1, which is odd and dark, while -601 falls in -2, which is lit.
    for (const Case& c : {Case{0, true}, Case{599, true}, Case{600, false}, Case{1199, false}, Case{1200, true},
                          Case{-1, false}, Case{-600, false}, Case{-601, true}}) {
        auto f = frame(blink, input_at(c.now));
        EXPECT_EQ(f[start], c.on ? gold : BLACK) << c.now;
        EXPECT_EQ(f[deck.pos("P2_START")], BLACK);
    }

    // Gates: credits (only_no_credits on) and a game outside the menu close it.
    InputState credits = input_at(0);
    credits.has_credits = true;
    EXPECT_EQ(frame(blink, credits)[start], BLACK);
    InputState in_game = input_at(0);
    in_game.in_game = true;
    in_game.in_menu = false;
    EXPECT_EQ(frame(blink, in_game)[start], BLACK);
    in_game.in_menu = true;
    // Being in a game closes the gate only while the menu is not open.
    EXPECT_EQ(frame(blink, in_game)[start], gold);

    InsertCoinBlinkEffect always({.only_no_credits = false});
    always.initialize(deck.context);
    EXPECT_EQ(frame(always, credits)[start], gold);

    InsertCoinBlinkEffect menu({.blink_button = "MENU", .brightness = 0.5});
    menu.initialize(deck.context);
    EXPECT_EQ(frame(menu, input_at(0))[deck.pos("MENU")], (Rgb{127, 110, 20}));
    // COIN is not on this deck, so the blink falls back to P1_START.
    InsertCoinBlinkEffect fallback({.blink_button = "COIN"});
    fallback.initialize(deck.context);
    EXPECT_EQ(frame(fallback, input_at(0))[start], gold);

    DeckContext no_start({"P1_A", "COIN"});
    InsertCoinBlinkEffect none;
    none.initialize(no_start.context);
    // With neither the configured button nor P1_START on the deck there is nothing to blink, so no
    // contribution comes even after initialize().
    EXPECT_FALSE(none.update(0, input_at(0)).has_value());
}

TEST(PressRipple, SpreadsRingByRingAndFades) {
    DeckContext deck;
    PressRippleEffect ripple;
    ripple.initialize(deck.context);
    const int a = deck.pos("P1_A");
    // Ring 1 comes in the order the layout lists the neighbours. Ring 2 passes through a sorted
    // set, so its positions follow the button names.
    EXPECT_EQ(ripple.ring(a, 1), (std::vector<int>{deck.pos("P1_B"), deck.pos("P1_START"), deck.pos("P1_X"), deck.pos("P1_Y")}));
    EXPECT_EQ(ripple.ring(a, 2), (std::vector<int>{deck.pos("MENU"), deck.pos("P1_L1"), deck.pos("P2_START")}));

    const Rgb orange{255, 128, 0};  // role colour of an A button
    auto f = frame(ripple, input_at(1000, 0, {"P1_A"}));
    EXPECT_EQ(f[a], orange);
    EXPECT_EQ(f[deck.pos("P1_B")], BLACK);

    f = frame(ripple, input_at(1060));
    EXPECT_EQ(f[a], (Rgb{182, 91, 0}));  // 1 - 60/210
    // Ring 1 starts 60 ms after the press, so P1_X is at full strength in this frame. Ring 2
    // starts at 120 ms, which is why MENU is still dark.
    EXPECT_EQ(f[deck.pos("P1_X")], orange);
    EXPECT_EQ(f[deck.pos("MENU")], BLACK);

    f = frame(ripple, input_at(1270));
    EXPECT_EQ(f[a], BLACK);
    EXPECT_EQ(f[deck.pos("P1_START")], BLACK);  // ring 1 ended at 270
    // Ring 2 is 270 - 120 = 150 ms old, so its envelope is 1 - 150/210 = 0.286, and 255 * 0.286 is
    // cut to 72.
    EXPECT_EQ(f[deck.pos("P2_START")], (Rgb{72, 36, 0}));

    f = frame(ripple, input_at(1330));
    EXPECT_EQ(f, std::vector<Rgb>(25, BLACK));
    // At age 330 the envelope of ring 2 is exactly 0, so the frame is black although the ripple is
    // still in the list.
    EXPECT_EQ(ripple.ripples().size(), 1u);  // lives up to and including 330 ms
    frame(ripple, input_at(1331));
    EXPECT_TRUE(ripple.ripples().empty());

    // Names that are not deck buttons start nothing.
    frame(ripple, input_at(2000, 0, {"COIN"}));
    EXPECT_TRUE(ripple.ripples().empty());
}

TEST(PressRipple, StrongerEnvelopeWinsAndTiesKeepTheEarlierColour) {
    DeckContext deck;
    PressRippleEffect ripple;
    ripple.initialize(deck.context);
    // The pressed names come in a sorted set, so P1_A's ripple is stored, and later painted,
    // before P1_B's.
    frame(ripple, input_at(0, 0, {"P1_A", "P1_B"}));
    auto f = frame(ripple, input_at(60));
    // P1_A's ripple runs first: its ring 1 reaches P1_X at full strength and
    // P1_B's equal envelope there does not replace it.
    EXPECT_EQ(f[deck.pos("P1_X")], (Rgb{255, 128, 0}));
    // P1_B's ring 1 (1.0) beats P1_A's own fading origin (0.71).
    EXPECT_EQ(f[deck.pos("P1_A")], (Rgb{255, 210, 0}));
}

TEST(PressRipple, PlayerColoursWithoutLayoutLightOnlyThePress) {
    DeckContext bare(fxtest::deck25(), /*with_layout=*/false);
    PressRippleEffect ripple({.peak_brightness = 0.5, .color_mode = "player"});
    ripple.initialize(bare.context);
    auto f = frame(ripple, input_at(0, 0, {"P1_A"}));
    // Without a layout the P1 groups are empty, so even P1_A counts as player 2's: {0, 180, 255}
    // at half strength. There are no neighbours either, so rings 1 and 2 stay empty.
    EXPECT_EQ(f[bare.pos("P1_A")], (Rgb{0, 90, 127}));  // player 2's colour, half strength
    // Blanking the one lit button lets a single comparison prove that the rest of the deck is
    // dark.
    f[bare.pos("P1_A")] = BLACK;
    EXPECT_EQ(f, std::vector<Rgb>(25, BLACK));

    DeckContext deck;
    PressRippleEffect by_player({.color_mode = "player"});
    by_player.initialize(deck.context);
    f = frame(by_player, input_at(0, 0, {"P1_A", "P2_A"}));
    EXPECT_EQ(f[deck.pos("P1_A")], (Rgb{255, 160, 30}));
    EXPECT_EQ(f[deck.pos("P2_A")], (Rgb{0, 180, 255}));
}

TEST(PressRipple, KeepsOnlyTheNewestSixtyFourRipples) {
    std::vector<std::string> names;
    for (int i = 0; i < 70; ++i) names.push_back("B" + std::to_string(100 + i));
    DeckContext deck(names, false);
    PressRippleEffect ripple;
    ripple.initialize(deck.context);
    // Every press happens at time 0, so none expires and the limit alone shortens the list. The
    // first six of the 70, B100 to B105, are pushed out.
    for (const auto& n : names) frame(ripple, input_at(0, 0, {n}));
    ASSERT_EQ(ripple.ripples().size(), 64u);
    EXPECT_EQ(ripple.ripples().front().origin, "B106");
    EXPECT_EQ(ripple.ripples().back().origin, "B169");
}

TEST(ComboExplosion, FlashesHoldsFadesAndWaitsForItsCooldown) {
    DeckContext deck;
    ComboExplosionEffect combo;
    combo.initialize(deck.context);
    const std::set<std::string> five{"P1_A", "P1_B", "P1_X", "P1_Y", "COIN"};  // off-deck names count too
    const Rgb white{255, 255, 255};
    auto lit = [&](double now, std::set<std::string> pressed = {}) { return frame(combo, input_at(now, 0, pressed))[3]; };
    struct Step {
        double now;
        bool press;
        Rgb want;
    };
    // Fires at time 0: no earlier burst means no cooldown.
    for (const Step& s : {Step{0, true, white}, Step{110, false, white}, Step{111, false, {254, 254, 254}},
                          Step{320, false, {127, 127, 127}}, Step{530, false, BLACK},
                          Step{1000, true, BLACK},   // cooldown (1200 ms) blocks; the presses stay
                          Step{1199, false, BLACK}, Step{1200, false, white}}) {
        EXPECT_EQ(lit(s.now, s.press ? five : std::set<std::string>{}), s.want) << s.now;
    }
}

TEST(ComboExplosion, CountsPressesInsideTheWindowOnly) {
    DeckContext deck;
    struct Case {
        double second_frame;
        bool fires;
    };
    // Four presses at 0, one more later: the edge of the 1000 ms window is kept.
    for (const Case& c : {Case{1000, true}, Case{1001, false}}) {
        // A new effect for each case keeps the presses and the cooldown of one case out of the
        // next.
        ComboExplosionEffect combo;
        combo.initialize(deck.context);
        frame(combo, input_at(0, 0, {"P1_A", "P1_B", "P1_X", "P1_Y"}));
        // P1_A is pressed a second time and counts again: five presses are needed, not five
        // different buttons. At 1001 the first four have left the window and one press remains.
        EXPECT_EQ(frame(combo, input_at(c.second_frame, 0, {"P1_A"}))[0] != BLACK, c.fires) << c.second_frame;
    }
}

/*
 * Tests how the Mixer combines contributions into one frame and how the EffectEngine runs effects
 * over time. The mixer tests add hand-made contributions and read compose(): contributions join
 * inside their layer by that layer's mode, then the layers join by screen. The engine tests add
 * Recorder effects, which note the order, delta and time of each update, and drive them through
 * tick().
 */
#include <gtest/gtest.h>

#include "engine/effects_engine.hpp"
#include "effects_fixture.hpp"

using namespace vx;
using namespace vx::app;

namespace {

std::vector<Rgb> solid(int n, Rgb c) { return std::vector<Rgb>(static_cast<std::size_t>(n), c); }

// The contribution refers to the caller's colours and does not own them, so the tests pass a named
// vector that outlives it.
FrameContribution on(const std::vector<Rgb>& colors, LayerName layer = LAYER_BASE) {
    return FrameContribution{colors, std::nullopt, std::move(layer)};
}

}  // namespace

TEST(Mixer, ScreenKeepsItsEdgeRules) {
    // 100 + 100 - 100 * 100 / 255 = 160.7843.
    EXPECT_NEAR(Mixer::_screen(100, 100), 160.7843, 1e-3);
    EXPECT_EQ(Mixer::_screen(0, 300), 255);
    EXPECT_EQ(Mixer::_screen(300, 0), 255);
    // A value at or below zero adds nothing: the other one comes back unchanged, so layers that
    // are dark cannot dim a lit one.
    EXPECT_EQ(Mixer::_screen(-5, 20), 20);
    EXPECT_EQ(Mixer::_screen(20, -5), 20);
    for (double v : {0.5, 1.0, 128.0, 255.0}) EXPECT_EQ(Mixer::_screen(255, v), 255) << v;

    Mixer m(1);
    std::vector<Rgb> c{{100, 100, 100}};
    m.add(on(c, LAYER_BASE));
    m.add(on(c, LAYER_OVERLAY));
    EXPECT_EQ(m.compose()[0], (Rgb{160, 160, 160}));  // truncated, not rounded
}

TEST(Mixer, BlendModesCombineContributionsOfOneLayer) {
    struct Case {
        BlendMode mode;
        Rgb want;
    };
    // Unknown mode texts blend by screen.
    for (const Case& c : {Case{"max", {50, 40, 0}}, Case{"additive", {80, 40, 0}}, Case{"screen", {74, 40, 0}},
                          Case{"lighten", {74, 40, 0}}}) {
        // Red shows the modes apart: max keeps 50, additive gives 80, and screen gives 50 + 30 -
        // 1500/255 = 74.1, cut to 74. Green has a single source, so it is 40 in each mode.
        Mixer m(1, c.mode);
        std::vector<Rgb> a{{50, 0, 0}}, b{{30, 40, 0}};
        m.add(on(a));
        m.add(on(b));
        EXPECT_EQ(m.compose()[0], c.want) << c.mode;
    }
    Mixer add(1, "additive");
    std::vector<Rgb> big{{200, 0, 0}};
    add.add(on(big));
    add.add(on(big));
    // The sum of 400 is cut to 255 in the layer itself, before compose() joins the layers.
    EXPECT_EQ(add.base.r[0], 255.0);  // saturates inside the layer
}

TEST(Mixer, LayersJoinByScreenWhateverTheirModes) {
    Mixer m(1, "additive", "additive", "additive");
    std::vector<Rgb> c{{100, 0, 0}};
    m.add(on(c, LAYER_BASE));
    m.add(on(c, LAYER_OVERLAY));
    // If the additive mode reached across layers this would be 200; the screen result is 160.78,
    // cut to 160.
    EXPECT_EQ(m.compose()[0].r, 160);
}

TEST(Mixer, OnlyExactBaseAndOverlayNamesKeepTheirLayer) {
    struct Case {
        LayerName layer;
        bool shows_without_attract;
    };
    // Names are compared exactly, with case and spaces. Anything other than base or overlay lands
    // in the attract layer, which compose(false) leaves out.
    for (const Case& c : {Case{"base", true}, Case{"overlay", true}, Case{"attract", false}, Case{"Base", false},
                          Case{"OVERLAY", false}, Case{" base", false}, Case{"", false}}) {
        Mixer m(2);
        std::vector<Rgb> colors = solid(2, {10, 20, 30});
        m.add(on(colors, c.layer));
        const Rgb hidden = m.compose(false)[1];
        EXPECT_EQ(hidden, (c.shows_without_attract ? Rgb{10, 20, 30} : Rgb{})) << "'" << c.layer << "'";
        EXPECT_EQ(m.compose(true)[1], (Rgb{10, 20, 30})) << "'" << c.layer << "'";
    }
}

TEST(Mixer, BrightnessScalesAndShortListsLeaveButtonsDark) {
    Mixer m(6);
    std::vector<Rgb> colors = solid(6, {200, 100, 50});
    // Three factors for six buttons: buttons 3 to 5 have none and count as unlit, not as full
    // brightness.
    std::vector<double> factors{0.5, 1.5, -1.0};
    m.add(FrameContribution{colors, std::span<const double>(factors), LAYER_BASE});
    const auto& out = m.compose();
    EXPECT_EQ(out[0], (Rgb{100, 50, 25}));
    EXPECT_EQ(out[1], (Rgb{200, 100, 50}));  // factor clamped to 1
    EXPECT_EQ(out[2], Rgb{});                // clamped to 0
    for (int i = 3; i < 6; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], Rgb{}) << i;

    // An empty brightness list is present and lights nothing.
    Mixer e(2);
    std::vector<double> none;
    // An empty list is not the same as std::nullopt, which leaves the colours at full strength.
    e.add(FrameContribution{colors, std::span<const double>(none), LAYER_BASE});
    EXPECT_EQ(e.compose()[0], Rgb{});
}

TEST(Mixer, ContributionsOfOtherLengthsAreCutOrLeftShort) {
    Mixer m(3);
    std::vector<Rgb> longer = solid(5, {1, 2, 3}), shorter = solid(1, {9, 9, 9});
    m.add(on(longer, LAYER_OVERLAY));
    m.add(on(shorter));
    m.add(std::optional<FrameContribution>{});  // nothing to add
    const auto& out = m.compose();
    ASSERT_EQ(out.size(), 3u);
    // 9 + 1 - 9/255 = 9.96, cut to 9. Button 2 is past the end of the shorter list, so only the
    // overlay lights it; colours past the third are dropped.
    EXPECT_EQ(out[0].r, static_cast<int>(Mixer::_screen(9, 1)));
    EXPECT_EQ(out[2], (Rgb{1, 2, 3}));

    m.clear();
    EXPECT_EQ(m.compose()[0], Rgb{});
    // A negative button count gives a mixer with no buttons.
    EXPECT_EQ(Mixer(-3).compose().size(), 0u);
}

TEST(Mixer, OutputClampsAndTruncates) {
    EXPECT_EQ(Mixer::_clamp_u8(-0.1), 0);
    EXPECT_EQ(Mixer::_clamp_u8(0.99), 0);
    EXPECT_EQ(Mixer::_clamp_u8(254.999), 254);
    EXPECT_EQ(Mixer::_clamp_u8(300), 255);
}

// ---------------------------------------------------------------- engine

namespace {

// Records the order and deltas of its calls and lights button 0 with its tag.
class Recorder : public Effect {
public:
    Recorder(int prio, int tag, std::vector<int>* order, bool active = true)
        : _prio(prio), _tag(tag), _order(order), _active(active) {}
    void initialize(const EffectContext& ctx) override { _colors.assign(static_cast<std::size_t>(ctx.button_count()), {}); }
    std::optional<FrameContribution> update(double delta, const InputState& in) override {
        // The order list may be null for tests that look only at the times.
        if (_order) _order->push_back(_tag);
        deltas.push_back(delta);
        seen_now.push_back(in.now_ms);
        if (_colors.empty()) return std::nullopt;
        _colors[0] = Rgb{_tag, 0, 0};
        return FrameContribution{_colors, std::nullopt, layer};
    }
    bool is_active() const override { return _active; }
    int priority() const override { return _prio; }

    std::vector<double> deltas;
    std::vector<double> seen_now;
    LayerName layer = LAYER_BASE;

private:
    int _prio, _tag;
    std::vector<int>* _order;
    bool _active;
    std::vector<Rgb> _colors;
};

}  // namespace

TEST(EffectEngine, RunsEffectsByPriorityKeepingInsertionOrderOnTies) {
    fxtest::DeckContext deck({"A", "B"});
    std::vector<int> order;
    EffectEngine engine(deck.context, Mixer(2));
    const std::vector<std::pair<int, int>> added{{50, 1}, {10, 2}, {50, 3}, {0, 4}, {10, 5}};  // priority, tag
    for (auto [prio, tag] : added) engine.add_effect(std::make_unique<Recorder>(prio, tag, &order));
    engine.add_effect(std::make_unique<Recorder>(-1, 9, &order, /*active=*/false));
    engine.tick(0.0);
    // Priorities 0, 10 and 50 run in rising order. Tags 2 and 5 share 10, and tags 1 and 3 share
    // 50, so each pair keeps the order in which it was added. The inactive effect has priority -1
    // and would otherwise come first.
    EXPECT_EQ(order, (std::vector<int>{4, 2, 5, 1, 3}));  // the inactive one is never updated
}

TEST(EffectEngine, FirstTickAndABackwardClockPassNoDelta) {
    fxtest::DeckContext deck({"A"});
    EffectEngine engine(deck.context, Mixer(1));
    auto rec = std::make_unique<Recorder>(0, 1, nullptr);
    // The engine takes ownership below, so this raw pointer is valid only until
    // engine.effects.clear().
    Recorder* r = rec.get();
    engine.add_effect(std::move(rec));
    for (double t : {1000.0, 1030.0, 1010.0, 1050.0}) engine.tick(t);
    // 1010 lies behind 1030 and gives 0, but it becomes the new reference, so 1050 gives 40 and
    // not 20.
    EXPECT_EQ(r->deltas, (std::vector<double>{0, 30, 0, 40}));

    // Without a time the context's clock gives it, in milliseconds.
    deck.clock_s = 2.5;
    InputState in;
    in.now_ms = -7;
    engine.tick(in);
    // This form of tick() writes the clock's time into the caller's input, replacing the -7.
    EXPECT_EQ(in.now_ms, 2500.0);
    EXPECT_EQ(r->seen_now.back(), 2500.0);
    // 2500 - 1050 = 1450: both forms of tick() share one record of the last time.
    EXPECT_EQ(r->deltas.back(), 1450.0);

    // A fresh set of effects (a preset change) keeps the engine's clock.
    engine.effects.clear();
    auto next = std::make_unique<Recorder>(0, 1, nullptr);
    Recorder* n = next.get();
    engine.add_effect(std::move(next));
    engine.tick(2520.0);
    // 2520 - 2500 = 20. If the clock started over with the new effects, this first delta would be
    // 0.
    EXPECT_EQ(n->deltas, (std::vector<double>{20}));
}

TEST(EffectEngine, AttractLayerShowsOnlyWhenActive) {
    fxtest::DeckContext deck({"A", "B"});
    EffectEngine engine(deck.context, Mixer(2));
    EXPECT_EQ(engine.tick(0.0), solid(2, {}));  // no effects: all black

    auto rec = std::make_unique<Recorder>(0, 77, nullptr);
    rec->layer = LAYER_ATTRACT;
    engine.add_effect(std::move(rec));
    EXPECT_EQ(engine.tick(10.0, false)[0], Rgb{});
    // The same effect was updated on the tick before as well; the flag decides whether its layer
    // is shown.
    EXPECT_EQ(engine.tick(20.0, true)[0], (Rgb{77, 0, 0}));
    // Each tick starts from cleared layers.
    engine.effects.clear();
    EXPECT_EQ(engine.tick(30.0, true)[0], Rgb{});
}

TEST(EffectEngine, ContextSeedsItsRandomSourceAndDefaultsToTheMonotonicClock) {
    EffectContext a({"A"}, {{"A", 0}}, 42), b({"A"}, {{"A", 0}}, 42);
    // Equal seeds must give equal first draws, so a run can be repeated.
    EXPECT_EQ(a.rng(), b.rng());
    EXPECT_EQ(a.button_count(), 1);
    const double t0 = a.clock();
    // The default clock may return the same value twice but must not go back.
    EXPECT_GE(a.clock(), t0);
    EXPECT_EQ(a.position_of("A"), 0);
    EXPECT_EQ(a.position_of("Z"), -1);
}

/*
 * Checks the shared effect catalogue and drives the effects bridge through presets, timed
 * previews, events and set-up failures. The fixture replaces the outside world: a listener records
 * what the client sends, hooks record what reaches the virtual deck and the window, and a manual
 * ticker and settable clocks decide when a frame is drawn. A test therefore sets the clock first,
 * then starts a preview or fires the ticker, and reads the newest mirrored frame. Expected colours
 * are mostly computed in the tests from the same clock value the bridge reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <QColor>

#include "ServiceAdapter.hpp"
#include "effects_bridge.hpp"
#include "fake_listener.hpp"
#include "led_order.hpp"
#include "led_state.hpp"
#include "vx/text.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using testing::FakeListener;

std::string lumora_reply() {
    return dump_wire(json{{"ok", true}, {"service", "Lumora"}, {"pid", 1}, {"led_count", 20}, {"pinmap", "STANDARD17"}});
}

// A bridge over a model with the default deck, a client on a recording
// listener, a manual preview timer and clocks the test sets.
class Bridge : public ::testing::Test {
protected:
    // The order matters: the app root is redirected before the settings path, client and presets
    // are set up, so that paths resolved from it land in the temporary directory. The client must
    // exist before the deck state, because the deck's first LED names come from the client's own
    // table.
    void SetUp() override {
        vx::override_app_root_for_tests(root_.path());
        state_.settings.file = root_.path() / "vx_settings.json";
        listener_.set_reply(lumora_reply());
        adapter::ArcadeOptions o;
        o.log = [](const std::string&) {};
        state_.service.cab = std::make_unique<adapter::Arcade>(json(listener_.port()), "127.0.0.1", o);
        std::vector<std::string> names;
        for (const auto& [name, index] : state_.service.cab->LEDS()) names.push_back(name);
        state_.deck.led_state = led::initial_led_state(names);
        state_.effects.preset_map = get_preset_map();
        state_.modes.last_activity_ts = wall_;
        auto ticker = std::make_unique<ManualTicker>();
        // The bridge takes ownership of the ticker below, so the raw pointer is taken before the
        // move. It stays usable as long as the bridge keeps the ticker.
        ticker_ = ticker.get();
        EffectsBridgeHooks hooks;
        hooks.is_connected = [this] { return online_; };
        hooks.sync_vyra_emulator = [this](const json& f) { mirrored.push_back(f); };
        hooks.has_virtual_deck = [] { return true; };
        hooks.trigger_event = [this](const std::string& e, bool deck_only) { events.push_back({e, deck_only}); };
        hooks.select_vyra_tab = [this] { ++vyra_selected; };
        hooks.all_off = [this] { ++all_offs; };
        hooks.apply_settings_to_hardware = [this] { ++applies; };
        hooks.info_box = [this](const std::string& t, const std::string& m) { boxes.push_back(t + "|" + m); };
        // Both clocks read the fixture's members at the time of the call, so assigning wall_ or
        // mono_ moves time for the bridge without any waiting.
        bridge_ = std::make_unique<EffectsBridge>(state_, std::move(ticker), hooks, [this] { return wall_; },
                                                  [this] { return mono_; }, console_);
    }
    // The STATE_UPDATE requests the listener saw.
    std::vector<json> updates() const {
        std::vector<json> out;
        // Each recorded connection is read as one JSON message. Those that don't parse or carry
        // another command are left out, so the result can be shorter than the connection list.
        for (const auto& c : listener_.connections()) {
            const auto parsed = parse_json_text(c.bytes);
            if (parsed.ok && parsed.value.value("command", "") == "STATE_UPDATE") out.push_back(parsed.value);
        }
        return out;
    }

    testing::TempDir root_;
    FakeListener listener_;
    AppState state_;
    ManualTicker* ticker_ = nullptr;
    std::unique_ptr<EffectsBridge> bridge_;
    std::ostringstream console_;
    double wall_ = 1'700'000'000.0;
    double mono_ = 500.0;
    bool online_ = true;
    std::vector<json> mirrored;
    std::vector<std::pair<std::string, bool>> events;
    std::vector<std::string> boxes;
    int vyra_selected = 0, all_offs = 0, applies = 0;
};

TEST(SharedEffects, CatalogueAndResolution) {
    const PresetMap presets = get_preset_map();
    const auto labels = _get_shared_effect_options(&presets);
    // 21 is fifteen registry animations plus six presets. The same six on top of the fixed seven
    // give the 13 below, and without presets the fifteen remain.
    ASSERT_EQ(labels.size(), 21u);
    EXPECT_EQ(labels.front(), "RAINBOW");
    EXPECT_EQ(labels.back(), "FX: Tease Independent");
    EXPECT_EQ(_resolve_shared_effect_entry(&presets, "fx: party mode")->preset_id, "party_mode");
    EXPECT_EQ(_resolve_shared_effect_entry(&presets, "breath")->label, "PULSE_RED");
    // Trimming affects just the ends of a name. The missing space after the colon makes this a
    // different text from "FX: Party Mode", and it is no registry alias either.
    EXPECT_FALSE(_resolve_shared_effect_entry(&presets, "FX:Party Mode"));
    EXPECT_FALSE(_resolve_shared_effect_entry(&presets, "  "));

    const auto bare = _get_shared_effect_options(&presets, /*with_registry=*/false);
    EXPECT_EQ(std::vector<std::string>(bare.begin(), bare.begin() + 7),
              (std::vector<std::string>{"RAINBOW", "PULSE_RED", "PULSE_GREEN", "PULSE_BLUE", "HYPER_STROBE", "TEASE",
                                        "TEASE_INDEPENDENT"}));
    EXPECT_EQ(bare.size(), 13u);
    EXPECT_FALSE(_resolve_shared_effect_entry(&presets, "breath", false));
    EXPECT_EQ(_resolve_shared_effect_entry(&presets, "tease", false)->label, "TEASE");
    EXPECT_EQ(_get_shared_effect_options(nullptr).size(), 15u);
}

TEST_F(Bridge, StaticPresetSendsEveryLedAndMirrorsEitherWay) {
    state_.effects.preset_id = "classic_static";
    bridge_->_init_effects_runtime();
    ASSERT_TRUE(state_.effects.effects_engine);
    EXPECT_EQ(state_.effects.preset_id, "classic_static");
    ASSERT_TRUE(bridge_->_tick_effects_engine());
    // The listener gets up to two seconds to record the traffic before updates() reads its
    // connections; without the wait the list could still be empty.
    ASSERT_TRUE(listener_.wait_for_connections(2, std::chrono::seconds(2)));
    const auto sent = updates();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()["mode"], "GAME");
    ASSERT_EQ(mirrored.size(), 1u);
    for (auto it = mirrored[0].begin(); it != mirrored[0].end(); ++it) EXPECT_EQ(it.value(), json::array({33, 33, 33})) << it.key();

    // Offline: the virtual deck still gets the frame, the service nothing.
    online_ = false;
    // The count is taken after going offline, so the comparison shows that this one tick added no
    // message while the mirrored frames went from one to two.
    const std::size_t before = updates().size();
    ASSERT_TRUE(bridge_->_tick_effects_engine());
    EXPECT_EQ(mirrored.size(), 2u);
    EXPECT_EQ(updates().size(), before);
}

TEST_F(Bridge, InputStateIdleThresholdAndPresses) {
    bridge_->_init_effects_runtime();
    state_.effects.pending_presses = {"P1_A", "P2_B"};
    // One millisecond short of 45 s. The exact 45.0 further down can be tested at the boundary
    // itself, since whole seconds are exact in a double of this size.
    state_.modes.last_activity_ts = wall_ - 44.999;
    InputState in = bridge_->_build_effect_input_state(10.0);
    EXPECT_EQ(in.pressed_buttons, (std::set<std::string>{"P1_A", "P2_B"}));
    // Building the input state takes the pending presses out of the model, so one press reaches
    // one frame and isn't counted again by the next.
    EXPECT_TRUE(state_.effects.pending_presses.empty());
    EXPECT_LT(in.idle_ms, 45000.0);
    EXPECT_TRUE(in.in_menu);
    EXPECT_FALSE(in.in_game);
    state_.modes.last_activity_ts = wall_ - 45.0;
    EXPECT_GE(bridge_->_build_effect_input_state(10.0).idle_ms, 45000.0);
    state_.modes.last_activity_ts = wall_ + 10.0;  // a clock step backwards
    EXPECT_EQ(bridge_->_build_effect_input_state(10.0).idle_ms, 0.0);
}

TEST_F(Bridge, SetUpFailuresAndUnknownPresets) {
    // A seed that isn't a number makes the set-up fail. The bridge must then report it on the
    // console, leave no engine behind and let ticks return false without drawing, instead of
    // throwing into the caller.
    state_.settings.values["effects_seed"] = "abc";
    bridge_->_init_effects_runtime();
    EXPECT_FALSE(state_.effects.effects_engine);
    EXPECT_NE(console_.str().find("DEBUG: Effect runtime init failed: "), std::string::npos);
    EXPECT_FALSE(bridge_->_tick_effects_engine());
    EXPECT_TRUE(mirrored.empty());

    // A failed set-up isn't final: with a numeric seed the same call succeeds. The unknown preset
    // id is replaced in the model by showroom_default, so the stored id names a preset that
    // exists.
    state_.settings.values["effects_seed"] = 7;
    state_.effects.preset_id = "no_such_preset";
    bridge_->_init_effects_runtime();
    ASSERT_TRUE(state_.effects.effects_engine);
    EXPECT_EQ(state_.effects.preset_id, "showroom_default");
    EXPECT_EQ(state_.effects.effects_context->seed, 7);
}

TEST_F(Bridge, ApplyingAPresetEntrySavesTurnsOnAndUnlocks) {
    bridge_->_init_effects_runtime();
    // Starts from the opposite of every flag checked below: effects off, preview lock on, an
    // animation running. Each expectation then shows a change made by applying the entry. The
    // spaces around the name show that it is trimmed first.
    state_.effects.enabled = false;
    state_.modes.vyra_static_preview_lock = true;
    state_.modes.animating = true;
    bridge_->_vexilon_apply_selected_effect(" FX: Party Mode ");
    EXPECT_TRUE(state_.effects.enabled);
    EXPECT_EQ(state_.effects.preset_id, "party_mode");
    EXPECT_FALSE(state_.modes.vyra_static_preview_lock);
    EXPECT_FALSE(state_.modes.animating);
    EXPECT_EQ(vyra_selected, 1);
    EXPECT_EQ(mirrored.size(), 1u);  // one frame at once
    const json file = json::parse(testing::read_text(state_.settings.file));
    EXPECT_EQ(file["effects_enabled"], true);
    EXPECT_EQ(file["effects_preset_id"], "party_mode");
    // A blank name does nothing, which shows in the tab counter staying at 1.
    bridge_->_vexilon_apply_selected_effect("   ");
    EXPECT_EQ(vyra_selected, 1);
}

TEST_F(Bridge, TimedPreviewsDrawByTheirFormulas) {
    // BREATH is the red pulse: every pin-map name one (p, 0, 0) per frame, 150 ms apart.
    bridge_->preview_animation("BREATH");
    EXPECT_TRUE(state_.modes.animating);
    EXPECT_EQ(bridge_->fx_active(), "PULSE_RED");
    ASSERT_EQ(mirrored.size(), 1u);
    // The sine moves between -1 and 1, so p runs from 0 to 255 and is cut to a whole number. wall_
    // doesn't change before the frame is drawn, so both sides use the same time and must agree
    // exactly.
    const int p = static_cast<int>((std::sin(2.0 * wall_) + 1.0) * 127.5);
    for (const auto& v : mirrored[0]) EXPECT_EQ(v, json::array({p, 0, 0}));
    ASSERT_TRUE(listener_.wait_for_connections(2, std::chrono::seconds(2)));
    const json data = updates().back()["data"];
    // The service gets one "r,g,b" string per name of the 17-button pin map, while the virtual
    // deck gets the same colours as arrays.
    EXPECT_EQ(data.size(), 17u);
    for (const auto& v : data) EXPECT_EQ(v, std::to_string(p) + ",0,0");
    EXPECT_EQ(ticker_->interval_ms(), 150);
    ticker_->fire();
    EXPECT_EQ(mirrored.size(), 2u);

    // RAINBOW moves five wheel positions a frame; choosing it twice keeps one chain.
    mirrored.clear();
    bridge_->preview_animation("RAINBOW");
    bridge_->preview_animation("rainbow");
    // Each choice draws a frame at once. The second one starts again at wheel position 0, so one
    // tick later the colour is wheel(5); a position carried over from the first choice would
    // already show further on.
    ASSERT_EQ(mirrored.size(), 2u);
    const std::string first = mirrored[0].begin().key();
    const auto w0 = wheel(0), w5 = wheel(5);
    EXPECT_EQ(mirrored[1][first], json::array({w0[0], w0[1], w0[2]}));
    ticker_->fire();
    EXPECT_EQ(mirrored[2][first], json::array({w5[0], w5[1], w5[2]}));

    // The service gone: the next tick ends the chain and frees the LED loop.
    online_ = false;
    ticker_->fire();
    EXPECT_FALSE(state_.modes.animating);
    EXPECT_EQ(bridge_->fx_active(), "");
    EXPECT_FALSE(ticker_->active());
}

// The frames the desktop draws itself, key by key in the order of the
// animation keys, against the formulas worked out here with the toolkit's
// own HSV conversion (components may differ by one from its rounding).
TEST_F(Bridge, StrobeAndBothTeasesDrawEveryKeyByItsFormula) {
    // The position in this list is the index i of the formulas, so the keys must come from the
    // same function and in the same order as the drawing uses.
    const std::vector<std::string> keys =
        led::_animation_led_keys(state_.deck.led_state, led::ClientLeds::of(state_.service.cab.get()));
    ASSERT_GE(keys.size(), 17u);
    const auto frac = [](double x) { return x - std::floor(x); };
    const auto tease = [&](double t, int i, bool independent) {
        // s is the place in a 16 s sweep and f the pulse rate, which rises from 0.5 at the ends to
        // 2.0 in the middle. At t = 8.25 s is 0.515625 and f about 1.95. The independent form
        // shifts the sweep of each key, so keys speed up at different times.
        const double s = independent ? frac((t + 16.0 * frac(0.41421356237 * i)) / 16.0) : frac(t / 16.0);
        const double f = 0.5 + 1.5 * (1.0 - std::fabs(2.0 * s - 1.0));
        // The brightness k stays between 0.08 and 1, so a key never goes fully dark. The fraction
        // taken from i gives keys different phases; for key 0 it is zero.
        const double k = 0.08 + 0.92 * (0.5 + 0.5 * std::sin(2.0 * M_PI * (f * t + frac(0.61803398875 * i))));
        // The shared form turns the hue of all keys at 0.03 turns per second. The independent form
        // gives each key a rate of its own from 0.0225 to just under 0.0495.
        const double v = independent ? 0.03 * (0.75 + 0.9 * frac(0.27182818284 * i)) : 0.03;
        const QColor c = QColor::fromHsvF(static_cast<float>(frac(v * t + frac(0.38196601125 * i))), 1.0f, 1.0f);
        return vx::Rgb{static_cast<int>(255.0 * c.redF() * k), static_cast<int>(255.0 * c.greenF() * k),
                                  static_cast<int>(255.0 * c.blueF() * k)};
    };
    for (const char* name : {"TEASE", "TEASE_INDEPENDENT"}) {
        const bool independent = std::string(name) == "TEASE_INDEPENDENT";
        mirrored.clear();
        // Two frames: at the start of a sweep and in its middle, where the pulse is fastest.
        for (const double t : {0.0, 8.25}) {
            wall_ = t;
            // The first frame comes from starting the preview, the second from a tick of the same
            // chain. The clock is set before either, as the frame is drawn during the call.
            if (mirrored.empty()) bridge_->preview_animation(name);
            else ticker_->fire();
            ASSERT_FALSE(mirrored.empty()) << name;
            const json& frame = mirrored.back();
            ASSERT_EQ(frame.size(), keys.size()) << name;
            for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
                const auto want = tease(t, i, independent);
                const json& got = frame[keys[static_cast<std::size_t>(i)]];
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c].get<int>(), want[static_cast<std::size_t>(c)], 1)
                        << name << " t=" << t << " key " << i << " " << keys[static_cast<std::size_t>(i)];
            }
        }
    }
    // At t = 0 the first key is the half-lit red of the hue's origin, 137 = int(255 * 0.54).
    wall_ = 0.0;
    bridge_->preview_animation("TEASE");
    EXPECT_EQ(mirrored.back()[keys[0]], json::array({137, 0, 0}));

    // HYPER_STROBE: white in the even tenths of a second, black in the odd ones, every key alike.
    for (const auto& [t, lit] : std::vector<std::pair<double, bool>>{{12.05, true}, {12.15, false}, {12.25, true}}) {
        wall_ = t;
        bridge_->preview_animation("HYPER_STROBE");
        const json want = lit ? json::array({255, 255, 255}) : json::array({0, 0, 0});
        ASSERT_EQ(mirrored.back().size(), keys.size());
        for (const auto& k : keys) EXPECT_EQ(mirrored.back()[k], want) << "t=" << t << " " << k;
    }
}

// DEMOMODE cycles each key through its four colour slots: the first twelve
// keys at speed 2.2 with offsets 0.45 apart, the next four at 1.4 from 1.0
// with 0.35 apart, the seventeenth at 1.0 from 0; later keys are not drawn.
TEST_F(Bridge, DemoModeCyclesItsThreeKeyGroupsAtTheirOwnSpeeds) {
    const std::vector<std::string> keys =
        led::_animation_led_keys(state_.deck.led_state, led::ClientLeds::of(state_.service.cab.get()));
    ASSERT_GT(keys.size(), 17u);  // the deck's own names beyond the pin map's
    // Slot n of every key is (10 + n, 0, 0), so a frame tells the slot each key shows.
    for (const auto& k : keys)
        state_.deck.led_state[k]["colors"] = json::array({{10, 0, 0}, {11, 0, 0}, {12, 0, 0}, {13, 0, 0}});
    // Works out the slot per key after e seconds. Key 11 at 1.0 s has 2.2 + 4.95 = 7.15, cut to 7,
    // which is slot 3 of four; key 12 has 1.4 + 1.0 = 2.4, slot 2.
    const auto slots_at = [&](double e) {
        std::vector<int> out;
        for (std::size_t i = 0; i < 17; ++i) {
            const double speed = i < 12 ? 2.2 : i < 16 ? 1.4 : 1.0;
            const double offset = i < 12 ? 0.45 * static_cast<double>(i) : i < 16 ? 1.0 + 0.35 * static_cast<double>(i - 12) : 0.0;
            out.push_back(static_cast<int>(std::fmod(std::trunc(e * speed + offset), 4.0)));
        }
        return out;
    };
    // At the start and 1.0 s in the three groups differ: the first one by its offsets.
    EXPECT_EQ(slots_at(0.0), (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 0, 1, 1, 1, 2, 0}));
    // These written-out rows check the helper itself, so a slip in its formula can't pass
    // unnoticed when it later supplies the expected frames.
    EXPECT_EQ(slots_at(1.0), (std::vector<int>{2, 2, 3, 3, 0, 0, 0, 1, 1, 2, 2, 3, 2, 2, 3, 3, 1}));
    const double start = wall_;
    bridge_->preview_animation("DEMOMODE");
    for (const double e : {0.0, 1.0, 2.5}) {
        // The frame at 0 s was already drawn by starting the preview. Later ones need the clock
        // moved to start + e before the tick, since slots follow the time since the start and not
        // the number of ticks.
        if (e > 0.0) {
            wall_ = start + e;
            ticker_->fire();
        }
        const json& frame = mirrored.back();
        ASSERT_EQ(frame.size(), 17u) << "keys after the seventeenth keep their colours";
        const std::vector<int> want = slots_at(e);
        for (std::size_t i = 0; i < 17; ++i)
            EXPECT_EQ(frame[keys[i]], json::array({10 + want[i], 0, 0})) << "e=" << e << " key " << i << " " << keys[i];
    }
}

TEST_F(Bridge, ServiceOnlyKeysEventsAndUnknownNames) {
    bridge_->preview_animation("PLASMA");
    EXPECT_FALSE(state_.modes.animating);
    EXPECT_FALSE(ticker_->active());

    bridge_->_apply_shared_effect("LAUNCH", true);
    // The event name arrives in lower case and with the deck-only flag set. Besides the event,
    // LAUNCH leaves RAINBOW as the active animation, which is why it has to be stopped afterwards.
    EXPECT_EQ(events, (std::vector<std::pair<std::string, bool>>{{"launch", true}}));
    EXPECT_EQ(bridge_->fx_active(), "RAINBOW");
    EXPECT_EQ(vyra_selected, 1);
    bridge_->stop_animation();
    EXPECT_FALSE(state_.modes.animating);
    EXPECT_EQ(applies, 1);
    EXPECT_FALSE(ticker_->active());

    bridge_->preview_animation("My Own Animation");
    // The whole list is compared, so this also shows that PLASMA and LAUNCH opened no box before.
    EXPECT_EQ(boxes, std::vector<std::string>{"Preview|Unknown animation/effect: My Own Animation"});
    bridge_->preview_animation("OFF");
    EXPECT_EQ(all_offs, 1);

    online_ = false;
    // Offline, BAZERK doesn't start at all, so no animating flag is left set with no tick to clear
    // it.
    bridge_->preview_animation("BAZERK");
    EXPECT_FALSE(state_.modes.animating);
    bridge_->preview_animation("STOP");  // the event still plays on the virtual deck
    EXPECT_EQ(events.back(), (std::pair<std::string, bool>{"stop", true}));
    EXPECT_FALSE(state_.modes.animating);
}

TEST_F(Bridge, BazerkAndDemoRunForTheirLength) {
    bridge_->preview_animation("BAZERK");
    ASSERT_EQ(mirrored.size(), 1u);
    EXPECT_EQ(mirrored[0].begin().value(), json::array({255, 0, 0}));
    EXPECT_EQ(ticker_->interval_ms(), 80);
    // One 80 ms step turns the red frame white. The 5 s added afterwards bring the run to 5.08 s,
    // past its length, and the next tick ends it and puts the settings back on the hardware.
    wall_ += 0.08;
    ticker_->fire();
    EXPECT_EQ(mirrored[1].begin().value(), json::array({255, 255, 255}));
    wall_ += 5.0;
    ticker_->fire();
    EXPECT_FALSE(state_.modes.animating);
    EXPECT_EQ(applies, 1);

    bridge_->preview_animation("DEMOMODE");
    EXPECT_EQ(bridge_->fx_active(), "DEMOMODE");
    EXPECT_EQ(ticker_->interval_ms(), 30);
    // 9.99 s is still inside the run and 10.01 s is past it, which brackets a length of ten
    // seconds. The second end raises the counter to 2: one hardware update for each finished run.
    wall_ += 9.99;
    ticker_->fire();
    EXPECT_TRUE(state_.modes.animating);
    wall_ += 0.02;
    ticker_->fire();
    EXPECT_FALSE(state_.modes.animating);
    EXPECT_EQ(applies, 2);
}

}  // namespace
}  // namespace vx::app

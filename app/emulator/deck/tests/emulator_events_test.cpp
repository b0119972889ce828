// Snapshots, the hardware pull and the simulated events of the virtual deck.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <QElapsedTimer>

#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QWidget>

#include "EmulatorApp.hpp"
#include "deck_fixture.hpp"

namespace vx::app {
namespace {

using testing::DeckRoot;

// Runs an EmulatorApp against recording callbacks and checks both what its lenses show and what it
// sends out. The fixture writes a temporary root with a three-button layout and one stored game,
// and make() wires the deck to the fixture's logs. Tests feed in a snapshot, a game or an event
// name, advance the simulation with run_pending_step() or the Qt event loop, then compare shown()
// and the logs with expected values. The callbacks hold the fixture's this, so a deck must not
// outlive it.
class DeckEvents : public ::testing::Test {
protected:
    DeckEvents() {
        root.picture(root.assets() / "Consol.png", 200, 100);
        root.write(root.assets() / "layout.json", json::parse(R"({
            "P1_A": {"rel_x": 0.2, "rel_y": 0.5, "rel_r": 0.05},
            "P1_B": {"rel_x": 0.5, "rel_y": 0.5, "rel_r": 0.05},
            "P1_C": {"rel_x": 0.8, "rel_y": 0.5, "rel_r": 0.05}})"));
        root.write(root.root() / "db.json", json::parse(R"({"sf2": {"controls": {"P1_A": "#00ff00"}}})"));
    }

    // The link callback reads connected at each call, so a test can drop the link after the deck
    // is built.
    std::unique_ptr<EmulatorApp> make(HwSnapshot snapshot = {}) {
        return std::make_unique<EmulatorApp>(
            &parent, root.root() / "db.json", root.assets(), 1320, false,
            [this](const std::string& id, const Rgb& c) { sets.emplace_back(id, c); },
            [this](const Rgb& c) { set_alls.push_back(c); }, [this] { ++shows; }, [this] { return connected; },
            std::move(snapshot), true,
            [this](const std::string& ctx, const std::string& what) { failures.push_back(ctx + ": " + what); });
    }

    // Every LED's lens colour, or "off".
    static std::vector<std::string> shown(const EmulatorApp& deck) {
        // Entries follow the order of deck.leds(), which the tests read as P1_A, P1_B, P1_C.
        // QColor::name() gives lower-case hex, so expected strings must be lower case too.
        std::vector<std::string> out;
        for (const auto& [id, led] : deck.leds())
            out.push_back(led->is_lit ? led->lens()->brush().color().name().toStdString() : "off");
        return out;
    }
    // Drops the calls made while building the deck or loading a game, so later checks count just
    // the step under test; failures and connected keep their values.
    void forget() {
        sets.clear();
        set_alls.clear();
        shows = 0;
    }

    DeckRoot root;
    QWidget parent;
    std::vector<std::pair<std::string, Rgb>> sets;
    std::vector<Rgb> set_alls;
    int shows = 0;
    bool connected = true;
    std::vector<std::string> failures;
};

using Shown = std::vector<std::string>;

TEST_F(DeckEvents, SnapshotPaintsEveryLedAndMirrorsNothing) {
    auto deck = make();
    forget();
    // P1_B lands halfway between red and blue: 255 / 2 = 127.5, cut to 127, gives #7f007f. OTHER
    // has no button and is passed over.
    deck->apply_snapshot(json::parse(R"({"P1_A": "255,0,0", "P1_B": {"pulse": true, "colors": ["#ff0000", "#0000ff"],
                                        "phase": -0.5}, "OTHER": "#ffffff"})"));
    EXPECT_EQ(shown(*deck), (Shown{"#ff0000", "#7f007f", "off"}));
    // P1_A and P1_B were lit and are not named here, so their going dark shows that a snapshot
    // replaces the whole picture instead of adding to it.
    deck->apply_snapshot(json::parse(R"({"P1_C": {"fx_mode": "STROBE", "phase": 1.2, "colors": ["#ffffff"]}})"));
    EXPECT_EQ(shown(*deck), (Shown{"off", "off", "off"}));
    deck->apply_snapshot(json::array({1, 2}));
    EXPECT_EQ(shown(*deck), (Shown{"off", "off", "off"}));
    EXPECT_TRUE(sets.empty());
    EXPECT_EQ(shows, 0);
}

TEST_F(DeckEvents, TheStopFlashBlinksRedThenRestoresTheGame) {
    auto deck = make();
    deck->load_profile_by_rom("sf2");
    forget();
    deck->trigger_event(" game_over ");
    EXPECT_EQ(set_alls, (std::vector<Rgb>{{0, 0, 0}}));
    const Shown red{"#d50000", "#d50000", "#d50000"}, dark{"off", "off", "off"};
    // trigger_event() has already painted the first frame, so six steps give seven frames. The
    // interval is asserted before each step because running one queues the next.
    std::vector<Shown> frames{shown(*deck)};
    for (int step = 1; step <= 6; ++step) {
        ASSERT_EQ(deck->simulation().pending_step_interval(), 150) << step;
        deck->simulation().run_pending_step();
        frames.push_back(shown(*deck));
    }
    // 0, 150, ... 750 ms, then the reset at 900 ms.
    EXPECT_EQ(frames, (std::vector<Shown>{red, dark, red, dark, red, dark, {"#00ff00", "off", "off"}}));
    EXPECT_EQ(deck->simulation().pending_step_interval(), -1);
    EXPECT_FALSE(deck->simulation().animation_running());
    const std::pair<std::string, Rgb> red_a{"P1_A", {213, 0, 0}};
    // One red call per red frame, then the stored green last: the restored game reaches the
    // hardware as well as the screen.
    EXPECT_EQ(std::count(sets.begin(), sets.end(), red_a), 3);
    EXPECT_EQ(sets.back(), (std::pair<std::string, Rgb>{"P1_A", {0, 255, 0}}));
}

// In the main window the records come from the catalogue's memory, edits not
// yet saved included; the file is not read for a preview.
TEST_F(DeckEvents, StoredColoursComeFromTheCatalogueWhenTheDeckHasOne) {
    auto deck = make();
    json db = json::parse(R"({"sf2": {"controls": {"P1_A": "#0000ff", "P1_C": "#ff0000"}}})");
    int reads = 0;
    // db is captured by reference, so the edit made below is visible to the deck without a save.
    // An unknown ROM yields a null json.
    deck->set_game_record_source([&](const std::string& rom) { return ++reads, db.value(rom, json()); });
    fs::remove(root.root() / "db.json");
    deck->load_profile_by_rom("sf2");
    EXPECT_EQ(shown(*deck), (Shown{"#0000ff", "off", "#ff0000"}));
    db["sf2"]["controls"]["P1_B"] = "#00ff00";
    deck->reset_to_static();
    EXPECT_EQ(shown(*deck), (Shown{"#0000ff", "#00ff00", "#ff0000"}));
    // One read for the load and one for the reset; because the reset asks again, it picks up the
    // new P1_B.
    EXPECT_EQ(reads, 2);
    deck->load_profile_by_rom("absent");
    EXPECT_EQ(shown(*deck), (Shown{"off", "off", "off"}));
}

TEST_F(DeckEvents, EventsResolveAliasesAndRunOneAtATime) {
    auto deck = make();
    deck->trigger_event("START");
    EXPECT_EQ(shown(*deck), (Shown{"#ff0000", "#ff0000", "#ff0000"}));
    EXPECT_EQ(deck->simulation().pending_step_interval(), 20);
    // The step moves the hue from 0 to 0.02: 0.02 x 6 x 255 = 30.6, cut to 30 (0x1e), is the green
    // part.
    deck->simulation().run_pending_step();
    EXPECT_EQ(shown(*deck)[0], "#ff1e00");  // hue 0.02
    deck->trigger_event("launch");
    EXPECT_EQ(shown(*deck)[0], "#ff0000");  // started over, not a second rainbow
    deck->trigger_event("Attract");
    EXPECT_EQ(shown(*deck)[0], "#00727f");
    EXPECT_EQ(deck->simulation().pending_step_interval(), 50);
    // This name darkens the deck and marks an animation as running but queues no step, so
    // stop_animation() is what clears the mark.
    deck->trigger_event("RAINBOW");
    EXPECT_EQ(shown(*deck), (Shown{"off", "off", "off"}));
    EXPECT_TRUE(deck->simulation().animation_running());
    EXPECT_EQ(deck->simulation().pending_step_interval(), -1);
    deck->simulation().stop_animation();
    EXPECT_FALSE(deck->simulation().animation_running());

    // A reset stops a running animation at its next step.
    deck->trigger_event("launch");
    deck->reset_to_static();
    // Runs the step left over from the launch by hand, to show that it neither paints a rainbow
    // colour nor queues a successor.
    deck->simulation().run_pending_step();
    EXPECT_EQ(shown(*deck), (Shown{"off", "off", "off"}));
    EXPECT_EQ(deck->simulation().pending_step_interval(), -1);
}

TEST_F(DeckEvents, PauseAndDeckOnlyEventsLeaveTheHardwareAlone) {
    auto deck = make();
    forget();
    deck->trigger_event("pause");
    EXPECT_EQ(shown(*deck), (Shown{"#aa8800", "#aa8800", "#aa8800"}));
    EXPECT_TRUE(sets.empty());
    EXPECT_EQ(set_alls, (std::vector<Rgb>{{0, 0, 0}}));
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(deck->simulation().animation_running());

    forget();
    // The second argument keeps the event on the deck. Six steps cover the whole flash, so its
    // closing reset must stay off the hardware too.
    deck->trigger_event("stop", true);
    for (int i = 0; i < 6; ++i) deck->simulation().run_pending_step();
    EXPECT_TRUE(sets.empty());
    EXPECT_TRUE(set_alls.empty());
    EXPECT_EQ(shows, 0);

    forget();
    connected = false;
    deck->trigger_event("idle");
    deck->simulation().run_pending_step();
    EXPECT_TRUE(sets.empty() && set_alls.empty() && shows == 0);
}

TEST_F(DeckEvents, RealTimersStepTheRainbow) {
    auto deck = make();
    deck->trigger_event("launch");
    // Nothing calls run_pending_step() here, so the change must come from a timer fired by
    // processEvents(). The one-second limit turns a dead timer into a failed check instead of an
    // endless loop.
    const auto first = shown(*deck);
    QElapsedTimer t;
    t.start();
    while (shown(*deck) == first && t.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_NE(shown(*deck), first);
}

TEST_F(DeckEvents, HardwarePullPaintsBareColoursRecordsOrStoredColours) {
    json answer = json::parse(R"({"P1_B": "#0000ff", "P1_C": "junk"})");
    bool fail = false;
    auto deck = make([&]() -> json {
        if (fail) throw std::runtime_error("service gone");
        return answer;
    });
    deck->load_profile_by_rom("sf2");
    // Called directly, so the result does not hang on the timer. The answer overrides the stored
    // green of P1_A, and "junk" is no colour, so P1_C is dark.
    deck->_sync_from_hw_state();
    EXPECT_EQ(shown(*deck), (Shown{"off", "#0000ff", "off"}));

    answer = json::parse(R"({"P1_A": {"color": "#ff0000"}, "P1_B": "#00ff00"})");
    deck->_sync_from_hw_state();
    EXPECT_EQ(shown(*deck), (Shown{"#ff0000", "#00ff00", "off"}));

    fail = true;
    // When the pull throws, the deck falls back to the stored colours: P1_A turns green and the
    // pulled colour of P1_B is dropped.
    deck->_sync_from_hw_state();
    EXPECT_EQ(shown(*deck), (Shown{"#00ff00", "off", "off"}));
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures.back(), "hw_snapshot: service gone");

    // The pull keeps running on its own every 120 ms.
    fail = false;
    answer = json::parse(R"({"P1_C": "#ffffff"})");
    QElapsedTimer t;
    t.start();
    while (shown(*deck)[2] == "off" && t.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(shown(*deck), (Shown{"off", "off", "#ffffff"}));
}

TEST_F(DeckEvents, FailingCallbacksAreRecordedAndIgnored) {
    bool link_fails = false;
    // A std::exception brings its text into the record, while the thrown int has none and is
    // recorded as "unknown failure".
    auto deck = std::make_unique<EmulatorApp>(
        &parent, root.root() / "db.json", root.assets(), 1320, false,
        [](const std::string&, const Rgb&) { throw std::runtime_error("set failed"); },
        [](const Rgb&) { throw 42; }, [] {},
        [&]() -> bool {
            if (link_fails) throw std::runtime_error("no link");
            return true;
        },
        HwSnapshot{}, false,
        [this](const std::string& ctx, const std::string& what) { failures.push_back(ctx + ": " + what); });
    EXPECT_NO_THROW(deck->trigger_event("launch"));
    EXPECT_NO_THROW(deck->load_profile_by_rom("sf2"));
    EXPECT_EQ(shown(*deck)[0], "#00ff00");
    const auto has = [&](const std::string& f) { return std::find(failures.begin(), failures.end(), f) != failures.end(); };
    EXPECT_TRUE(has("hw_set_all: unknown failure"));
    EXPECT_TRUE(has("hw_set: set failed"));

    link_fails = true;
    // A link check that throws counts as no link.
    deck->load_environment();
    EXPECT_TRUE(has("hw_connected: no link"));
    EXPECT_EQ(deck->deck_scene().badge_text(), "CONSOLE DISCONNECTED");
}

}  // namespace
}  // namespace vx::app

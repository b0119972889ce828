// The deck scene on the offscreen platform, in a temporary root with real
// files and modification times.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFrame>
#include <QGraphicsEllipseItem>
#include <QGraphicsSimpleTextItem>
#include <QWidget>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "EmulatorApp.hpp"
#include "deck_fixture.hpp"
#include "deckview/lanczos.hpp"
#include "game_list_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
using testing::DeckRoot;

// Builds decks on temporary files and checks geometry, captions, clicks, file reloads, stored
// colours and the stand-alone sidebar. DeckScene::make() puts an EmulatorApp in a frame inside
// host and routes its hardware callbacks into this recorder, so a test can compare the lens on
// screen with the calls sent out. layout_host() gives the frame a fixed size and must follow
// make(), which creates that frame. wait_until() runs the event loop for changes that arrive by
// timer or posted event. The stand-alone tests build their own window, and the last test compares
// stored scaled pictures with fresh resizes.
struct Recorder {
    std::vector<std::pair<std::string, Rgb>> sets;
    std::vector<Rgb> set_alls;
    int shows = 0;
    bool connected = true;
};

// The condition is tested before the clock, so one that already holds succeeds without running any
// events. After a timeout it is not tested again.
template <class Pred>
bool wait_until(Pred pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class DeckScene : public ::testing::Test {
protected:
    DeckScene() {
        root.picture(root.assets() / "Consol.png", 200, 100);
        root.write(root.assets() / "layout.json",
                   json::parse(R"({"P1_A": {"rel_x": 0.5, "rel_y": 0.5, "rel_r": 0.05, "label_type": "BELOW"}})"));
        host.resize(420, 420);
    }

    // With show false the host stays hidden and no events are run. The callbacks reach rec through
    // this, so a test may assign a fresh Recorder without building the deck again.
    std::unique_ptr<EmulatorApp> make(bool show = true) {
        auto app = std::make_unique<EmulatorApp>(
            &frame_parent(), root.root() / "db.json", root.assets(), 1320, false,
            [this](const std::string& id, const Rgb& c) { rec.sets.emplace_back(id, c); },
            [this](const Rgb& c) { rec.set_alls.push_back(c); }, [this] { ++rec.shows; },
            [this] { return rec.connected; }, HwSnapshot{}, false,
            [this](const std::string& ctx, const std::string& what) { failures.push_back(ctx + ": " + what); });
        if (show) {
            host.show();
            QApplication::processEvents();
        }
        return app;
    }
    // Created on first use and owned by host through Qt's parent link, so the raw pointer is valid
    // as long as host and must not be deleted here.
    QWidget& frame_parent() {
        if (!frame) frame = new QFrame(&host);
        return *frame;
    }
    // Dereferences frame, so make() must have run first. The 420 by 420 frame leaves a 400 by 400
    // viewport, and running the events lets the canvas redraw before positions are read.
    void layout_host() {
        frame->setGeometry(0, 0, 420, 420);
        QApplication::processEvents();
    }

    DeckRoot root;
    QWidget host;
    QFrame* frame = nullptr;
    Recorder rec;
    std::vector<std::string> failures;
};

QColor lens_colour(const VirtualLED& led) { return led.lens()->brush().color(); }

TEST_F(DeckScene, PlacesTheLedOnTheScaledPicture) {
    auto deck = make();
    layout_host();
    ASSERT_EQ(deck->canvas()->viewport()->size(), QSize(400, 400));
    ASSERT_EQ(deck->leds().size(), 1u);
    const VirtualLED& led = *deck->leds().front().second;
    // The 200 by 100 picture is doubled to fill the width, and the spare height is split: (400 -
    // 200) / 2 = 100. The button's centre is then x = 0.5 x 400 = 200 and y = 100 + 0.5 x 200 =
    // 200. Its radius is a share of the width, not the height: 0.05 x 400 = 20.
    EXPECT_EQ(deck->deck_scene().shown_w(), 400);
    EXPECT_EQ(deck->deck_scene().shown_h(), 200);
    EXPECT_EQ(deck->deck_scene().offset_y(), 100);
    EXPECT_DOUBLE_EQ(led.x(), 200.0);
    EXPECT_DOUBLE_EQ(led.y(), 200.0);
    EXPECT_DOUBLE_EQ(led.r(), 20.0);
    EXPECT_EQ(led.bezel()->rect(), QRectF(180, 180, 40, 40));
    // The glow reaches 1.3 radii: 20 x 1.3 = 26, so it starts at 200 - 26 = 174 and is 52 wide.
    EXPECT_EQ(led.glow()->rect(), QRectF(174, 174, 52, 52));
    EXPECT_EQ(led.caption()->text(), "A");
    // The caption's centre lies 12 pixels below the rim: 200 + 20 + 12 = 232.
    EXPECT_NEAR(led.caption()->sceneBoundingRect().center().y(), 232.0, 1.0);
    EXPECT_EQ(deck->deck_scene().badge_text(), "CONSOLE CONNECTED");
    EXPECT_TRUE(deck->deck_scene().notice_text().isEmpty());
    EXPECT_TRUE(failures.empty());
}

// The badge sits near the picture's top left corner, but never over a button:
// on a small deck the top row of the Vyra deck comes up under that corner.
TEST_F(DeckScene, TheConnectionBadgeCoversNoButtonAtAnySize) {
    root.write(root.assets() / "layout.json", json::parse(R"({
        "REWIND": {"rel_x": 0.40702, "rel_y": 0.1664, "rel_r": 0.01588, "label_type": "INSIDE"},
        "P1_START": {"rel_x": 0.45334, "rel_y": 0.1664, "rel_r": 0.01588, "label_type": "INSIDE"},
        "MENU": {"rel_x": 0.49967, "rel_y": 0.1664, "rel_r": 0.01588, "label_type": "INSIDE"},
        "P1_Y": {"rel_x": 0.27465, "rel_y": 0.3962, "rel_r": 0.01985, "label_type": "ABOVE"},
        "L_FLIPPER": {"rel_x": 0.0225, "rel_y": 0.45959, "rel_r": 0.01191, "label_type": "BELOW"}})"));
    auto deck = make();
    struct Case {
        QSize frame;
        bool at_its_corner;  // room there: the badge stays where it always was
    };
    for (const Case& c : {Case{{420, 420}, false}, Case{{620, 340}, false}, Case{{1340, 700}, true}}) {
        SCOPED_TRACE(std::to_string(c.frame.width()) + "x" + std::to_string(c.frame.height()));
        host.resize(c.frame);
        frame->setGeometry(QRect(QPoint(0, 0), c.frame));
        // Drawn again for the canvas's new size: the picture fills it one way.
        QSize view;
        // The new size reaches the canvas through layout events and a redraw, so the test waits
        // until the picture matches the viewport in width or height. A badge read earlier could
        // still belong to the previous size.
        ASSERT_TRUE(wait_until(
            [&] {
                QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                view = deck->canvas()->viewport()->size();
                return deck->leds().size() == 5u && (std::abs(deck->deck_scene().shown_w() - view.width()) <= 1 ||
                                                     std::abs(deck->deck_scene().shown_h() - view.height()) <= 1);
            },
            5000));
        const QRectF badge = deck->deck_scene().badge_rect();
        ASSERT_FALSE(badge.isEmpty());
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(view)).contains(badge)) << badge.x() << "," << badge.y();
        for (const auto& [id, led] : deck->leds()) {
            // The glow is larger than the bezel and a caption may lie outside it, so the union of
            // both is the area the badge must keep clear of. A button without a caption is
            // measured by its glow alone.
            QRectF covered = led->glow()->sceneBoundingRect();
            if (led->caption()) covered |= led->caption()->sceneBoundingRect();
            EXPECT_FALSE(badge.intersects(covered)) << id << " under the badge at " << badge.x() << "," << badge.y();
        }
        // The corner is inset by 3% of the width and 5% of the height, cut to whole pixels: a
        // picture 1320 by 660 gives 39.6, so 39, and 33.
        if (c.at_its_corner) {
            EXPECT_EQ(badge.topLeft().toPoint(), QPoint(deck->deck_scene().offset_x() + static_cast<int>(deck->deck_scene().shown_w() * 0.03),
                                                        deck->deck_scene().offset_y() + static_cast<int>(deck->deck_scene().shown_h() * 0.05)));
        }
    }
}

TEST_F(DeckScene, AnUnshownCanvasIsLaidOutFor1320By660) {
    auto deck = make(false);
    // The host is never shown, so the deck uses its fallback size: 1320 / 200 = 6.6, 100 x 6.6 =
    // 660, and the radius is 0.05 x 1320 = 66.
    ASSERT_EQ(deck->leds().size(), 1u);
    EXPECT_EQ(deck->deck_scene().shown_w(), 1320);
    EXPECT_EQ(deck->deck_scene().shown_h(), 660);
    EXPECT_DOUBLE_EQ(deck->leds().front().second->x(), 660.0);
    EXPECT_DOUBLE_EQ(deck->leds().front().second->r(), 66.0);
}

TEST_F(DeckScene, LabelsAndCaptionsFollowTheVirtualDeckRules) {
    root.write(root.assets() / "layout.json", json::parse(R"({
        "P2_X": {"rel_x": 0.1, "rel_y": 0.5, "rel_r": 0.02, "label_type": "BELOW"},
        "TRACKBALL": {"rel_x": 0.2, "rel_y": 0.5, "rel_r": 0.02, "label_type": "INSIDE"},
        "CUSTOM": {"rel_x": 0.3, "rel_y": 0.5},
        "MENU": {"rel_x": 0.4, "rel_y": 0.5, "rel_r": 0.02, "label_type": "INSIDE", "label": "Hub"},
        "P1_B": {"rel_x": 0.5, "rel_y": 0.5, "rel_r": 0.02, "label_type": "NONE", "led_enabled": false},
        "BROKEN": "not an object"})"));
    auto deck = make();
    // Six entries give five buttons: BROKEN is not an object and is skipped, while P1_B keeps its
    // place although its led_enabled is false.
    ASSERT_EQ(deck->leds().size(), 5u);
    // The file asks for BELOW here, yet P2_X is labelled ABOVE. CUSTOM shows the defaults: a
    // missing label_type becomes BELOW, a missing label the id, and a missing rel_r a radius of 0.
    EXPECT_EQ(deck->led("P2_X")->label_type(), "ABOVE");
    EXPECT_EQ(deck->led("TRACKBALL")->caption()->text(), "");
    EXPECT_EQ(deck->led("CUSTOM")->label_type(), "BELOW");
    EXPECT_EQ(deck->led("CUSTOM")->caption()->text(), "CUSTOM");
    EXPECT_DOUBLE_EQ(deck->led("CUSTOM")->r(), 0.0);
    EXPECT_EQ(deck->led("MENU")->inside_caption()->text(), "Hub");
    EXPECT_EQ(deck->led("P1_B")->caption(), nullptr);
    EXPECT_EQ(deck->led("BROKEN"), nullptr);
}

TEST_F(DeckScene, ClickToggleMirrorsOnlyWhileConnected) {
    auto deck = make();
    layout_host();
    VirtualLED* led = deck->led("P1_A");
    // The point is sqrt(10 x 10 + 5 x 5), about 11.2, from the centre at (200, 200) and so inside
    // the radius of 20. No game is loaded, so the button lights in the default #00E5FF, which is
    // sent as 0, 229, 255.
    deck->_on_canvas_click(210, 195);
    ASSERT_TRUE(led->is_lit);
    EXPECT_EQ(lens_colour(*led), QColor("#00E5FF"));
    ASSERT_EQ(rec.sets.size(), 1u);
    EXPECT_EQ(rec.sets[0], (std::pair<std::string, Rgb>{"P1_A", {0, 229, 255}}));
    EXPECT_EQ(rec.shows, 1);

    deck->_on_canvas_click(200, 200);
    EXPECT_FALSE(led->is_lit);
    EXPECT_EQ(rec.sets.back(), (std::pair<std::string, Rgb>{"P1_A", {0, 0, 0}}));

    rec = Recorder{};
    // The link is asked for at click time: the button on screen still toggles, but neither a
    // colour nor a show is sent.
    rec.connected = false;
    deck->_on_canvas_click(200, 200);
    EXPECT_TRUE(led->is_lit);
    deck->_on_canvas_click(250, 250);  // misses
    EXPECT_TRUE(led->is_lit);
    EXPECT_TRUE(rec.sets.empty());
    EXPECT_EQ(rec.shows, 0);
}

TEST_F(DeckScene, ANewerLayoutFileRedrawsAndAnOlderOneDoesNot) {
    auto deck = make();
    ASSERT_EQ(deck->leds().size(), 1u);
    const fs::path layout = root.assets() / "layout.json";
    root.write(layout, json::parse(R"({"P1_A": {"rel_x": 0.5, "rel_y": 0.5, "rel_r": 0.05},
                                       "P1_B": {"rel_x": 0.6, "rel_y": 0.5, "rel_r": 0.05}})"));
    // The file now holds two buttons, but its older time must keep it out. The 1200 ms wait is
    // longer than the second allowed for the newer file below, so a deck that reloaded on any
    // change would be caught.
    root.set_mtime(layout, std::chrono::seconds(-3600));
    EXPECT_FALSE(wait_until([&] { return deck->leds().size() == 2u; }, 1200));

    root.set_mtime(layout, std::chrono::seconds(5));
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(wait_until([&] { return deck->leds().size() == 2u; }, 2000));
    EXPECT_LT(t.elapsed(), 1000);
}

TEST_F(DeckScene, MissingOrUndecodableFilesShowNotices) {
    // Bytes that cannot be decoded count as a missing picture. Without a background neither
    // buttons nor badge are drawn, and the failure is recorded once.
    root.write(root.assets() / "Consol.png", std::string("this is no picture"));
    auto deck = make();
    EXPECT_EQ(deck->deck_scene().notice_text(), "BACKGROUND MISSING");
    EXPECT_TRUE(deck->leds().empty());
    EXPECT_TRUE(deck->deck_scene().badge_text().isEmpty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("background picture"), std::string::npos);

    // With a good picture the badge returns even though the layout is now absent. Calling
    // load_environment() directly makes the reload immediate, so no waiting is needed.
    root.picture(root.assets() / "Consol.png", 200, 100);
    fs::remove(root.assets() / "layout.json");
    deck->load_environment();
    EXPECT_EQ(deck->deck_scene().notice_text(), "LAYOUT MISSING");
    EXPECT_TRUE(deck->leds().empty());
    EXPECT_EQ(deck->deck_scene().badge_text(), "CONSOLE CONNECTED");

    // Valid JSON that is not an object is treated like a missing layout, whereas an entry with
    // nothing but rel_x is enough to clear the notice.
    root.write(root.assets() / "layout.json", std::string("[1, 2]"));
    deck->load_environment();
    EXPECT_EQ(deck->deck_scene().notice_text(), "LAYOUT MISSING");
    root.write(root.assets() / "layout.json", json::parse(R"({"P1_A": {"rel_x": 0.5}})"));
    deck->load_environment();
    EXPECT_TRUE(deck->deck_scene().notice_text().isEmpty());
    EXPECT_EQ(deck->leds().size(), 1u);
}

TEST_F(DeckScene, DeckChoiceOverridesAndStandIn) {
    // The shapes tell the two files apart: in a viewport 400 wide the 400 by 100 PNG is shown 100
    // high, while the square JPEG would be 400 high.
    root.picture(root.decks() / "Vyra" / "background.jpg", 100, 100, "JPG");
    root.picture(root.decks() / "Vyra" / "background.png", 400, 100);
    fs::create_directories(root.decks() / "Bare");
    root.write(root.decks() / "Bare" / "layout.json",
               json::parse(R"({"X1": {"rel_x": 0.1}, "X2": {"rel_x": 0.2}, "X3": {"rel_x": 0.3}})"));
    auto deck = make();
    layout_host();
    // No deck_config.json has been written yet, so Vyra is the deck used by default.
    EXPECT_EQ(deck->deck_name(), "Vyra");
    EXPECT_EQ(deck->deck_scene().shown_h(), 100);  // the 400 by 100 override, png before jpg

    root.write(root.config() / "deck_config.json", json({{"deck", "Bare"}}));
    deck->load_environment();
    EXPECT_EQ(deck->deck_name(), "Bare");
    EXPECT_EQ(deck->deck_scene().shown_h(), 200);  // the built-in 200 by 100 picture stands in
    EXPECT_EQ(deck->leds().size(), 3u);

    // A name made of path steps is not followed, although the fixture has an assets directory; the
    // choice falls back to Vyra.
    root.write(root.config() / "deck_config.json", json({{"deck", "../../assets"}}));
    deck->load_environment();
    EXPECT_EQ(deck->deck_name(), "Vyra");
}

TEST_F(DeckScene, LitColoursNearWhiteAndCatchlight) {
    auto deck = make();
    layout_host();
    VirtualLED* led = deck->led("P1_A");
    // A near-white colour is painted as pure white with its own rim colour. The reflection is
    // hidden while the glow stays.
    led->set_color("#fafafa");
    EXPECT_TRUE(led->near_white());
    EXPECT_EQ(lens_colour(*led), QColor("#ffffff"));
    EXPECT_EQ(led->lens()->pen().color(), QColor("#f7f7f7"));
    EXPECT_FALSE(led->reflection()->isVisible());
    EXPECT_TRUE(led->glow()->isVisible());

    // Only exact black means off, so a blue of 1 already lights the button. The loop below checks
    // that black is recognised with or without the # and as decimals with spaces around them.
    led->set_color("#000001");
    EXPECT_TRUE(led->is_lit);
    EXPECT_TRUE(led->reflection()->isVisible());
    for (const char* off : {"#000000", "000000", " 0,0,0 ", ""}) {
        led->set_color(std::string(off));
        EXPECT_FALSE(led->is_lit) << off;
        EXPECT_EQ(lens_colour(*led), QColor("#444444"));
    }

    led->set_color("#ff0000");
    // Setting the value and applying it are two calls: toggle_catchlight() is what brings the lit
    // button in line with the new setting.
    deck->set_catchlight_var(false);
    deck->toggle_catchlight();
    EXPECT_FALSE(led->reflection()->isVisible());
    frame->setGeometry(0, 0, 300, 300);
    QApplication::processEvents();
    ASSERT_EQ(deck->canvas()->viewport()->width(), 280);
    // The smaller frame gives a 280 pixel viewport and a new layout, so the buttons are fetched
    // from the deck again instead of through led. Red matters here: a near-white colour would hide
    // the reflection whatever the setting.
    for (const auto& [id, l] : deck->leds()) {
        l->set_color("#ff0000");
        EXPECT_FALSE(l->reflection()->isVisible());
    }
}

TEST_F(DeckScene, StoredColoursUseTheExactRomKey) {
    root.write(root.root() / "db.json", json::parse(R"({"SF2": {"controls": {"P1_A": "0,255,0|#ff0000", "NOPE": "red"}},
                                                       "broken": {"controls": [1]}})"));
    auto deck = make();
    // The stored key is SF2, and lookup is case-sensitive, so the lower-case name finds no
    // colours.
    deck->load_profile_by_rom("sf2");
    EXPECT_FALSE(deck->led("P1_A")->is_lit);
    EXPECT_TRUE(deck->profile_colors().empty());

    rec = Recorder{};
    deck->load_profile_by_rom("SF2");
    EXPECT_EQ(lens_colour(*deck->led("P1_A")), QColor("#00ff00"));
    EXPECT_EQ(deck->profile_colors().at("P1_A"), std::optional<std::string>("#00ff00"));
    EXPECT_EQ(rec.set_alls, (std::vector<Rgb>{{0, 0, 0}}));
    // Of "0,255,0|#ff0000" the part before the bar is used, and the profile keeps it as #00ff00.
    // NOPE has no button, so a single colour is sent after the black set_all.
    EXPECT_EQ(rec.sets, (std::vector<std::pair<std::string, Rgb>>{{"P1_A", {0, 255, 0}}}));
    EXPECT_EQ(rec.shows, 2);

    // A click lights a button in its stored colour.
    deck->_on_canvas_click(deck->led("P1_A")->x(), deck->led("P1_A")->y());
    // The first click turned the lit button off and this one lights it again. The position is read
    // from the button because this test sets no fixed canvas size.
    deck->_on_canvas_click(deck->led("P1_A")->x(), deck->led("P1_A")->y());
    EXPECT_EQ(lens_colour(*deck->led("P1_A")), QColor("#00ff00"));

    // Here controls is an array, not an object, so the game has no usable colours and the previous
    // game's green must not stay lit.
    deck->load_profile_by_rom("broken");
    EXPECT_FALSE(deck->led("P1_A")->is_lit);
}

TEST(DeckStandAlone, SidebarListsGamesAndRunsEvents) {
    DeckRoot root;
    root.picture(root.assets() / "Consol.png", 200, 100);
    root.write(root.assets() / "layout.json", json::parse(R"({"P1_A": {"rel_x": 0.5, "rel_y": 0.5, "rel_r": 0.05}})"));
    root.write(root.root() / "db.json", json::parse(R"({"zed": {"controls": {"P1_A": "#123456"}}, "Abc": {}, "abc": {}})"));
    QWidget window;
    // Built without callbacks, the deck sets up the window itself, with title, size and sidebar.
    // It is declared after the window and therefore destroyed before it.
    EmulatorApp deck(&window, root.root() / "db.json", root.assets());
    EXPECT_EQ(window.windowTitle(), "VX V2.0 - CONSOLE VISUALIZER");
    EXPECT_EQ(window.size(), QSize(1100, 750));
    // The catalogue's rows, as the EMULATOR tab lists them: one row for the
    // two spellings of one key.
    ASSERT_NE(deck.sidebar()->game_list(), nullptr);
    EXPECT_EQ(lines_of(deck.sidebar()->game_list()), (QStringList{"abc", "zed"}));
    ASSERT_TRUE(choose(deck.sidebar()->game_list(), "zed"));
    EXPECT_EQ(deck.current_rom(), std::optional<std::string>("zed"));
    EXPECT_EQ(deck.led("P1_A")->lens()->brush().color(), QColor("#123456"));

    const QStringList captions = [&] {
        QStringList out;
        for (auto* b : window.findChildren<QPushButton*>()) out << b->text();
        return out;
    }();
    for (const char* c : {"QUIT", "\u25B6  LAUNCH EVENT", "\u23F8  PAUSE MENU", "\u23F9  STOP / GAME OVER",
                          "\u27F3  IDLE / ATTRACT", "\u2716  RESET TO STATIC"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(c))) << c;
    // Pressing the real button shows that the sidebar is wired to the events: the pause colour
    // replaces the game's #123456.
    for (auto* b : window.findChildren<QPushButton*>())
        if (b->text().contains("PAUSE")) b->click();
    EXPECT_EQ(deck.led("P1_A")->lens()->brush().color(), QColor("#AA8800"));
    EXPECT_EQ(deck.deck_scene().badge_text(), "CONSOLE DISCONNECTED");

    deck.sidebar()->catchlight_check()->setChecked(false);
    EXPECT_FALSE(deck.catchlight_var());
    EXPECT_FALSE(deck.led("P1_A")->reflection()->isVisible());
}

// A stand-alone deck window opened in the application's process views the
// application's catalogue. A game the catalogue writes is in its list at
// once; the game the operator highlighted stays highlighted and on the deck,
// and the write does not pick it again.
TEST(DeckStandAlone, ADatabaseWriteShowsTheGameAndKeepsTheHighlightedOne) {
    DeckRoot root;
    root.picture(root.assets() / "Consol.png", 200, 100);
    root.write(root.assets() / "layout.json", json::parse(R"({"P1_A": {"rel_x": 0.5, "rel_y": 0.5, "rel_r": 0.05}})"));
    const fs::path db = root.root() / "data" / "games" / "VX_GameData_V3.json";
    root.write(db, json::parse(R"({"Zed": {"metadata": {"title": "Zed"}, "controls": {"P1_A": "#123456"}},)"
                               R"( "abc": {"metadata": {"title": "Abc"}}})"));
    AppState state;
    AppEvents events;
    announce_model_changes(state, events);
    state.games.load(db);
    QWidget window;
    // The deck receives pointers to state and events, so both are declared before it and outlive
    // it.
    EmulatorApp deck(&window, db, root.assets(), 1320, true, {}, {}, {}, {}, {}, false, {}, DeckGames{&state, &events});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    GameListView& list = *deck.sidebar()->game_list();
    // The click below needs a real row rectangle, so the list must first be visible and at least
    // twelve text lines high.
    ASSERT_TRUE(wait_until([&] { return list.isVisible() && list.height() >= 12 * list.fontMetrics().height(); }, 5000));
    EXPECT_EQ(lines_of(&list), (QStringList{"Abc", "Zed"}));

    // The row is looked up by its text in the filter model, and visualRect() gives viewport
    // coordinates, which is why the click goes to the viewport and not to the list.
    const QRect zed = list.visualRect(list.filter().index(list.filter().row_of_text("Zed"), 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, zed.center());
    ASSERT_EQ(deck.current_rom(), std::optional<std::string>("Zed"));
    EXPECT_EQ(lens_colour(*deck.led("P1_A")), QColor("#123456"));
    // This differs from the stored #123456 on purpose: if the write picked the game again, the
    // lens would turn back and the last colour check would fail.
    deck.led("P1_A")->set_color("#00ff00");  // a click on the deck since

    state.games.put("dkong", json::parse(R"({"metadata": {"title": "Donkey Kong"}})"));
    ASSERT_EQ(state.games.save(), std::nullopt);
    // The list changes while the event loop runs, so the test waits for it. The row shows the
    // title, not the key dkong, and sorts between the other two.
    ASSERT_TRUE(wait_until([&] { return lines_of(&list).contains("Donkey Kong"); }, 5000));
    EXPECT_EQ(lines_of(&list), (QStringList{"Abc", "Donkey Kong", "Zed"}));
    EXPECT_EQ(list.selected_text(), "Zed");
    EXPECT_EQ(deck.current_rom(), std::optional<std::string>("Zed"));
    EXPECT_EQ(lens_colour(*deck.led("P1_A")), QColor("#00ff00"));
    EXPECT_TRUE(root.read_json(db).contains("dkong"));
}


// A size seen again takes the picture kept for it; each picture is the one
// a fresh resize makes, also after the source changed or the kept sizes
// were pushed out by others.
TEST(ScaledBoardPicture, EverySizeGivesWhatAFreshResizeGives) {
    QImage source(64, 32, QImage::Format_ARGB32);
    // Red is at most 63 x 4 = 252 and green at most 31 x 8 = 248, so neither wraps and each pixel
    // has a colour of its own. A picture scaled from the wrong content would then differ.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) source.setPixel(x, y, qRgb(x * 4, y * 8, (x * y) % 256));
    ScaledPictures pictures;
    const auto check = [&](int w, int h) {
        EXPECT_EQ(pictures.get(source, w, h), deckview::resize_lanczos(source, w, h)) << w << "x" << h;
    };
    // 40 by 20 comes back once after one other size and once more after three, which covers both a
    // quick return and one after several sizes in between.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{40, 20}, {52, 26}, {40, 20}, {30, 15}, {20, 10},
                                                               {16, 8}, {40, 20}, {52, 26}})
        check(w, h);
    const QImage& kept = pictures.get(source, 40, 20);
    // Addresses are compared because a second resize would have equal pixels and pass a comparison
    // of content.
    EXPECT_EQ(&kept, &pictures.get(source, 40, 20));  // taken from the kept ones, not made again
    // The size stays 40 by 20, so a picture looked up by size alone would come back with the old
    // pixel.
    source.setPixel(10, 10, qRgb(255, 255, 255));     // a changed picture is scaled anew
    check(40, 20);
}

}  // namespace
}  // namespace vx::app

// The GAME MANAGER's assignment boxes on a test host with the real reference
// libraries, a recording effects preview and a real database file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include "map_preview.hpp"
#include "GameManagerTab.hpp"
#include "ModernButton.hpp"
#include "TestHost.hpp"
#include "effects_services.hpp"
#include "event_bindings.hpp"
#include "game_library.hpp"
#include "gm_assignment_part.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"
#include "vx/app_paths.hpp"
#include "vx/game_db.hpp"
#include "vx_testing.hpp"
#include "game_list_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
namespace vt = vx::testing;

// Keeps the names passed to preview_animation in call order, so a test can check what was played
// and also that nothing was. The base class supplies the other effects services.
class RecordingEffects : public NullEffectsServices {
public:
    // Given with RAINBOW first, yet the animation lists show NONE, "FX: Calm", RAINBOW, as the New
    // Game test expects.
    std::vector<std::string> _get_shared_effect_options() const override { return {"RAINBOW", "FX: Calm"}; }
    void preview_animation(const std::string& anim) override { previews.push_back(anim); }
    std::vector<std::string> previews;
};

class AssignHost : public TestHost {
public:
    // The base is built before the members, so model() can already be handed to libs here.
    AssignHost() : libs(model()) {}
    ReferenceLibraries* libraries() override { return &libs; }
    EffectsServices& effects() override { return fx; }
    ReferenceLibraries libs;
    RecordingEffects fx;
};

// Each test gets its own directory, host and built tab. The helpers below work through real clicks
// on widgets found by object name, and the results are read from the status field, the database
// file or the model.
class GmAssign : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is moved before the host exists, so the paths in its model point into the
        // temporary directory.
        vx::override_app_root_for_tests(root_.path());
        fs::create_directories(root_ / "data" / "config");
        // The two games start from different states: galaga has a control colour but no profile,
        // sf2 has a start effect but no events. Galaga's blue P1_A is also the colour counted in
        // the map preview.
        vt::write_text(root_ / "data" / "games" / "VX_GameData_V3.json", R"({
            "galaga": {"catalog_override": {"title": "Galaga"}, "controls": {"P1_A": "0,0,255"}},
            "sf2": {"catalog_override": {"title": "Street Fighter II"}, "profile": {"fx_on_start": "RAINBOW"}}})");
        host_ = std::make_unique<AssignHost>();
        AppState& s = host_->model();
        // The file is called "Neo Map 2" but names itself "Neo Map #2!". The tests pick it by the
        // inner name, which is the one the lists show.
        vt::write_text(s.paths.keymap_dir / "Neo Map 2.json",
                       R"({"name": "Neo Map #2!", "controls": {"P1_A": "#FF0000", "MENU": "off"}})");
        s.games.load(s.paths.game_db_path);
        s.deck.led_state = led::initial_led_state({});
        tab_ = std::make_unique<GameManagerTab>(*host_);
        tab_->build(host_->new_frame());
        // The window is shown and its events handled so that the layout gives the widgets real
        // sizes; the clicks below are aimed at the centres of their rectangles.
        host_->window()->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The tab was built on a reference to the host, so it has to go first.
        tab_.reset();
        host_.reset();
    }
    template <typename W>
    W* find(QWidget* in, const char* name) {
        // A missing widget is reported but the test goes on, because an ASSERT needs a function
        // returning void. The null comes back to the caller, which is why press tests it and pick
        // asserts it.
        auto* w = in->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The object name is "gm_" plus the caption, so ASSIGN is found as gm_ASSIGN. The box matters,
    // since several boxes have a button with the same caption.
    void press(QWidget* box, const char* caption) {
        auto* b = find<ModernButton>(box, (std::string("gm_") + caption).c_str());
        if (b) QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    void pick(QWidget* box, const char* list_name, const char* text) {
        auto* list = find<QListWidget>(box, list_name);
        ASSERT_TRUE(list);
        const auto items = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty()) << text;
        // A row outside the visible part cannot be hit, so it is scrolled in first. The click goes
        // to the viewport because visualItemRect is in the viewport's coordinates.
        list->scrollToItem(items.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
    }
    void select_game(const char* title) {
        auto* list = tab_->gm_listbox();
        ASSERT_TRUE(choose(list, title));
        QApplication::processEvents();
        // Compared as std::string, so the text counts and not the pointer. An ASSERT that fails
        // here leaves only this helper; the failure is recorded and the test body runs on.
        ASSERT_EQ(tab_->gm_selected_rom().value_or(""), title == std::string("Galaga") ? "galaga" : "sf2");
    }
    std::string status() { return tab_->gm_field("preview_status"); }
    // Read anew from disk at each call, so it shows what was really written and not the model's
    // copy.
    json file() { return json::parse(vt::read_text(host_->model().paths.game_db_path)); }

    // Destruction runs upwards from the last member: the tab, then the host, then the directory
    // their files are in.
    vt::TempDir root_;
    std::unique_ptr<AssignHost> host_;
    std::unique_ptr<GameManagerTab> tab_;
};

TEST_F(GmAssign, QuickAssignStoresTheBindingAndAFailedWriteShowsNoStatus) {
    select_game("Galaga");
    QWidget* quick = tab_->quick_assign_frame();
    auto* line = find<QLabel>(quick, "quick_selection_label");
    EXPECT_EQ(line->text(), "Event: GAME_START | Asset: NONE | Map: Current Deck");
    pick(quick, "quick_anim_list", "RAINBOW");
    pick(quick, "quick_map_list", "Neo Map #2!");
    EXPECT_EQ(line->text(), "Event: GAME_START | Asset: RAINBOW | Map: Neo Map #2!");
    press(quick, "ASSIGN");
    EXPECT_EQ(status(), "Assigned: GAME_START -> RAINBOW (Neo Map #2!)");
    // A GAME_START binding is stored twice: with its map under events, and as the bare animation
    // name in fx_on_start.
    EXPECT_EQ(file()["galaga"]["profile"],
              json::parse(R"({"events": {"GAME_START": {"animation": "RAINBOW", "button_map": "Neo Map #2!"}},
                              "fx_on_start": "RAINBOW"})"));
    EXPECT_EQ(tab_->gm_field("fx_on_start"), "RAINBOW");
    // The reload keeps the event and shows its binding.
    EXPECT_EQ(line->text(), "Event: GAME_START | Asset: RAINBOW | Map: Neo Map #2!");

    // A write that fails: the error box, the memory as it was, no status.
    const json before = host_->model().games.db()["galaga"];
    // A plain file stands where the path needs a directory, so the write fails whatever rights the
    // user running the test has.
    vt::write_text(root_ / "blocker", "x");
    host_->model().paths.game_db_path = root_ / "blocker" / "VX_GameData_V3.json";
    pick(quick, "quick_anim_list", "NONE");
    press(quick, "ASSIGN");
    ASSERT_FALSE(host_->prompts.shown.empty());
    EXPECT_EQ(host_->prompts.shown.back().title, "Error");
    // Still the text of the earlier success: the attempt to assign NONE must not report itself as
    // done.
    EXPECT_EQ(status(), "Assigned: GAME_START -> RAINBOW (Neo Map #2!)");
    // The model's record equals the copy taken before the attempt, so memory and the last good
    // file do not drift apart.
    EXPECT_EQ(host_->model().games.db()["galaga"], before);
}

TEST_F(GmAssign, PreviewsChangeNoFileAndSayWhenTheServiceIsOffline) {
    select_game("Street Fighter II");
    const std::string before = vt::read_text(host_->model().paths.game_db_path);
    QWidget* box = tab_->event_assignment_frame();
    pick(box, "anim_list", "NONE");
    pick(box, "btn_map_list", "Neo Map #2!");
    pick(box, "event_list", "GAME_START");
    press(box, "PREVIEW");
    EXPECT_EQ(status(), "Preview: GAME_START -> NONE (Neo Map #2!) | Lumora offline: emulator preview only.");
    EXPECT_TRUE(host_->fx.previews.empty());
    // The preview does change the deck in memory: "#FF0000" for P1_A in the chosen map arrives as
    // 255, 0, 0.
    EXPECT_EQ(host_->model().deck.led_state["P1_A"]["primary"], json::array({255, 0, 0}));

    // The quick PREVIEW with NONE plays the event's binding (only fx_on_start).
    press(tab_->quick_assign_frame(), "PREVIEW");
    EXPECT_EQ(status(),
              "Preview: GAME_START -> RAINBOW (Current Deck) | Effect started. | Lumora offline: emulator preview only.");
    // Exactly one entry: the first preview, with NONE, played nothing, and the second took RAINBOW
    // from sf2's fx_on_start.
    EXPECT_EQ(host_->fx.previews, (std::vector<std::string>{"RAINBOW"}));
    EXPECT_EQ(vt::read_text(host_->model().paths.game_db_path), before);
}

TEST_F(GmAssign, ALibraryAnimationPreviewsItsStepListOnTheSequenceRunner) {
    // The sequences asked of the session's runner.
    std::vector<std::string> started;
    // Each request is noted as event and step count, so two steps for GAME_START read
    // "GAME_START:2".
    QObject::connect(&host_->events(), &AppEvents::animation_sequence_requested, &host_->events(),
                     [&](const json& steps, const std::string& event) { started.push_back(event + ":" + std::to_string(steps.size())); });
    // The library is filled after the tab was built, so the lists need the refresh below before
    // "Intro" can be picked.
    host_->libs.animation_library = json::parse(R"({"Intro": {"events": {
        "GAME_START": [{"anim": "RAINBOW", "duration": 1.5}, {"anim": "FX: Calm", "duration": 3.0}]}}})");
    select_game("Galaga");
    tab_->_gm_refresh_reference_lists();
    QWidget* box = tab_->event_assignment_frame();
    pick(box, "anim_list", "Intro");
    pick(box, "event_list", "GAME_START");
    press(box, "PREVIEW");
    EXPECT_EQ(status(), "Preview: GAME_START -> Intro (Current Deck) | Sequence started (2 steps). | Lumora offline: "
                        "emulator preview only.");
    // GAME_QUIT falls back to the animation's DEFAULT and IDLE lists: none here.
    pick(box, "event_list", "GAME_QUIT");
    press(box, "PREVIEW");
    // Only the start of the status is compared; rfind with position 0 matches nowhere else.
    EXPECT_EQ(status().rfind("Preview: GAME_QUIT -> Intro (Current Deck) | No sequence for event.", 0), 0u) << status();
    // GAME_QUIT added no request. The steps went to the sequence runner alone, so the effects
    // service recorded no preview either.
    EXPECT_EQ(started, (std::vector<std::string>{"GAME_START:2"}));
    EXPECT_TRUE(host_->fx.previews.empty());
}

// The arrow keys move a quick choice as a click does.
TEST_F(GmAssign, ArrowKeysInAQuickListMoveItsChoice) {
    select_game("Galaga");
    QWidget* quick = tab_->quick_assign_frame();
    auto* events = find<QListWidget>(quick, "quick_event_list");
    events->setFocus();
    QTest::keyClick(events, Qt::Key_Down);  // GAME_START -> GAME_QUIT
    pick(quick, "quick_anim_list", "RAINBOW");
    auto* anims = find<QListWidget>(quick, "quick_anim_list");
    QTest::keyClick(anims, Qt::Key_Up);  // RAINBOW -> "FX: Calm", and back
    QTest::keyClick(anims, Qt::Key_Down);
    EXPECT_EQ(find<QLabel>(quick, "quick_selection_label")->text(),
              "Event: GAME_QUIT | Asset: RAINBOW | Map: Current Deck");
    press(quick, "ASSIGN");
    // The event was chosen by key alone and never clicked, so this shows that the key reaches the
    // assignment as well as the label.
    EXPECT_EQ(status(), "Assigned: GAME_QUIT -> RAINBOW (Current Deck)");
}

// Pixels of the map preview in the colour of one button.
int preview_pixels_of(QWidget* canvas, QColor colour) {
    // grab() renders the widget as it would be painted. Only exact matches of the colour count, so
    // blended edge pixels are left out.
    const QImage img = canvas->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == colour;
    return n;
}

TEST_F(GmAssign, NewGameStartsTheQuickBoxAndTheMapPreviewOver) {
    select_game("Galaga");
    QWidget* quick = tab_->quick_assign_frame();
    auto* canvas = tab_->map_preview_frame()->findChild<QWidget*>("gm_preview_canvas");
    ASSERT_NE(canvas, nullptr);
    // The preview's page in front, so the canvas has its width.
    for (auto* pages : tab_->map_preview_frame()->window()->findChildren<QTabWidget*>())
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->isAncestorOf(canvas)) pages->setCurrentIndex(i);
    QApplication::processEvents();
    // The blue must be there first, or the count of zero at the end would prove nothing.
    EXPECT_GT(preview_pixels_of(canvas, QColor(0, 0, 255)), 0);  // galaga's P1_A
    pick(quick, "quick_event_list", "GAME_QUIT");
    pick(quick, "quick_map_list", "Neo Map #2!");
    // Text in the search entry is one more thing New Game has to reset, along with the three
    // choices and the lists.
    QTest::keyClicks(find<QLineEdit>(quick, "quick_anim_search"), "rain");
    pick(quick, "quick_anim_list", "RAINBOW");
    auto* line = find<QLabel>(quick, "quick_selection_label");
    ASSERT_EQ(line->text(), "Event: GAME_QUIT | Asset: RAINBOW | Map: Neo Map #2!");

    tab_->gm_new_game();
    QApplication::processEvents();
    EXPECT_EQ(line->text(), "Event: GAME_START | Asset: NONE | Map: Current Deck");
    EXPECT_TRUE(find<QLineEdit>(quick, "quick_anim_search")->text().isEmpty());
    // Gives a list's rows in order and its selected text, or an empty text unless exactly one row
    // is selected. A label that is right over a wrong highlight would therefore still fail.
    const auto shown = [&](const char* name) {
        std::vector<std::string> out;
        auto* list = find<QListWidget>(quick, name);
        for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
        const auto sel = list->selectedItems();
        return std::pair{out, sel.size() == 1 ? sel.front()->text().toStdString() : std::string()};
    };
    EXPECT_EQ(shown("quick_event_list"), std::pair(_gm_known_events(), std::string("GAME_START")));
    EXPECT_EQ(shown("quick_anim_list"),
              std::pair(std::vector<std::string>{"NONE", "FX: Calm", "RAINBOW"}, std::string("NONE")));
    EXPECT_EQ(shown("quick_map_list"),
              std::pair(std::vector<std::string>{"Current Deck", "Neo Map #2!"}, std::string("Current Deck")));
    canvas->repaint();
    EXPECT_EQ(preview_pixels_of(canvas, QColor(0, 0, 255)), 0);
}

TEST_F(GmAssign, TheGridAssignsAGroupWithItsBandAndThePreviewHasRoomForItsFullPlan) {
    select_game("Galaga");
    QWidget* box = tab_->button_map_frame();
    // With "Selected" and no button chosen in the grid, ASSIGN answers with a prompt.
    find<QComboBox>(box, "button_assign_group_var")->setCurrentText("Selected");
    press(box, "ASSIGN");
    EXPECT_EQ(host_->prompts.shown.back().text, "Select buttons (or set Group to All/Player/Admin).");

    find<QComboBox>(box, "button_assign_group_var")->setCurrentText("Player 1");
    find<QComboBox>(box, "button_assign_var")->setCurrentText("Bass");
    // P1_B gets a band of four colours in the deck. ASSIGN writes it to the game's controls as
    // "1,2,3|0,0,0|0,0,0|0,0,0", with commas inside a colour and bars between colours.
    host_->model().deck.led_state["P1_B"]["colors"] = json::parse("[[1,2,3],[0,0,0],[0,0,0],[0,0,0]]");
    press(box, "ASSIGN");
    const json galaga = file()["galaga"];
    // The number is taken from the file and must agree with the status text; the test itself asks
    // only for at least ten.
    const size_t n = galaga["profile"]["button_assignments"].size();
    EXPECT_GE(n, 10u);
    EXPECT_EQ(status(), "Assigned " + std::to_string(n) + " button(s) to galaga (Bass).");
    EXPECT_EQ(galaga["profile"]["button_assignments"]["P1_A"], "Bass");
    EXPECT_EQ(galaga["controls"]["P1_B"], "1,2,3|0,0,0|0,0,0|0,0,0");

    auto* canvas = tab_->map_preview_frame()->findChild<QWidget*>("gm_preview_canvas");
    ASSERT_NE(canvas, nullptr);
    EXPECT_GE(canvas->minimumWidth(), MAP_PREVIEW_MIN_WIDTH);
    EXPECT_GE(canvas->minimumHeight(), MAP_PREVIEW_MIN_HEIGHT);
}

}  // namespace
}  // namespace vx::app

// The Composer page and the canvas animation preview on a test host with the
// window's reference libraries on the host's own model (files in a
// temporary root) and a record of what reached the deck.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "AppState.hpp"
#include "FxEditorTab.hpp"
#include "fx_quick_test.hpp"
#include "ModernButton.hpp"
#include "TestHost.hpp"
#include "animation_preview.hpp"
#include "composer_page.hpp"
#include "draw_canvas.hpp"
#include "event_bindings.hpp"
#include "engine/presets.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"
#include "vx/app_paths.hpp"
#include "vx/text.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;

// The host is its own effects service, so a call that would reach the deck ends up in previews or
// all_offs, where a test can count it. The base class is built before the members, which lets libs
// be constructed on model().
class ComposerHost : public TestHost, public NullEffectsServices {
public:
    ComposerHost() : libs(model()) {
        // Library changes are passed on as the host's signal, which is how an open tab hears of a
        // write and refreshes its lists.
        libs.refresh_views = [this](const std::string& reason) { Q_EMIT events().libraries_changed(reason); };
    }
    ReferenceLibraries* libraries() override { return &libs; }
    EffectsServices& effects() override { return *this; }
    void preview_animation(const std::string& anim) override { previews.push_back(anim); }
    void all_off() override { ++all_offs; }

    ReferenceLibraries libs;
    std::vector<std::string> previews;
    int all_offs = 0;
};

// Builds a fresh host and temporary root for every test; the tab is made by build() so that a test
// can choose the library first. Members are destroyed in reverse order, so the temporary directory
// outlives the host and the tab.
class ComposerPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is redirected before the host exists, so nothing the host does while being
        // built works on the real directory.
        override_app_root_for_tests(root_.path());
        host_ = std::make_unique<ComposerHost>();
        host_->model().effects.preset_map = get_preset_map();
        host_->model().deck.led_state = led::initial_led_state({"P1_A", "P1_B", "P2_A"});
        // Just the parent directory is made: the library file appears when a test's action writes
        // it.
        fs::create_directories(library_file().parent_path());
    }
    void TearDown() override {
        // The tab was built on a reference to the host and has to go first.
        tab_.reset();
        host_.reset();
    }
    FxEditorTab& build(const json& library = json::object()) {
        // The library is put in memory before the tab is built, so the lists are filled from it at
        // once. The file stays untouched, and whatever library_on_disk() later finds was written
        // by the page.
        host_->libs.animation_library = library;
        tab_ = std::make_unique<FxEditorTab>(*host_);
        tab_->build(host_->new_frame());
        // Shown and processed once so that the widgets have their layout before press() aims at
        // the middle of a button.
        host_->window()->show();
        QApplication::processEvents();
        return *tab_;
    }
    ComposerPage& page() { return tab_->composer(); }
    fs::path library_file() { return host_->model().paths.animation_library_path; }
    // Parsing throws when the file is missing or broken, so a write that did not happen fails the
    // test here.
    json library_on_disk() { return json::parse(testing::read_text(library_file())); }
    QListWidget* list(const char* key) { return qobject_cast<QListWidget*>(tab_->control(key)); }
    std::vector<std::string> rows(const char* key) {
        std::vector<std::string> out;
        for (int i = 0; i < list(key)->count(); ++i) out.push_back(list(key)->item(i)->text().toStdString());
        return out;
    }
    // As the operator's click: the list's handler runs.
    void pick(const char* key, const std::string& text) {
        const auto found = list(key)->findItems(QString::fromStdString(text), Qt::MatchExactly);
        // A fatal assertion in a helper leaves the helper alone; the test goes on with the failure
        // recorded.
        ASSERT_EQ(found.size(), 1) << text;
        // Clearing first makes picking the row that is already selected count as a change again.
        list(key)->clearSelection();
        found.front()->setSelected(true);
    }
    void type(const char* key, const std::string& text) {
        auto* e = qobject_cast<QLineEdit*>(tab_->control(key));
        e->setText("");
        // Real key events, one per character, so handlers that react to typing run as well as
        // those that react to a changed text.
        QTest::keyClicks(e, QString::fromStdString(text));
    }
    // The composer page's nth button of that caption.
    void press(const std::string& caption, int nth = 0) {
        // The two off buttons are looked for in the whole window; other captions are searched on
        // the notebook's second page alone, so an equal caption elsewhere cannot be hit by
        // mistake.
        QWidget* scope = caption == "ALL OFF" || caption == "GLOBAL OFF" ? tab_->fx_editor_window.data()
                                                                         : tab_->fx_editor_window->findChild<QTabWidget*>("workstation_notebook")->widget(1);
        for (auto* b : scope->findChildren<ModernButton*>())
            if (b->text() == caption && nth-- == 0) {
                // The count goes down on a matching caption only, as the comparison before it
                // short-circuits: with nth = 1 the first match is passed over and the second one
                // pressed.
                const QPointF at(b->width() / 2.0, b->height() / 2.0);
                QMouseEvent down(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QMouseEvent up(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                               Qt::NoModifier);
                // sendEvent delivers at once, so the button's handler has finished by the time
                // press() returns and the test can check its effect directly.
                QApplication::sendEvent(b, &down);
                QApplication::sendEvent(b, &up);
                return;
            }
        FAIL() << "no button " << caption;
    }
    std::string status() { return qobject_cast<QLabel*>(tab_->control("composer_status_var"))->text().toStdString(); }
    std::vector<ScriptedDialogs::Shown>& shown() { return host_->prompts.shown; }
    // The LED record holds the index of its lens in the canvas items; the result is that item's
    // fill colour. at() throws on a bad index instead of reading past the end.
    std::string lens(std::size_t led) {
        return tab_->canvas("preview_canvas")->items().at(static_cast<std::size_t>(tab_->quick_test().preview_leds().at(led).lens)).fill;
    }

    testing::TempDir root_;
    std::unique_ptr<ComposerHost> host_;
    std::unique_ptr<FxEditorTab> tab_;
};

TEST_F(ComposerPageTest, AddUpdateWritesAtOnceAndKeepsTheChosenAssetAfterTheRefresh) {
    build(json{{"Intro", {{"events", json::object()}}}});
    type("anim_name_var", "MyAnim");
    pick("asset_list", "[A] RAINBOW");
    // Text that is not a number is stored as a duration of 1.0, as the expected file shows.
    type("event_dur_var", "abc");
    press("ADD/UPDATE");
    // The whole text is compared, not just the parsed value, so the indent of two and the absence
    // of a trailing newline are fixed too.
    EXPECT_EQ(testing::read_text(library_file()),
              json::parse(R"({"Intro": {"events": {}},
                              "MyAnim": {"events": {"GAME_START": [{"anim": "RAINBOW", "duration": 1.0}]}}})")
                  .dump(2));
    EXPECT_EQ(status(), "Step added in 'MyAnim' (GAME_START).");
    EXPECT_EQ(rows("composer_step_list"), std::vector<std::string>{"01. RAINBOW (1.00s)"});
    EXPECT_EQ(list("composer_anim_list")->selectedItems().front()->text(), "MyAnim");

    // The stored step stays selected: ADD/UPDATE now replaces it.
    for (const char* dur : {"0", "-5"}) {
        // Zero and negative durations are both raised to 0.1.
        type("event_dur_var", dur);
        press("ADD/UPDATE");
        EXPECT_EQ(library_on_disk()["MyAnim"]["events"]["GAME_START"], json::parse(R"([{"anim": "RAINBOW", "duration": 0.1}])"))
            << dur;
        EXPECT_EQ(status(), "Step updated in 'MyAnim' (GAME_START).");
    }

    // A library animation as the step: the refresh after the write resets
    // the step asset, the Asset field keeps the choice, and the next
    // ADD/UPDATE stores the choice again.
    pick("asset_list", "[A] Intro");
    // With no step selected ADD/UPDATE appends; with one selected it would replace that step.
    list("composer_step_list")->clearSelection();
    press("ADD/UPDATE");
    EXPECT_EQ(tab_->model().get("event_anim_var"), "RAINBOW");
    EXPECT_EQ(qobject_cast<QLineEdit*>(tab_->control("asset_selected_var"))->text(), "Intro");
    list("composer_step_list")->clearSelection();
    press("ADD/UPDATE");
    const json steps = library_on_disk()["MyAnim"]["events"]["GAME_START"];
    // The first RAINBOW step and one Intro from each of the two presses.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1]["anim"], "Intro");
    EXPECT_EQ(steps[2]["anim"], "Intro");

    // ADD appends whatever row is selected.
    pick("composer_step_list", "01. RAINBOW (0.10s)");
    pick("asset_list", "[A] PULSE_RED");
    press("ADD");
    // The first row is selected, yet the step count grows from three to four and the new step
    // stands last.
    EXPECT_EQ(library_on_disk()["MyAnim"]["events"]["GAME_START"].size(), 4u);
    EXPECT_EQ(library_on_disk()["MyAnim"]["events"]["GAME_START"][3]["anim"], "PULSE_RED");

    // Choosing a step loads its asset and duration.
    pick("composer_step_list", "02. Intro (0.10s)");
    EXPECT_EQ(tab_->model().get("asset_selected_var"), "Intro");
    EXPECT_EQ(tab_->model().get("event_dur_var"), 0.1);

    const std::string before = testing::read_text(library_file());
    // The name differs from "MyAnim" in case and in surrounding blanks, and the self-reference is
    // still recognised.
    page()._fx_editor_set_selected_asset(" myanim ");
    press("ADD/UPDATE");
    EXPECT_EQ(shown().back(), (ScriptedDialogs::Shown{"information", "Invalid Step",
                                                       "An animation cannot directly reference itself as a step."}));
    // The refusal comes before any write, so the file is the same to the byte.
    EXPECT_EQ(testing::read_text(library_file()), before);

    // UP and REMOVE on the selected step.
    pick("composer_step_list", "04. PULSE_RED (0.10s)");
    press("UP");
    EXPECT_EQ(status(), "Reordered step in 'MyAnim' (GAME_START).");
    EXPECT_EQ(library_on_disk()["MyAnim"]["events"]["GAME_START"][2]["anim"], "PULSE_RED");
    // The selection moves with the step from row four to row three, so the REMOVE that follows
    // takes out PULSE_RED and not the step that took its old place.
    EXPECT_EQ(list("composer_step_list")->selectedItems().front()->text(), "03. PULSE_RED (0.10s)");
    press("REMOVE");
    EXPECT_EQ(status(), "Removed step from 'MyAnim' (GAME_START).");
    // The remaining rows are numbered afresh without a gap.
    EXPECT_EQ(rows("composer_step_list"),
              (std::vector<std::string>{"01. RAINBOW (0.10s)", "02. Intro (0.10s)", "03. Intro (0.10s)"}));
}

TEST_F(ComposerPageTest, AFailedWriteShowsTheErrorAndTheChangeStaysInMemory) {
    build();
    // Something that is not a file stands where the library goes.
    fs::create_directories(library_file() / "in_the_way");
    type("anim_name_var", "Fresh");
    press("SAVE");
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(shown().back().kind, "error");
    EXPECT_EQ(shown().back().title, "Error");
    // Only the opening line is compared exactly; the rest comes from the system and differs
    // between platforms, so the next check asks merely that there is some.
    EXPECT_EQ(shown().back().text.rfind("Failed to save animation library:\n", 0), 0u) << shown().back().text;
    EXPECT_GT(shown().back().text.size(), std::string("Failed to save animation library:\n").size());
    EXPECT_EQ(host_->prompts.count("Saved"), 0u);
    EXPECT_TRUE(host_->libs.animation_library.contains("Fresh"));

    pick("asset_list", "[A] RAINBOW");
    press("ADD/UPDATE");
    EXPECT_EQ(shown().back().title, "Error");
    // The status must not report success for a step that did not reach the file.
    EXPECT_NE(status(), "Step added in 'Fresh' (GAME_START).");
    // The step is kept in memory all the same, so a later SAVE can still write it.
    EXPECT_EQ(host_->libs.animation_library["Fresh"]["events"]["GAME_START"].size(), 1u);

    // Once the file can be written, SAVE says so.
    fs::remove_all(library_file());
    press("SAVE");
    EXPECT_EQ(shown().back(), (ScriptedDialogs::Shown{"information", "Saved", "Animation 'Fresh' saved."}));
    EXPECT_TRUE(library_on_disk().contains("Fresh"));
}

TEST_F(ComposerPageTest, NewDeleteAndTheListsOrders) {
    // Zeta uses alpha as a step, which matters further down when alpha is deleted.
    build(json::parse(R"({"Zeta": {"events": {"DEFAULT": [{"anim": "alpha", "duration": 1.0}]}},
                          "alpha": {"events": {}}})"));
    // The Event box offers the eleven front-end events in their shared order, GAME_START first chosen.
    auto* events = qobject_cast<QComboBox*>(tab_->control("event_type_var"));
    ASSERT_NE(events, nullptr);
    std::vector<std::string> offered;
    for (int n = 0; n < events->count(); ++n) offered.push_back(events->itemText(n).toStdString());
    EXPECT_EQ(offered, _gm_known_events());
    EXPECT_EQ(events->currentText(), "GAME_START");
    // This list sorts by character code, where capitals come before small letters, so Zeta
    // precedes alpha; the asset list below has them the other way round.
    EXPECT_EQ(rows("composer_anim_list"), (std::vector<std::string>{"Zeta", "alpha"}));
    // The asset list ignores case; the library's names join the catalogue.
    const auto assets = rows("asset_list");
    // The first four characters are the "[A] " or "[E] " tag and are cut off, so that names are
    // compared and not kinds.
    for (std::size_t i = 1; i < assets.size(); ++i)
        EXPECT_LE(to_lower(assets[i - 1].substr(4)), to_lower(assets[i].substr(4))) << assets[i];
    EXPECT_LT(std::find(assets.begin(), assets.end(), "[A] alpha"), std::find(assets.begin(), assets.end(), "[A] Zeta"));
    EXPECT_NE(std::find(assets.begin(), assets.end(), "[E] FX: Party Mode"), assets.end());
    type("asset_search_var", "zzz nothing");
    EXPECT_EQ(rows("asset_list"), std::vector<std::string>{"No assets found for current search/filter."});
    // The placeholder is an ordinary row that can be selected, so the buttons have to recognise
    // it: neither PREVIEW nor ADD may act on it or open a box.
    pick("asset_list", "No assets found for current search/filter.");
    const std::size_t boxes = shown().size();
    press("PREVIEW");
    press("ADD");
    EXPECT_TRUE(host_->previews.empty());
    EXPECT_EQ(shown().size(), boxes);
    // Setting the model value refilters the list just as typing does.
    tab_->model().set("asset_search_var", "");
    tab_->model().set("asset_filter_var", "effects");
    for (const auto& r : rows("asset_list")) EXPECT_EQ(r.rfind("[E] FX: ", 0), 0u) << r;
    tab_->model().set("asset_filter_var", "all");

    // One answer for each of the four NEW presses below: a name with blanks to trim, a name that
    // exists, a blank name and a cancel. The single yes is used up by the question whether to open
    // Zeta, so the first DELETE finds no answer left and counts as no.
    host_->prompts.texts = {std::string(" Beta "), std::string("Zeta"), std::string("  "), std::nullopt};
    host_->prompts.yes_no = {true};
    press("NEW");
    EXPECT_EQ(status(), "Created animation 'Beta'. Add steps and click SAVE.");
    EXPECT_EQ(library_on_disk()["Beta"], json::parse(R"({"events": {}})"));
    EXPECT_EQ(tab_->model().get("anim_name_var"), "Beta");
    EXPECT_EQ(list("composer_anim_list")->selectedItems().front()->text(), "Beta");
    press("NEW");
    EXPECT_EQ(shown().back(), (ScriptedDialogs::Shown{"question", "Animation Exists",
                                                       "Animation 'Zeta' already exists.\n\nOpen it?"}));
    EXPECT_EQ(status(), "Opened animation 'Zeta'.");
    EXPECT_EQ(rows("composer_step_list"), std::vector<std::string>{});  // GAME_START only
    tab_->model().set("event_type_var", "DEFAULT");
    EXPECT_EQ(rows("composer_step_list"), std::vector<std::string>{"01. alpha (1.00s)"});
    press("NEW");
    EXPECT_EQ(shown().back(), (ScriptedDialogs::Shown{"information", "New Animation", "Enter an animation name."}));
    press("NEW");  // cancelled
    // The name prompt itself is still the last box shown, so a cancel ends quietly, unlike the
    // blank name before it.
    EXPECT_EQ(shown().back(), (ScriptedDialogs::Shown{"text", "New Animation", "Animation name:"}));

    pick("composer_anim_list", "alpha");
    EXPECT_EQ(status(), "Editing animation 'alpha'.");
    EXPECT_EQ(tab_->model().get("anim_name_var"), "alpha");
    press("DELETE");  // answered no
    EXPECT_EQ(shown().back(), (ScriptedDialogs::Shown{"question", "Delete Animation",
                                                       "Delete animation 'alpha'?\n\nThis cannot be undone."}));
    EXPECT_TRUE(host_->libs.animation_library.contains("alpha"));
    host_->prompts.yes_no = {true};
    press("DELETE");
    EXPECT_EQ(status(), "Deleted animation 'alpha'.");
    // The name entry is emptied along with the deletion, which is why the next DELETE asks for a
    // name instead of deleting something else.
    EXPECT_EQ(tab_->model().get("anim_name_var"), "");
    EXPECT_FALSE(library_on_disk().contains("alpha"));
    EXPECT_EQ(library_on_disk()["Zeta"]["events"]["DEFAULT"][0]["anim"], "alpha");  // users keep their steps
    // Beta and Zeta are left, and no other animation was selected in place of the deleted one.
    EXPECT_EQ(rows("composer_anim_list"), (std::vector<std::string>{"Beta", "Zeta"}));
    press("DELETE");
    EXPECT_EQ(shown().back(),
              (ScriptedDialogs::Shown{"information", "Delete Animation", "Select or enter an animation name first."}));
    // Without an edited animation REMOVE refuses, whatever the name entry holds.
    type("anim_name_var", "Nobody");
    press("REMOVE");
    EXPECT_EQ(shown().back(), (ScriptedDialogs::Shown{"information", "Remove Step", "Select an animation first."}));
}

TEST_F(ComposerPageTest, TriggerTakesOneFallbackWhilePreviewTakesTheWholeChain) {
    // Three cases: D has steps under DEFAULT alone, S under START alone, and Baked has no steps
    // but an audio sequence.
    build(json::parse(R"({"D": {"events": {"DEFAULT": [{"anim": "PULSE_BLUE", "duration": 0.5}]}},
                          "S": {"events": {"START": [{"anim": "PULSE_RED", "duration": 0.5}]}},
                          "Baked": {"events": {}, "audio_sequence": {"main": {"frames": [{"bass": 1.0}]},
                                                                     "entrance": {"frames": [{"treble": 1.0}]}}}})"));
    pick("composer_anim_list", "D");
    tab_->model().set("event_type_var", "FE_START");
    press("TRIGGER");
    // D does have DEFAULT steps, but TRIGGER does not go that far for FE_START and reports that
    // there is no event.
    EXPECT_EQ(shown().back(),
              (ScriptedDialogs::Shown{"information", "No Event", "No FE_START events defined for this animation."}));
    EXPECT_FALSE(tab_->model().flag("anim_preview_active"));
    pick("asset_list", "[A] D");
    press("PREVIEW");
    EXPECT_TRUE(tab_->model().flag("anim_preview_active"));
    // PREVIEW of the same animation does get to DEFAULT and starts its PULSE_BLUE step.
    EXPECT_EQ(tab_->model().get("anim_preview_mode"), "PULSE_BLUE");
    // A library animation is previewed on the canvas and not sent to the deck.
    EXPECT_TRUE(host_->previews.empty());

    pick("composer_anim_list", "S");
    tab_->model().set("event_type_var", "GAME_START");
    // The step list shows the chosen event's own steps and takes no fallback, so it is empty
    // although TRIGGER then finds the START steps.
    EXPECT_TRUE(rows("composer_step_list").empty());
    press("TRIGGER");
    EXPECT_EQ(tab_->model().get("anim_preview_mode"), "PULSE_RED");

    // Catalogue entries and unknown names go to the deck.
    pick("asset_list", "[A] RAINBOW");
    press("PREVIEW");
    // Handing a name to the deck also ends the canvas preview that TRIGGER had started.
    EXPECT_FALSE(tab_->model().flag("anim_preview_active"));
    page()._fx_editor_composer_preview_asset("Nope");
    EXPECT_EQ(host_->previews, (std::vector<std::string>{"RAINBOW", "Nope"}));

    // A baked record plays its audio sequence and nothing else.
    pick("composer_anim_list", "Baked");
    press("TRIGGER");
    // The event is still GAME_START, so the entrance phase plays. It has one frame: the first tick
    // draws it and moves the index to 1, and the flag stays set until the next timer tick finds no
    // frame there. No events are processed in between, so the check does not depend on timing.
    EXPECT_TRUE(tab_->model().flag("audio_preview_active"));
    EXPECT_FALSE(tab_->model().flag("anim_preview_active"));

    // Without an animation TRIGGER refuses.
    host_->libs.animation_library = json::object();
    // The library was replaced behind the page's back, so the page is told to reread it; that also
    // drops the edited animation.
    page()._fx_editor_refresh_animation_library();
    press("TRIGGER");
    EXPECT_EQ(shown().back(), (ScriptedDialogs::Shown{"information", "No Animation", "Select an animation from the library."}));
}

TEST_F(ComposerPageTest, CanvasPreviewWalksTheQueueAndOffDarkensTheCanvas) {
    build();
    double now = 50.0;
    // The lambda reads now by reference, so assigning to it below moves the preview's time without
    // any waiting.
    tab_->quick_test().set_clock([&] { return now; });
    const std::string surface = color("SURFACE_LIGHT");
    const fx::ModulationSet m = tab_->core()._fx_editor_get_anim_modulation();
    // Fatal, because the loop below reads the first three lenses.
    ASSERT_GE(tab_->quick_test().preview_leds().size(), 3u);

    // Steps without a name start nothing.
    page()._fx_editor_start_anim_sequence(json::parse(R"([{"anim": ""}, {"duration": 1}])"));
    EXPECT_FALSE(tab_->model().flag("anim_preview_active"));

    page()._fx_editor_start_anim_sequence(
        json::parse(R"([{"anim": "RAINBOW", "duration": 1.0}, {"anim": "PULSE_RED", "duration": 0.1}])"));
    ASSERT_TRUE(page().anim_preview_timer());
    EXPECT_TRUE(page().anim_preview_timer()->isActive());
    EXPECT_EQ(page().anim_preview_timer()->interval(), 40);
    // The colours are in place without a tick from the test, so starting the sequence draws the
    // first picture itself.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lens(i), fx::anim_led_colour("RAINBOW", 0.0, static_cast<int>(i), m, surface)) << i;
    // 1.02 s after the start the first step of 1.0 s is over. The tick is called directly, so the
    // result does not hang on the real timer.
    now = 51.02;
    page()._fx_editor_anim_preview_tick();
    EXPECT_EQ(tab_->model().get("anim_preview_mode"), "PULSE_RED");
    const std::string red = lens(0);
    // The expected colour is taken at time 0.0, so the second step counts from the tick that
    // opened it and does not inherit the 0.02 s overrun.
    EXPECT_EQ(red, fx::anim_led_colour("PULSE_RED", 0.0, 0, m, surface));
    // What follows "#rr" is green and blue, both zero, so the colour is a pure red.
    EXPECT_EQ(red.substr(3), "0000");
    // 0.18 s after the second step began, more than its 0.1 s; the queue is empty and the preview
    // ends.
    now = 51.2;
    page()._fx_editor_anim_preview_tick();
    EXPECT_FALSE(tab_->model().flag("anim_preview_active"));
    EXPECT_FALSE(page().anim_preview_timer()->isActive());
    EXPECT_EQ(lens(0), red);  // the last colours stay

    // The FX preview and this one exclude each other.
    page()._fx_editor_start_anim_sequence(json::parse(R"([{"anim": "TEASE", "duration": 5}])"));
    tab_->quick_test()._fx_editor_preview_button();
    EXPECT_FALSE(tab_->model().flag("anim_preview_active"));
    EXPECT_TRUE(tab_->model().flag("preview_active"));

    // ALL OFF: everything stops and every LED is dark, also those the stop
    // redrew in the deck's colours; only GLOBAL OFF reaches the deck.
    press("ALL OFF");
    EXPECT_FALSE(tab_->model().flag("preview_active"));
    for (const auto& led : tab_->quick_test().preview_leds()) {
        const auto& items = tab_->canvas("preview_canvas")->items();
        EXPECT_EQ(items[static_cast<std::size_t>(led.lens)].fill, surface);
        EXPECT_EQ(items[static_cast<std::size_t>(led.lens)].outline, "#222222");
        EXPECT_TRUE(items[static_cast<std::size_t>(led.glow)].hidden);
    }
    EXPECT_EQ(host_->all_offs, 0);
    press("GLOBAL OFF");
    EXPECT_EQ(host_->all_offs, 1);
}

}  // namespace
}  // namespace vx::app

// The FX library's list handlers that no control reaches, as operations on
// the tab over a real FX library in a temporary folder.
#include <gtest/gtest.h>

#include <QListWidget>

#include "AppState.hpp"
#include "FxEditorTab.hpp"
#include "asset_manager_page.hpp"
#include "button_assignments.hpp"
#include "fx_library_page.hpp"
#include "fx_quick_test.hpp"
#include "MultiColorButton.hpp"
#include "TestHost.hpp"
#include "led_state.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"

namespace vx::app {
namespace {

// Fixture that builds the tab on a TestHost, without a main window, over a library of two records
// and a deck of two buttons. Tests call the page handlers directly, then compare the list rows,
// the library records and the scripted prompts.
class FxLibraryTab : public ::testing::Test {
protected:
    void SetUp() override {
        // The library's data-folder migration finds this test's root, never
        // a data folder beside the test program.
        override_app_root_for_tests(dir / "root");
        // The library and the LED state are filled before the tab is built, so its list and button
        // grid have their content from the start.
        host.model().effects.fx_library = std::make_unique<FXLibrary>(dir / "VX_FXLibrary.json");
        // Alpha carries only a flag and no editor state, which is what the load test needs for its
        // upgrade.
        lib().save_fx(json{{"name", "Alpha"}, {"main", {{"fx_flags", {{"strobe", true}}}}}});
        lib().save_fx(json{{"name", "Beta"}});
        host.model().deck.led_state = led::initial_led_state({"P1_A", "P1_B"});
        tab = std::make_unique<FxEditorTab>(host);
        tab->build(host.new_frame());
        list = qobject_cast<QListWidget*>(tab->control("lib_list"));
    }
    FXLibrary& lib() { return *host.model().effects.fx_library; }
    // Reads the texts of the list widget itself, so it shows the order on screen rather than the
    // order in the library.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
        return out;
    }
    // Members are destroyed in reverse order: the tab goes before the host it was built on, and
    // the folder goes last.
    testing::TempDir dir;
    TestHost host;
    std::unique_ptr<FxEditorTab> tab;
    // Borrowed from the tab's controls; the fixture does not delete it.
    QListWidget* list = nullptr;
};

TEST_F(FxLibraryTab, RenameDuplicateAndStarWorkOnTheSelectedRowsRecord) {
    EXPECT_EQ(rows(), (std::vector<std::string>{"[FX] Alpha", "[FX] Beta"}));
    EXPECT_FALSE(list->hasMouseTracking()) << "no hover binding";
    list->setCurrentRow(1);
    tab->library()._fx_library_select();
    EXPECT_EQ(tab->library().selected_fx["name"], "Beta");

    tab->library()._fx_library_toggle_star();
    // Beta moves from row 1 to row 0, so row numbers used before the star no longer fit.
    EXPECT_EQ(rows(), (std::vector<std::string>{"[FX] Beta", "[FX] Alpha"})) << "starred first";
    EXPECT_EQ(lib().get_fx_by_name("Beta")->at("starred"), true);

    // The spaces around the answer are trimmed, since the record is then found as "Gamma".
    host.prompts.texts = {std::string(" Gamma ")};
    tab->library()._fx_library_rename();
    EXPECT_EQ(host.prompts.shown.back().title, "Rename FX");
    EXPECT_NE(lib().get_fx_by_name("Gamma"), nullptr);
    EXPECT_EQ(lib().get_fx_by_name("Beta"), nullptr);

    host.prompts.texts = {std::string("Copy")};
    tab->library()._fx_library_duplicate();
    ASSERT_NE(lib().get_fx_by_name("Copy"), nullptr);
    // A duplicate gets an fx_id of its own, so the two records stay distinct.
    EXPECT_NE(lib().get_fx_by_name("Copy")->at("fx_id"), lib().get_fx_by_name("Gamma")->at("fx_id"));
    host.prompts.texts = {std::string("")};
    tab->library()._fx_library_duplicate();  // an empty answer does nothing
    // Alpha, Gamma and Copy. A duplicate made from the empty answer would be the fourth.
    EXPECT_EQ(lib()._db["fx"].size(), 3u);

    // The context menu selects the row under the pointer and its record.
    tab->library()._fx_library_context_menu(2, 10, 10);
    EXPECT_EQ(list->currentRow(), 2);
    // The expected name is looked up from the row, so the check does not depend on how the three
    // records are sorted.
    EXPECT_EQ(tab->library().selected_fx["name"], tab->library()._fx_library_item_from_index(2)["name"]);
}

TEST_F(FxLibraryTab, DropOnAGridButtonAssignsTheRecordAndHoverTogglesThePreviewOncePerRecord) {
    // Row 0 is Alpha, the record the drop below assigns.
    tab->library()._fx_library_start_drag(0);
    tab->library()._fx_library_drop("P1_B");
    EXPECT_EQ(host.model().effects.fx_assignments["P1_B"], "Alpha");
    EXPECT_EQ(tab->assignments().grid_buttons().at("P1_B")->colors()[0], color("P2"));
    EXPECT_EQ(host.prompts.shown.back().title, "Assigned");
    tab->library()._fx_library_drop("P1_A");  // the remembered record went with the first drop
    // contains leaves the object alone, whereas operator[] on a missing key would insert it.
    EXPECT_FALSE(host.model().effects.fx_assignments.contains("P1_A"));

    tab->library()._fx_library_hover(0);
    EXPECT_TRUE(tab->model().flag("preview_active"));
    tab->library()._fx_library_hover(0);  // the same record again: nothing
    EXPECT_TRUE(tab->model().flag("preview_active"));
    // Moving to Beta toggles again, and as Alpha had switched the preview on, this switches it
    // off.
    tab->library()._fx_library_hover(1);
    EXPECT_FALSE(tab->model().flag("preview_active"));
    // Reached even when an expectation above failed, so no preview is left running at the end of
    // the test.
    tab->quick_test()._fx_editor_stop_preview();
}

TEST_F(FxLibraryTab, LoadUpgradesAFlagRecordAndSavesIt) {
    list->setCurrentRow(0);
    tab->assets()._fx_assets_load_selected();
    const json& stored = *lib().get_fx_by_name("Alpha");
    EXPECT_EQ(stored["meta"]["upgraded_from_legacy"], true);
    // The strobe flag from the set-up turns into a Square wave in the editor's controls.
    EXPECT_EQ(tab->model().get("wave_type_var"), "Square");
    EXPECT_EQ(tab->model().get("wave_status"), "Loaded FX: Alpha");
    // Nothing selected and nothing remembered: the message.
    tab->library().selected_fx = nullptr;
    tab->library()._fx_editor_load_selected_fx();
    EXPECT_EQ(host.prompts.count("No FX Selected"), 0u) << "the list's row still maps to a record";
    list->clearSelection();
    // clearSelection leaves the current row in place, so it has to be set to -1 as well. With the
    // remembered record also null, neither source is left and the message appears once.
    list->setCurrentRow(-1);
    tab->library().selected_fx = nullptr;
    tab->library()._fx_editor_load_selected_fx();
    EXPECT_EQ(host.prompts.count("No FX Selected"), 1u);
}

}  // namespace
}  // namespace vx::app

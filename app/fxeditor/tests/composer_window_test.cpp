// The Composer page and the animation preview in the real main window, in a
// temporary root, with the service client on a recording listener: the
// library file read back after each change, the window's reference refresh
// after each write, and what reaches the service.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "FxEditorTab.hpp"
#include "app_modules.hpp"
#include "composer_page.hpp"
#include "gui_answer.hpp"
#include "save_queue.hpp"
#include "reference_libraries.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;

class ComposerWindow : public WholeWindowTest {
protected:
    void SetUp() override {
        WholeWindowTest::SetUp();
        write_settings(R"({"skip_splash": true, "auto_launch_lumora": false, "effects_enabled": false})");
        open_window(main_tab_and("fx_editor"));
    }
    FxEditorTab& fx() { return *dynamic_cast<FxEditorTab*>(gui_->tab("fx_editor")); }
    std::string library_text() { return testing::read_text(gui_->session().model().paths.animation_library_path); }
    QListWidget* list(const char* key) { return qobject_cast<QListWidget*>(fx().control(key)); }
    void pick(const char* key, const std::string& text) {
        const auto found = list(key)->findItems(QString::fromStdString(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        list(key)->clearSelection();
        found.front()->setSelected(true);
    }
    void type(const char* key, const std::string& text) {
        auto* e = qobject_cast<QLineEdit*>(fx().control(key));
        e->setText("");
        QTest::keyClicks(e, QString::fromStdString(text));
    }
    // The animation library is written on the save worker: until its
    // outcome is in.
    void written() {
        SaveQueue& saves = *gui_->session().model().saves;
        ASSERT_TRUE(testing::spin_until([&] { return saves.waiting() == 0; }));
    }
    // The colour writes the service got, oldest first.
    std::vector<json> state_updates() const {
        std::this_thread::sleep_for(100ms);  // requests still on their way
        std::vector<json> out;
        for (const auto& c : listener_.connections())
            if (c.bytes.find("STATE_UPDATE") != std::string::npos) out.push_back(json::parse(c.bytes));
        return out;
    }
};

TEST_F(ComposerWindow, StepsAreWrittenAtOnceAndTheRefreshDoesNotChangeTheChosenAsset) {
    ASSERT_TRUE(gui_->build_errors().empty());
    ComposerPage& page = fx().composer();
    type("anim_name_var", "MyAnim");
    pick("asset_list", "[A] RAINBOW");
    type("event_dur_var", "abc");
    page._fx_editor_add_or_update_animation_step();
    written();
    EXPECT_EQ(library_text(), R"({
  "MyAnim": {
    "events": {
      "GAME_START": [
        {
          "anim": "RAINBOW",
          "duration": 1.0
        }
      ]
    }
  }
})");
    EXPECT_EQ(fx().model().get("composer_status_var"), "Step added in 'MyAnim' (GAME_START).");

    // A second animation, then a step naming it: the window's refresh after
    // the write puts the step asset back to RAINBOW, the Asset field keeps
    // "Outro", and the next ADD/UPDATE stores "Outro" again.
    type("anim_name_var", "Outro");
    page._fx_editor_save_animation();
    written();
    EXPECT_EQ(dialogs_.shown.back().text, "Animation 'Outro' saved.");
    type("anim_name_var", "MyAnim");
    pick("asset_list", "[A] Outro");
    list("composer_step_list")->clearSelection();
    page._fx_editor_add_or_update_animation_step();
    written();
    EXPECT_EQ(fx().model().get("event_anim_var"), "RAINBOW");
    list("composer_step_list")->clearSelection();
    page._fx_editor_add_or_update_animation_step();
    written();
    const json steps = json::parse(library_text())["MyAnim"]["events"]["GAME_START"];
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2]["anim"], "Outro");
    EXPECT_EQ(gui_->session().libraries()->workstation_library["animations"].count("Outro"), 1u);
}

TEST_F(ComposerWindow, CanvasPreviewsSendNothingGlobalOffBlacksOutTheDeckOnce) {
    ASSERT_TRUE(gui_->session().model().service.cab->reconnect());
    const std::size_t before = state_updates().size();
    ComposerPage& page = fx().composer();
    type("anim_name_var", "Show");
    pick("asset_list", "[A] RAINBOW");
    type("event_dur_var", "0.3");
    page._fx_editor_add_or_update_animation_step();
    pick("asset_list", "[A] PULSE_RED");
    list("composer_step_list")->clearSelection();
    type("event_dur_var", "0.1");
    page._fx_editor_add_or_update_animation_step();

    page._fx_editor_trigger_event_preview();
    EXPECT_TRUE(fx().model().flag("anim_preview_active"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fx().model().get("anim_preview_mode") == "PULSE_RED"; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fx().model().flag("anim_preview_active"); }, 2000));
    page._fx_editor_all_off();
    EXPECT_EQ(state_updates().size(), before);

    page._fx_editor_all_off_global();
    const auto sent = state_updates();
    ASSERT_EQ(sent.size(), before + 1);
    const json& data = sent.back()["data"];
    ASSERT_FALSE(data.empty());
    for (const auto& [name, rgb] : data.items()) EXPECT_EQ(rgb, "0,0,0") << name;
}

}  // namespace
}  // namespace vx::app

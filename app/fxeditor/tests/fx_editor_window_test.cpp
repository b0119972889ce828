// The FX EDITOR tab inside the real main window and in its single-tab window,
// in a temporary root, with the service client on a recording listener.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QApplication>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "FxEditorTab.hpp"
#include "button_assignments.hpp"
#include "fx_quick_test.hpp"
#include "sound_preview.hpp"
#include "MultiColorButton.hpp"
#include "draw_canvas.hpp"
#include "app_modules.hpp"
#include "audio_wav_writer.hpp"
#include "led_state.hpp"
#include "sound_import.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;

// Fixture that gives each test a main window already built on settings written beforehand. The
// window, listener, scripted dialogs and temporary root come from WholeWindowTest. Tests act on
// the editor through its tab object and judge its traffic by comparing request counts taken before
// and after a step.
class FxEditorWindow : public WholeWindowTest {
protected:
    void SetUp() override {
        WholeWindowTest::SetUp();
        // The settings go to disk before the window opens, so start-up already finds them.
        write_settings(R"({"skip_splash": true, "auto_launch_lumora": false, "effects_enabled": false})");
        // The VEXILON tab and this one: what the other tabs do at start-up is
        // theirs to test.
        open_window(main_tab_and("fx_editor"));
    }
    // Null when the tab is absent or of another type, so tests assert on the result before using
    // it.
    FxEditorTab* fx() { return dynamic_cast<FxEditorTab*>(gui_->tab("fx_editor")); }
    // Colour writes the service got (its status polls aside).
    std::size_t requests() const {
        std::size_t n = 0;
        // Each connection adds 0 or 1, however many times the marker stands in its bytes. The
        // result is a count of connections that carried a colour write, not of writes.
        for (const auto& c : listener_.connections()) n += c.bytes.find("STATE_UPDATE") != std::string::npos;
        return n;
    }
    // Waits a moment for requests that might still be on their way.
    std::size_t settled_requests() const {
        // A check that nothing was sent needs this pause, because an unchanged count read at once
        // could just be early.
        std::this_thread::sleep_for(100ms);
        return requests();
    }
};

TEST_F(FxEditorWindow, BuildsInTheMainWindowAndSendsOnlyWhatApplyWrites) {
    ASSERT_TRUE(gui_->initialized());
    ASSERT_TRUE(gui_->build_errors().empty());
    FxEditorTab* tab = fx();
    ASSERT_NE(tab, nullptr);
    const json s = tab->_fx_editor_collect_state();
    // The start values of a fresh editor. Each of the eight live settings has an anim_ twin with
    // the same default, for example width and anim_width at 0.65.
    const json expected = {{"rate", 1.0},          {"intensity", 1.0},     {"stagger", 0.0},
                           {"width", 0.65},        {"bias", 0.2},          {"width_bias_lock", false},
                           {"curve", "Linear"},    {"wave_type", "Sine"},  {"anim_rate", 1.0},
                           {"anim_intensity", 1.0}, {"anim_stagger", 0.0}, {"anim_width", 0.65},
                           {"anim_bias", 0.2},     {"anim_width_bias_lock", false}, {"anim_curve", "Linear"},
                           {"anim_wave_type", "Sine"}, {"selected_buttons", json::array()},
                           {"assignments", json::object()}, {"anim_preview_mode", nullptr},
                           {"trim_start", 0.0},    {"trim_end", 100.0}};
    // Comparing the dumped text also checks number types: 1.0 prints as "1.0" and an integer 1 as
    // "1", though as JSON values they compare equal.
    EXPECT_EQ(s.dump(), expected.dump());
    ASSERT_TRUE(tab->assignments().grid_buttons().count("P1_A"));
    EXPECT_EQ(tab->assignments().grid_buttons().at("P1_A")->text(), "A");
    EXPECT_EQ(tab->quick_test().preview_leds().size(), gui_->session().model().deck.led_state.size());

    // Previews draw on the tab only.
    ASSERT_TRUE(gui_->session().model().service.cab->reconnect());
    // The baseline is taken after the reconnect has settled, so writes caused by connecting are
    // not blamed on the previews.
    const std::size_t before = settled_requests();
    for (const char* mode : {"Audio", "Assigned Cycle", "Assigned Pulse"}) {
        tab->model().set("preview_color_mode", mode);
        tab->quick_test()._fx_editor_preview_button();
        // qWait keeps the event loop running, so a preview driven by timers gets 150 ms to act
        // before it is stopped.
        QTest::qWait(150);
        tab->quick_test()._fx_editor_stop_preview();
    }
    // The nested braces make "frames" an array holding one object, {"bass": 1.0}.
    tab->quick_test().sound_preview()._fx_editor_preview_audio_sequence({{"main", {{"frames", {{{"bass", 1.0}}}}}}}, "DEFAULT");
    EXPECT_EQ(settled_requests(), before);

    // APPLY writes the slots through the deck; slot 1 reaches the service.
    tab->model().set("preset_var", "Neon Rush");
    // The button has to be selected before APPLY, and P1_A is the one whose colour is checked
    // below.
    tab->assignments()._fx_editor_toggle_button("P1_A");
    tab->assignments()._fx_editor_apply_preset();
    // The preset brings its curve along: the editor started on "Linear".
    EXPECT_EQ(tab->model().get("curve_var"), "Ease-In");
    // Polls for at most 100 x 10 ms, about one second, and leaves as soon as a write arrives. The
    // settled count after it would also catch an unwanted second write.
    for (int i = 0; i < 100 && requests() == before; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(settled_requests(), before + 1);
    // Index 0 is slot 1. The expected colour is 255, 45, 85.
    EXPECT_EQ(led::_coerce_rgb_slot(gui_->session().model().deck.led_state["P1_A"]["colors"][0]),
              (vx::Rgb{0xFF, 0x2D, 0x55}));
}

TEST_F(FxEditorWindow, LoadSoundAnalysesInTheBackgroundAndDrawsTheWaveform) {
    FxEditorTab* tab = fx();
    ASSERT_NE(tab, nullptr);
    const auto wav = root_ / "beat.wav";
    std::vector<long long> samples(22050);
    // A square wave: samples 0 to 39 are -9000, 40 to 79 are 9000, and so on. One period is 80
    // samples, about 551 Hz at 44100 per second, and 22050 samples last half a second.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 40) % 2 ? 9000 : -9000;
    testing::write_wav(wav, 1, 44100, 2, samples);
    // The answer is queued first because the file dialog is asked for inside audio_load_wav, as
    // the title check right after the call shows.
    dialogs_.files.push_back(wav.string());
    gui_->session().sound_import()->audio_load_wav();
    EXPECT_EQ(dialogs_.shown.back().title, "Select Audio/Video File");
    // Waiting must run the event loop so that the background result can reach the tab. The test
    // stops here on a timeout, since building a sequence needs the analysis.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tab->model().text("wave_status", "") == "Waveform ready. Click BUILD SEQ to generate an audio sequence."; },
        10000));
    // The FX EDITOR page is not shown: the waveform waits, marked, for it.
    EXPECT_TRUE(gui_->session().model().effects._audio_waveform_dirty);
    EXPECT_FALSE(tab->canvas("wave_canvas")->texts().empty());

    // The trim is set before the build, and the status text repeats it as 25.0% - 75.0%.
    tab->model().set("trim_start_var", 25.0);
    tab->model().set("trim_end_var", 75.0);
    gui_->session().sound_import()->audio_build_sequence();
    // rfind with position 0 is a prefix test, so whatever follows the comma is left open.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tab->model().text("wave_status", "").rfind("Sequence built (25.0% - 75.0%), ", 0) == 0; }, 10000));
    EXPECT_FALSE(gui_->session().sound_import()->audio_sequence.is_null());
}

TEST_F(FxEditorWindow, TheSingleTabWindowBuildsItsOwnEditor) {
    gui_->windows().open_single_tab_window("fx_editor");
    ArcadeGUI_V2* single = gui_->windows().sub_window_gui("fx_editor");
    ASSERT_NE(single, nullptr);
    // The streamed message is evaluated only when the assertion fails, so element 0 is not read
    // from an empty list.
    ASSERT_TRUE(single->build_errors().empty()) << single->build_errors()[0].error;
    auto* tab = dynamic_cast<FxEditorTab*>(single->tab("fx_editor"));
    ASSERT_NE(tab, nullptr);
    // The two windows hold separate tab objects, while the pointer checks at the end show that
    // they share one sound import and one model.
    EXPECT_NE(tab, fx());
    EXPECT_TRUE(tab->has_editor_window());
    EXPECT_EQ(tab->_fx_editor_collect_state()["width"], 0.65);
    // The session's one sound shows in both editors.
    ASSERT_NE(single->session().sound_import(), nullptr);
    EXPECT_EQ(single->session().sound_import(), gui_->session().sound_import());
    EXPECT_EQ(&single->session().model(), &gui_->session().model());
}

}  // namespace
}  // namespace vx::app

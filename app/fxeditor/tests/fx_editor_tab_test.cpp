/*
 * Builds the complete FX editor tab on a test host and drives it through its controls, its model
 * and its handlers, then reads the outcome from the collected state, canvas texts, lamp fills,
 * prompts and timers. The LED state and the presets go into the host's model before the tab is
 * built, so each test starts with build_with(), or has it done by the sound fixture's SetUp. Time
 * comes in two ways: the quick test takes an injected clock and is ticked by hand where exact
 * moments count, while timer tests let the Qt event loop run for real. The sound tests add an
 * import object on the host and SDL's dummy audio driver, so no sound device is needed.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <SDL.h>

#include "AppState.hpp"
#include "FxEditorTab.hpp"
#include "button_assignments.hpp"
#include "fx_quick_test.hpp"
#include "modulation_panel.hpp"
#include "sound_preview.hpp"
#include "MultiColorButton.hpp"
#include "TestHost.hpp"
#include "audio_wav_writer.hpp"
#include "draw_canvas.hpp"
#include "led_state.hpp"
#include "sound_import.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

// The window's services a tab reaches through its host: a sound import of
// its own and a record of the deck animation stops.
class SoundHost : public TestHost, public NullEffectsServices {
public:
    // Null until a test creates the import, so the tab also has to build and draw without one.
    SoundImport* sound_import() override { return sound.get(); }
    // The host is its own effects service; only the animation stop is overridden, to count the
    // calls.
    EffectsServices& effects() override { return *this; }
    void stop_animation() override { ++stops; }
    std::unique_ptr<SoundImport> sound;
    int stops = 0;
};

// The host is declared before the tab and so outlives it; the tab is built on a reference to it.
class FxEditorTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The preset has a rate and a curve but no width, which AssignAndPresets uses to show that
        // a field missing from a preset keeps its value.
        host.model().effects.fx_presets = json::array(
            {{{"name", "Monochrome"}, {"colors", {"#FFFFFF", "#B0B0B0", "#808080", "#4D4D4D"}}, {"rate", 0.6},
              {"intensity", 0.7}, {"stagger", 0.0}, {"curve", "Ease Out"}}});
    }
    void build_with(std::vector<std::string> names) {
        // No names means an empty LED state, not a state with no lit buttons: the preview then
        // draws its fallback deck.
        host.model().deck.led_state = names.empty() ? json::object() : led::initial_led_state(names);
        tab = std::make_unique<FxEditorTab>(host);
        tab->build(host.new_frame());
    }
    // Matches a whole text item, not a part of one, so "Trim 25.0% - 75.0%" must be on the canvas
    // exactly so.
    bool has_text(const std::string& canvas, const std::string& text) {
        for (const auto& t : tab->canvas(canvas)->texts())
            if (t == text) return true;
        return false;
    }
    SoundHost host;
    std::unique_ptr<FxEditorTab> tab;
};

TEST_F(FxEditorTabTest, BuildsWithTheInitialState) {
    build_with({"P1_A", "P3_A"});
    const json s = tab->_fx_editor_collect_state();
    EXPECT_EQ(s["width"], 0.65);
    EXPECT_EQ(s["anim_bias"], 0.2);
    EXPECT_EQ(s["curve"], "Linear");
    EXPECT_EQ(s["trim_end"], 100.0);
    // The preview mode is null while no animation preview has run, not an empty string.
    EXPECT_TRUE(s["anim_preview_mode"].is_null());
    auto* mode = qobject_cast<QComboBox*>(tab->control("preview_color_mode"));
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->currentText(), "Assigned Cycle");
    EXPECT_EQ(qobject_cast<QComboBox*>(tab->control("assign_var"))->currentText(), "Full Range");
    EXPECT_EQ(qobject_cast<QComboBox*>(tab->control("assign_group_var"))->currentText(), "All");
    EXPECT_EQ(tab->fx_editor_window->findChild<QTabWidget*>("workstation_notebook")->tabText(tab->fx_editor_window->findChild<QTabWidget*>("workstation_notebook")->currentIndex()), "Composer");
    EXPECT_EQ(qobject_cast<QLabel*>(tab->control("wave_status"))->text(), "No WAV loaded.");
    ASSERT_TRUE(tab->assignments().grid_buttons().count("P1_A"));
    // P1_A is cut to what follows the player prefix, while P3_A keeps its full key as its label.
    EXPECT_EQ(tab->assignments().grid_buttons().at("P1_A")->text(), "A");
    EXPECT_EQ(tab->assignments().grid_buttons().at("P3_A")->text(), "P3_A");
    EXPECT_TRUE(has_text("timeline_canvas", "Entrance"));
    EXPECT_TRUE(has_text("timeline_canvas", "Exit"));
    EXPECT_TRUE(has_text("wave_canvas", "Load a sound file to visualize waveform"));
    EXPECT_TRUE(tab->has_editor_window());
    // One marquee timer, on the tab frame.
    ASSERT_TRUE(tab->modulation().wave_info_marquee_job());
    EXPECT_EQ(tab->modulation().wave_info_marquee_job()->parent(), tab->fx_editor_window.data());
}

TEST_F(FxEditorTabTest, StoredValuesSurviveTheControls) {
    build_with({"P1_A"});
    // Values the controls would not produce themselves: the curve is not offered by its box, and a
    // start equal to the end is a pair the trim handlers pull apart. Applying a stored record must
    // not run it through those corrections, or saving it again would change it.
    const json rec = {{"curve", "Ease Out"}, {"wave_type", "noise"}, {"rate", 5.0}, {"trim_start", 100},
                      {"trim_end", 100}};
    tab->_fx_editor_apply_state(rec);
    const json s = tab->_fx_editor_collect_state();
    for (const char* k : {"curve", "wave_type", "rate", "trim_start", "trim_end"}) EXPECT_EQ(s[k], rec[k]) << k;
    // Percent in the state, fractions here: 100 becomes 1.0. The empty window is passed on as it
    // is.
    EXPECT_EQ(tab->_fx_editor_trim_bounds(), std::make_pair(1.0, 1.0));
    // A field that does not convert is skipped, the rest applied, nothing escapes.
    tab->_fx_editor_apply_state({{"rate", "fast"}, {"bias", 0.3}});
    // "fast" is no number, so the 5.0 from the record before stays, while the bias in the same
    // call still arrives.
    EXPECT_EQ(tab->_fx_editor_collect_state()["rate"], 5.0);
    EXPECT_EQ(tab->_fx_editor_collect_state()["bias"], 0.3);
    // The box shows the stored curve it does not offer without replacing it.
    auto* curve = qobject_cast<QComboBox*>(tab->control("curve_var"));
    // An index of -1 means that no entry is chosen; the stored name is shown as placeholder text
    // instead, so the box cannot write another curve back into the model.
    EXPECT_EQ(curve->currentIndex(), -1);
    EXPECT_EQ(curve->placeholderText(), "Ease Out");
}

TEST_F(FxEditorTabTest, TrimHandlersCorrectOnceAndDebounceTheWaveform) {
    build_with({"P1_A"});
    auto* start = qobject_cast<QSlider*>(tab->control("trim_start_var"));
    auto* end = qobject_cast<QSlider*>(tab->control("trim_end_var"));
    end->setValue(40);
    start->setValue(45);
    // The start must stay at least one below the end: 45 against an end of 40 becomes 40 - 1 = 39.
    // Both the model and the slider must carry the corrected value, or the two would drift apart.
    EXPECT_EQ(tab->model().get("trim_start_var"), 39.0);
    EXPECT_EQ(start->value(), 39);
    start->setValue(60);
    end->setValue(60);  // end at 40 was corrected before: now the start is 39
    EXPECT_EQ(tab->model().get("trim_end_var"), 60.0);
    ASSERT_TRUE(tab->modulation().waveform_redraw_job());
    // This job hangs on the window, unlike the marquee timer, whose parent is the tab frame.
    EXPECT_EQ(tab->modulation().waveform_redraw_job()->parent(), host.window());
    EXPECT_TRUE(tab->modulation().waveform_redraw_job()->isSingleShot());
    tab->modulation()._schedule_waveform_redraw();
    tab->modulation()._schedule_waveform_redraw();
    // The pending one gives way: one redraw waits, whatever the number of moves.
    EXPECT_EQ(host.window()->findChildren<QTimer*>("_waveform_redraw_job").size(), 1);
}

TEST_F(FxEditorTabTest, WaveformShowsTheTrimWindow) {
    build_with({"P1_A"});
    // The callback given here drops every function it is handed and the UI hooks are empty, so no
    // import work runs; the test fills in the analysis itself.
    host.sound = std::make_unique<SoundImport>(nullptr, [](std::function<void()>) {}, SoundImportUi{});
    json& a = host.sound->audio_analysis;
    a = {{"rms", json::array()}, {"bass", json::array()}};
    // 300 points: the rms climbs from 0 to 299 / 300, the bass stays flat at 0.5.
    for (int i = 0; i < 300; ++i) {
        a["rms"].push_back(i / 300.0);
        a["bass"].push_back(0.5);
    }
    host.model().effects._audio_waveform_dirty = true;
    tab->_fx_editor_draw_waveform();
    EXPECT_TRUE(has_text("wave_canvas", "Trim 0.0% - 100.0%"));
    // Drawn while not on screen: it stays marked for the draw once shown.
    EXPECT_TRUE(host.model().effects._audio_waveform_dirty);
    // No draw call follows: applying a state has to redraw the waveform by itself.
    tab->_fx_editor_apply_state({{"trim_start", 25}, {"trim_end", 75}});
    EXPECT_TRUE(has_text("wave_canvas", "Trim 25.0% - 75.0%"));
}

TEST_F(FxEditorTabTest, AssignAndPresets) {
    build_with({"P1_A", "P1_START", "P2_A", "MENU", "REWIND", "TRACKBALL", "P3_A"});
    tab->model().set("assign_group_var", "Admin");
    tab->model().set("assign_var", "Bass");
    tab->assignments()._fx_editor_assign();
    const json& bands = host.model().effects.fx_assignments;
    // Four of the seven names count as Admin. P1_START must not be among them, although it is no
    // ordinary play button.
    EXPECT_EQ(bands.size(), 4u);
    EXPECT_FALSE(bands.contains("P1_START"));
    ASSERT_FALSE(host.prompts.shown.empty());
    EXPECT_EQ(host.prompts.shown.back().title, "Assigned");
    EXPECT_EQ(host.prompts.shown.back().text, "Assigned 4 buttons to Bass.");

    tab->model().set("assign_group_var", "Selected");
    // The group "Selected" with nothing selected only prompts; it must not fall back to all
    // buttons.
    tab->assignments()._fx_editor_assign();
    EXPECT_EQ(host.prompts.shown.back().title, "No Selection");
    EXPECT_EQ(host.prompts.shown.back().text, "Select buttons to assign.");

    // Three steps in turn: no preset chosen, a preset but no button selected, then both. Each of
    // the first two ends in its own prompt, and only the third changes the model.
    tab->assignments()._fx_editor_apply_preset();
    EXPECT_EQ(host.prompts.shown.back().title, "Preset");
    tab->model().set("preset_var", "Monochrome");
    tab->assignments()._fx_editor_apply_preset();
    EXPECT_EQ(host.prompts.shown.back().text, "Select buttons to apply preset colors.");
    tab->assignments()._fx_editor_toggle_button("P1_A");
    EXPECT_TRUE(tab->assignments().grid_buttons().at("P1_A")->selected());
    tab->assignments()._fx_editor_apply_preset();
    EXPECT_EQ(tab->model().get("curve_var"), "Ease Out");
    EXPECT_EQ(tab->model().get("rate_var"), 0.6);
    EXPECT_EQ(tab->model().get("width_var"), 0.65);
}

TEST_F(FxEditorTabTest, PreviewOnTheFallbackDeckAndOneTickChain) {
    build_with({});
    const auto& leds = tab->quick_test().preview_leds();
    // With an empty LED state the preview still has 17 lamps to draw.
    ASSERT_EQ(leds.size(), 17u);
    DrawCanvas* c = tab->canvas("preview_canvas");
    EXPECT_EQ(c->item(leds[0].lens).fill, color("SURFACE_LIGHT"));
    EXPECT_TRUE(has_text("preview_canvas", "ADMIN"));
    EXPECT_TRUE(has_text("preview_canvas", "TB"));

    double now = 1000.0;
    // The lambda captures now by reference, so the test moves the preview's time by changing the
    // variable, without waiting.
    tab->quick_test().set_clock([&] { return now; });
    tab->quick_test()._fx_editor_preview_button();
    EXPECT_TRUE(tab->model().flag("preview_active"));
    QTimer* timer = tab->quick_test().preview_timer();
    ASSERT_TRUE(timer);
    tab->quick_test()._fx_editor_preview_button();  // running: stops without a status
    EXPECT_FALSE(tab->model().flag("preview_active"));
    // The button's own stop leaves the status at its initial text; only _fx_editor_stop_preview()
    // called directly, as further down, writes "Preview stopped."
    EXPECT_EQ(tab->model().get("composer_status_var"), "Build animation steps and save.");
    tab->quick_test()._fx_editor_preview_button();
    tab->quick_test()._fx_editor_preview_tick();  // a second start within a period reuses the one timer
    // The same pointer shows that no second timer was made; two timers would run the ticks at
    // double speed.
    EXPECT_EQ(tab->quick_test().preview_timer(), timer);
    EXPECT_TRUE(timer->isActive());

    // Audio without a sound ends by itself after the preview length.
    tab->quick_test()._fx_editor_stop_preview();
    EXPECT_EQ(tab->model().get("composer_status_var"), "Preview stopped.");
    tab->model().set("preview_color_mode", "Audio");
    tab->quick_test()._fx_editor_preview_button();
    // Jumps past the preview length in one step, so a single tick has to notice the end.
    now += 6.1;
    tab->quick_test()._fx_editor_preview_tick();
    EXPECT_FALSE(tab->model().flag("preview_active"));
}

TEST_F(FxEditorTabTest, AssignedCycleChangesSlotsAtTwiceOrFourTimesTheRate) {
    build_with({"P1_A"});
    json& rec = host.model().deck.led_state["P1_A"];
    // Four different colours, so that each change of slot is also a change of the lamp's fill and
    // can be counted.
    rec["colors"] = json::array({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}});
    double now = 500.0;
    tab->quick_test().set_clock([&] { return now; });
    tab->model().set("preview_color_mode", "Assigned Cycle");
    DrawCanvas* c = tab->canvas("preview_canvas");
    // P1_A must be among the preview lamps, as the search below stops only when it finds it.
    std::size_t led = 0;
    while (tab->quick_test().preview_leds()[led].key != "P1_A") ++led;
    // At a rate of 1.5 the slots change 4 x 1.5 = 6 times a second; the slow rate of 0.3 expects
    // 2.
    for (const auto& [rate, changes] : {std::pair{0.3, 2}, std::pair{1.5, 6}}) {
        tab->model().set("rate_var", rate);
        tab->quick_test()._fx_editor_preview_button();
        const double start = now;
        // Counted from the start, 2 changes a second fall at 0.5 and 1.0 s, and 6 a second at
        // 0.33, 0.5 and so on up to 1.17 s. The window from 0.25 to 1.25 s has both its ends
        // between changes, so rounding cannot add or lose one.
        now = start + 0.25;  // counted over one second away from any change
        tab->quick_test()._fx_editor_preview_tick();
        int seen = 0;
        std::string last = c->item(tab->quick_test().preview_leds()[led].lens).fill;
        // 100 steps of 10 ms make the second. Even at 6 changes a second a slot lasts about 167
        // ms, some 16 steps, so none is skipped.
        for (int step = 1; step <= 100; ++step) {
            now = start + 0.25 + step * 0.01;
            tab->quick_test()._fx_editor_preview_tick();
            const std::string fill = c->item(tab->quick_test().preview_leds()[led].lens).fill;
            seen += fill != last;
            last = fill;
        }
        EXPECT_EQ(seen, changes) << rate;
        tab->quick_test()._fx_editor_stop_preview();
    }
}

TEST_F(FxEditorTabTest, TheTimersOnTheFrameGoWithTheTab) {
    build_with({"P1_A"});
    tab->quick_test()._fx_editor_preview_button();
    ASSERT_TRUE(tab->modulation().wave_info_marquee_job() && tab->quick_test().preview_timer());
    // A QPointer turns null when its widget is deleted, so the check after the reset tells whether
    // the frame is really still there.
    QPointer<QWidget> frame = tab->fx_editor_window;
    tab.reset();
    ASSERT_TRUE(frame);  // the frame outlives its tab here
    // The timers are children of the frame, and Qt would delete them only together with it. As the
    // frame lives on, the tab has to remove them when it goes.
    EXPECT_TRUE(frame->findChildren<QTimer*>("wave_info_marquee_job").empty());
    EXPECT_TRUE(frame->findChildren<QTimer*>("preview_tick").empty());
    QTest::qWait(300);  // nothing fires into the tab that is gone
}

// Adds a sound import and SDL audio to the built tab, for the tests in which the preview plays
// sound or shows baked frames.
class FxSoundPreview : public FxEditorTabTest {
protected:
    void SetUp() override {
        FxEditorTabTest::SetUp();
        // Must be set before SDL opens its audio, as the driver is chosen then; the 1 replaces a
        // value already in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        host.model().modes.sdl_on = true;
        build_with({"P1_A", "P1_B"});
        SoundImportUi ui;
        // Asks the tab at each call, so the import sees the trim values of that moment. The tab
        // must therefore exist whenever the import uses this hook.
        ui.trim_bounds = [this] { return tab->_fx_editor_trim_bounds(); };
        host.sound = std::make_unique<SoundImport>(nullptr, [](std::function<void()>) {}, ui);
    }
    void TearDown() override {
        // The tab goes first because its previews reach the import through the host. SDL audio is
        // closed last, so the next test starts it anew.
        tab.reset();
        host.sound.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::string status() { return tab->model().text("wave_status", ""); }
    testing::TempDir dir_;
};

TEST_F(FxSoundPreview, PlaysTheCutOfTheTrimWindowAndStopsAfterItsLength) {
    const auto wav = dir_ / "song.wav";
    // 2 x 88200 samples are 88200 stereo frames, which at 44100 Hz last two seconds; the stop
    // times below follow from that.
    testing::write_wav(wav, 2, 44100, 2, std::vector<long long>(2 * 88200, 500));
    SoundImport& s = *host.sound;
    // Source and WAV are the same file here, as for a sound that needed no conversion.
    s.audio_wav_path = s.audio_source_path = wav.string();

    tab->quick_test().sound_preview()._fx_editor_start_preview_audio();  // "Play Sound on Preview" is off
    // Still the initial text: with the switch off the call returns without touching the status.
    EXPECT_EQ(status(), "No WAV loaded.");
    tab->model().set("play_wav_var", true);
    tab->model().set("trim_start_var", 10.0);
    tab->model().set("trim_end_var", 60.0);
    tab->quick_test().sound_preview()._fx_editor_start_preview_audio();
    EXPECT_EQ(status(), "Playing trimmed preview (10.0% - 60.0%): song.wav");
    ASSERT_FALSE(s.audio_trim_preview_path.empty());
    EXPECT_TRUE(std::filesystem::exists(s.audio_trim_preview_path));
    EXPECT_TRUE(tab->model().flag("audio_playing"));
    QTimer* stop = tab->quick_test().sound_preview().preview_audio_stop_job();
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->parent(), tab->fx_editor_window.data());
    // 10 to 60 percent is half of the two seconds, hence 1000 ms.
    EXPECT_EQ(stop->interval(), 1000);
    // Waits in the event loop so that the stop timer can fire; that alone has to clear the flag.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->model().flag("audio_playing"); }, 3000));

    // The whole window plays the WAV itself.
    tab->model().set("trim_start_var", 0.0);
    tab->model().set("trim_end_var", 100.0);
    tab->quick_test().sound_preview()._fx_editor_start_preview_audio();
    EXPECT_EQ(status(), "Playing full preview (0.0% - 100.0%): song.wav");
    // The same timer is set again for the whole two seconds, so the pointer taken above still
    // holds.
    EXPECT_EQ(stop->interval(), 2000);
    tab->quick_test()._fx_editor_stop_preview();
    EXPECT_FALSE(tab->model().flag("audio_playing"));
    EXPECT_FALSE(stop->isActive());

    // An MP3 without a converted WAV plays only whole.
    s.audio_wav_path.clear();
    // The file is never created: the trimmed window is refused before anything would have to open
    // it.
    s.audio_source_path = (dir_ / "tune.mp3").string();
    tab->model().set("trim_start_var", 20.0);
    tab->quick_test().sound_preview()._fx_editor_start_preview_audio();
    EXPECT_EQ(status(), "Trimmed preview unavailable for this source. Load WAV or enable ffmpeg.");
    s.audio_source_path.clear();
    tab->model().set("trim_start_var", 0.0);
    tab->quick_test().sound_preview()._fx_editor_start_preview_audio();
    EXPECT_EQ(status(), "No WAV/audio source loaded.");
}

TEST_F(FxSoundPreview, BakedPreviewPlaysThePhaseOfTheEventFrameByFrame) {
    // Builds a phase of n equal frames at full brightness, with only bass and treble to choose.
    auto frames = [](double bass, double treble, int n) {
        json f = json::array();
        for (int i = 0; i < n; ++i) f.push_back({{"bass", bass}, {"mid", 0.0}, {"treble", treble}, {"brightness", 1.0}});
        return json{{"loop", false}, {"frames", f}};
    };
    // The phases have 1, 2 and 3 frames, so the number of loaded frames tells which phase an event
    // picked.
    json seq = {{"meta", {{"frame_time", 0}}}, {"entrance", frames(0, 0, 1)}, {"main", frames(1, 0, 2)},
                {"exit", frames(0, 1, 3)}};
    DrawCanvas* c = tab->canvas("preview_canvas");
    const auto& leds = tab->quick_test().preview_leds();
    ASSERT_FALSE(leds.empty());

    // Spaces and lower case on purpose: the event name has to be normalised before it is looked
    // up. LIST_CHANGE picks the main phase, with 2 frames.
    tab->quick_test().sound_preview()._fx_editor_preview_audio_sequence(seq, " list_change ");
    EXPECT_EQ(c->item(leds[0].lens).fill, "#0000ff");  // bass 1 drives full blue
    EXPECT_EQ(tab->model().get("audio_preview_frames").size(), 2u);
    ASSERT_TRUE(tab->quick_test().sound_preview().audio_preview_timer());
    // A frame time of 0 cannot drive a timer, so the default of 50 ms is used.
    EXPECT_EQ(tab->quick_test().sound_preview().audio_preview_timer()->interval(), 50);
    tab->quick_test().sound_preview()._fx_editor_preview_audio_sequence(seq, "FE_QUIT");
    EXPECT_EQ(c->item(leds[0].lens).fill, "#ff0000");
    EXPECT_EQ(tab->model().get("audio_preview_frames").size(), 3u);
    // The start has already shown the first of the three frames; two ticks show the others and the
    // third finds no more.
    tab->quick_test().sound_preview()._fx_editor_audio_preview_tick();
    tab->quick_test().sound_preview()._fx_editor_audio_preview_tick();
    tab->quick_test().sound_preview()._fx_editor_audio_preview_tick();  // past the last frame: ends, colours stay
    EXPECT_FALSE(tab->model().flag("audio_preview_active"));
    EXPECT_EQ(c->item(leds[0].lens).fill, "#ff0000");

    seq["meta"]["frame_time"] = 0.005;
    tab->quick_test().sound_preview()._fx_editor_preview_audio_sequence(seq, "GAME_START");
    // 0.005 s would be 5 ms; the period is held at no less than 10.
    EXPECT_EQ(tab->quick_test().sound_preview().audio_preview_timer()->interval(), 10);
    tab->quick_test().sound_preview()._fx_editor_preview_audio_sequence({{"meta", {}}, {"main", {{"frames", json::array()}}}}, "DEFAULT");
    // The single frame is left over from GAME_START, which picked the entrance; the empty main
    // phase must not replace it.
    EXPECT_EQ(tab->model().get("audio_preview_frames").size(), 1u) << "a phase without frames starts nothing";
}

TEST_F(FxSoundPreview, StartingTwiceWithinAPeriodKeepsOneTickPerPeriod) {
    auto count_over_a_second = [](QTimer* t) {
        int ticks = 0;
        // The count is a local captured by reference, so the connection has to be cut before the
        // function returns, or a later tick would write to a variable that is gone.
        auto conn = QObject::connect(t, &QTimer::timeout, [&] { ++ticks; });
        QTest::qWait(1000);
        QObject::disconnect(conn);
        return ticks;
    };
    tab->quick_test()._fx_editor_preview_button();
    tab->quick_test()._fx_editor_preview_button();  // stops
    tab->quick_test()._fx_editor_preview_button();  // and starts again within the period
    const int fx_ticks = count_over_a_second(tab->quick_test().preview_timer());
    // One timer at 60 ms gives about 16 ticks in the second, a doubled one about 33. The lower
    // bound is loose, so that a busy machine does not fail the test.
    EXPECT_GE(fx_ticks, 8);
    EXPECT_LE(fx_ticks, 17);  // 1000 / 60
    tab->quick_test()._fx_editor_stop_preview();

    json f = json::array();
    // 100 frames at 50 ms last five seconds, so the sequence cannot end during the second that is
    // counted.
    for (int i = 0; i < 100; ++i) f.push_back({{"bass", 0.5}});
    const json seq = {{"meta", {{"frame_time", 0.05}}}, {"main", {{"frames", f}}}};
    tab->quick_test().sound_preview()._fx_editor_preview_audio_sequence(seq, "DEFAULT");
    // The second start replaces the first. If both ran on, about 40 ticks would be counted, well
    // above the limit of 21.
    tab->quick_test().sound_preview()._fx_editor_preview_audio_sequence(seq, "DEFAULT");
    const int baked = count_over_a_second(tab->quick_test().sound_preview().audio_preview_timer());
    EXPECT_GE(baked, 10);
    EXPECT_LE(baked, 21);  // 1000 / 50
}

TEST_F(FxSoundPreview, StopEndsADeckAnimationOnlyWhileOneRuns) {
    tab->quick_test()._fx_editor_stop_preview();
    // Nothing is running, so the host must not be asked to stop anything.
    EXPECT_EQ(host.stops, 0);
    host.model().modes.animating = true;
    tab->quick_test()._fx_editor_stop_preview();
    EXPECT_EQ(host.stops, 1);
    host.model().modes.animating = false;
    // An active effect counts as a running animation even with animating off, and the stop reaches
    // the host with false passed as well.
    host.model().effects.fx_active = "DEMOMODE";
    tab->quick_test()._fx_editor_stop_preview(false);
    EXPECT_EQ(host.stops, 2);
}

}  // namespace
}  // namespace vx::app

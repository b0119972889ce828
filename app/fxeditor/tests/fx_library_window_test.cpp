// The FX library and the Asset Manager in the real main window: a temporary
// root with its data folder, the dialogs answered by the test, a fake ffmpeg,
// map folders holding a map and an LED profile, and the service client on a
// listener that records every request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "ControllerConfigTab.hpp"
#include "DeckTab.hpp"
#include "FxEditorTab.hpp"
#include "asset_manager_page.hpp"
#include "button_assignments.hpp"
#include "button_map_loader.hpp"
#include "fx_library_page.hpp"
#include "fx_library_records.hpp"
#include "game_list_model.hpp"
#include "MultiColorButton.hpp"
#include "ScriptedDialogs.hpp"
#include "app_modules.hpp"
#include "audio_wav_writer.hpp"
#include "fake_listener.hpp"
#include "gui_answer.hpp"
#include "lock_holder.hpp"
#include "live_lumora.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"
#include "save_queue.hpp"
#include "sound_import.hpp"
#include "vx/app_paths.hpp"
#include "vx/text.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FxLibraryWindow : public ::testing::Test {
protected:
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        setenv("LUMORA_PORT", std::to_string(listener_.port()).c_str(), 1);
        fs::create_directories(root_ / "data" / "config");
        testing::write_text(root_ / "data" / "config" / "vx_settings.json",
                            R"({"skip_splash": true, "auto_launch_lumora": false, "effects_enabled": false})");
        // Assets are found in the working folder's assets/.
        old_cwd_ = fs::current_path();
        fs::create_directories(root_ / "work" / "assets");
        fs::current_path(root_ / "work");
    }
    // The VEXILON and FX EDITOR tabs, and `also` where given, the FX library
    // read at start-up in. `clean`: the start tells of no failure.
    void start(const std::string& also = {}, bool clean = true) {
        open(also);
        QApplication::processEvents();
        gui_->session().model().effects.fx_library_now();
        if (clean) {
            ASSERT_TRUE(gui_->build_errors().empty());
        }
    }
    // The window up, nothing of the event loop run yet: the FX library is
    // still coming.
    void open(const std::string& also = {}) {
        AppModules modules = default_modules();
        std::erase_if(modules.tabs,
                      [&](const TabSpec& t) { return t.id != "main" && t.id != "fx_editor" && t.id != also; });
        window_ = new QWidget();
        // One session at a time, and no window without its session.
        gui_.reset();
        session_.reset();
        session_ = std::make_unique<AppSession>(std::move(modules), Components{});
        gui_ = std::make_unique<ArcadeGUI_V2>(window_, *session_);
        gui_->set_dialogs(&dialogs_);
    }
    // A library brought from elsewhere as sound-built effects make it: each
    // record with a long list of frames, megabytes in all, no built-in
    // entries. Their names.
    std::set<std::string> write_large_library(int count) {
        json fx = json::object();
        std::set<std::string> names;
        for (int i = 0; i < count; ++i) {
            json frames = json::array();
            for (int f = 0; f < 4000; ++f)
                frames.push_back({{"t", f * 0.023}, {"P1_A", {f % 256, 40, 200}}, {"P1_B", {12, (f * 7) % 256, 9}}});
            char id[40];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
            const std::string name = "Sound effect " + std::to_string(i);
            fx[id] = {{"fx_id", id},
                      {"name", name},
                      {"entrance", json::object()},
                      {"main", {{"frames", std::move(frames)}}},
                      {"exit", json::object()},
                      {"audio_path", "effect.wav"},
                      {"applied_to", {"P1_A", "P1_B"}},
                      {"meta", {{"source", "audio_sequence"}}}};
            names.insert(name);
        }
        fs::create_directories(library_file().parent_path());
        write_json_file(library_file(), json{{"fx", std::move(fx)}}, 2);
        return names;
    }
    // The names the Asset Manager's list shows for effects, as many times as
    // it shows each.
    std::multiset<std::string> listed_effects() {
        std::multiset<std::string> names;
        auto* list = qobject_cast<QListWidget*>(fx()->control("lib_list"));
        for (int i = 0; list && i < list->count(); ++i) {
            const std::string row = list->item(i)->text().toStdString();
            if (row.rfind("[FX] ", 0) == 0) names.insert(row.substr(5));
        }
        return names;
    }
    // The names of the records in the library file.
    std::multiset<std::string> names_in_file() {
        const JsonLoad loaded = _safe_load_json(library_file());
        std::multiset<std::string> names;
        if (loaded.ok)
            for (const auto& rec : loaded.value["fx"]) names.insert(rec.value("name", std::string()));
        return names;
    }
    static std::multiset<std::string> with_builtins(const std::set<std::string>& names) {
        std::multiset<std::string> all(names.begin(), names.end());
        for (const char* n : {"RAINBOW", "BREATH", "STROBE", "FADE", "EFFECTS: SHOWROOM DEFAULT", "EFFECTS: CLASSIC STATIC",
                              "EFFECTS: NEON MINIMAL", "EFFECTS: PARTY MODE", "EFFECTS: TEASE", "EFFECTS: TEASE INDEPENDENT"})
            all.insert(n);
        return all;
    }
    void stop() {
        gui_.reset();
        session_.reset();
        delete window_.data();
        QApplication::processEvents();
    }
    void TearDown() override {
        stop();
        fs::current_path(old_cwd_);
        unsetenv("LUMORA_PORT");
        COLORS = builtin_colors();
    }
    FxEditorTab* fx() { return dynamic_cast<FxEditorTab*>(gui_->tab("fx_editor")); }
    FXLibrary& lib() { return *gui_->session().model().effects.fx_library; }
    fs::path library_file() const { return root_ / "data" / "library" / "VX_FXLibrary.json"; }
    json records() { return lib()._db["fx"]; }
    std::size_t state_updates() const {
        std::size_t n = 0;
        for (const auto& c : listener_.connections()) n += c.bytes.find("STATE_UPDATE") != std::string::npos;
        return n;
    }
    const ScriptedDialogs::Shown& last() const { return dialogs_.shown.back(); }
    // A library write ends on a worker: the event loop runs until the last
    // message shown is `text`.
    bool says(const std::string& text) {
        return testing::spin_until([&] { return !dialogs_.shown.empty() && last().text == text; });
    }
    // Selects the Asset Manager row of `name`.
    void pick(const std::string& kind, const std::string& name) {
        FxEditorTab* tab = fx();
        tab->assets()._fx_assets_refresh();
        const json& entries = tab->assets().asset_manager_entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i]["kind"] == kind && entries[i]["name"] == name) {
                qobject_cast<QListWidget*>(tab->control("lib_list"))->setCurrentRow(static_cast<int>(i));
                return;
            }
        FAIL() << "no row " << kind << ":" << name;
    }
    // A fake ffmpeg: records its arguments, writes a small WAV to the last one.
    fs::path fake_ffmpeg() {
        const fs::path wav = root_ / "sample.wav";
        std::vector<long long> samples(2 * 8820);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 60) % 2 ? 9000 : -9000;
        testing::write_wav(wav, 2, 44100, 2, samples);
        const fs::path exe = root_ / "bin" / "ffmpeg";
        fs::create_directories(exe.parent_path());
        testing::write_text(exe, "#!/bin/sh\necho \"$*\" >> '" + (root_ / "ffmpeg.log").string() +
                                     "'\nfor last; do :; done\ncp '" + wav.string() + "' \"$last\"\n");
        fs::permissions(exe, fs::perms::owner_all);
        gui_->session().sound_import()->ffmpeg_lookup = [exe] { return std::optional<fs::path>(exe); };
        return root_ / "ffmpeg.log";
    }

    testing::TempDir root_;
    testing::FakeListener listener_;
    ScriptedDialogs dialogs_;
    QPointer<QWidget> window_;
    std::unique_ptr<AppSession> session_;
    std::unique_ptr<ArcadeGUI_V2> gui_;
    fs::path old_cwd_;
};

TEST_F(FxLibraryWindow, StartUpEntriesOnceAndABrokenLibraryKeptAside) {
    fs::create_directories(library_file().parent_path());
    testing::write_text(library_file(), "{not json");
    start({}, /*clean=*/false);
    // The library set aside is told once, as a file, not as a failed tab.
    ASSERT_EQ(gui_->build_errors().size(), 1u);
    EXPECT_TRUE(gui_->build_errors()[0].file);
    EXPECT_EQ(gui_->build_errors()[0].label, "FX library");
    std::vector<std::string> names;
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const json recs = records();
    for (auto it = recs.begin(); it != recs.end(); ++it) {
        names.push_back((*it)["name"]);
        EXPECT_TRUE(std::regex_match(it.key(), v4));
    }
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "RAINBOW");
    EXPECT_EQ(names.back(), "EFFECTS: TEASE INDEPENDENT");
    int copies = 0;
    for (const auto& e : fs::directory_iterator(library_file().parent_path()))
        copies += e.path().filename().string().rfind("VX_FXLibrary.json.bak-", 0) == 0;
    EXPECT_EQ(copies, 1);
    // The page lists them once shown (the library came in after it was
    // built); "presets" only the six managed entries.
    window_->show();
    gui_->select_tab("fx_editor");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fx()->assets().asset_manager_entries().empty(); },
                                std::chrono::milliseconds(testing::WAIT_BOUND).count()));
    EXPECT_EQ(fx()->assets().asset_manager_entries()[0]["kind"], "effect");
    fx()->model().set("lib_filter_var", "presets");
    EXPECT_EQ(fx()->assets().asset_manager_entries().size(), 6u);

    const std::string bytes = testing::read_text(library_file());
    stop();
    start();
    EXPECT_EQ(testing::read_text(library_file()), bytes);
}

// A large library is read while the window is built: the window is up
// before it is in, and then its lists show every effect once, and the
// built-in entries went into the file with one write.
TEST_F(FxLibraryWindow, ALargeLibraryComesInAfterTheWindowIsUpAndTheListsShowEveryEffectOnce) {
    const auto expected = with_builtins(write_large_library(30));
    open();
    EXPECT_TRUE(gui_->initialized());
    EXPECT_TRUE(gui_->session().model().effects.fx_library_loading()) << "the window waited for the library";
    EXPECT_EQ(gui_->session().model().effects.fx_library, nullptr);
    window_->show();
    gui_->select_tab("fx_editor");
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed_effects() == expected; },
                                std::chrono::milliseconds(testing::WAIT_BOUND).count()));
    EXPECT_EQ(listed_effects(), expected);
    ASSERT_FALSE(gui_->session().model().effects.fx_library_loading());
    EXPECT_TRUE(gui_->build_errors().empty());
    EXPECT_EQ(lib().writes(), 1u);
    EXPECT_EQ(names_in_file(), expected);
    // The workstation index lists them too.
    const JsonLoad index = _safe_load_json(workstation_library_file());
    ASSERT_TRUE(index.ok) << index.error;
    std::multiset<std::string> indexed;
    for (auto it = index.value["effects"].begin(); it != index.value["effects"].end(); ++it) indexed.insert(it.key());
    EXPECT_EQ(indexed, expected);
}

// SAVE TO LIB before the library is in waits for it: the file then holds
// every effect read and the new one, and the list shows each once.
TEST_F(FxLibraryWindow, ASaveRightAfterStartKeepsTheEffectsStillBeingRead) {
    auto expected = with_builtins(write_large_library(30));
    open();
    ASSERT_TRUE(gui_->session().model().effects.fx_library_loading());
    dialogs_.texts = {std::string("Made at once")};
    fx()->library().fx_save_to_library();
    ASSERT_TRUE(says("FX 'Made at once' saved to library.")) << last().text;
    expected.insert("Made at once");
    EXPECT_EQ(names_in_file(), expected);
    window_->show();
    gui_->select_tab("fx_editor");
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed_effects() == expected; },
                                std::chrono::milliseconds(testing::WAIT_BOUND).count()));
    EXPECT_EQ(listed_effects(), expected);
    // The read's own arrival, still posted, changes nothing.
    QApplication::processEvents();
    EXPECT_EQ(names_in_file(), expected);
    EXPECT_EQ(lib().writes(), 2u) << "the built-in entries, then the save";
}

// The CONTROLLER CONFIG tab shows what loading a preset entry saved, and its
// next save of another setting keeps it, in the file and in the session.
// The built-in entries of a first start cost one write of the library, and
// it holds the bytes that one write per entry gave (ids aside, which are new
// on every start).
TEST_F(FxLibraryWindow, FirstStartWritesTheLibraryOnceWithTheBytesOfOneWriteEach) {
    start();
    EXPECT_EQ(lib().writes(), 1u);
    const fs::path plain_file = root_ / "plain" / "VX_FXLibrary.json";
    fs::create_directories(plain_file.parent_path());
    FXLibrary plain(plain_file);
    fx::_ensure_quick_fx_library_entries(plain);
    fx::_ensure_effects_preset_library_entries(plain, gui_->session().model().effects.preset_map);
    EXPECT_EQ(plain.writes(), 10u) << "one write for each entry saved on its own";
    // Each id, in order of appearance, becomes its number.
    const auto numbered = [](std::string text) {
        const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
        std::map<std::string, std::string> names;
        std::string out;
        auto from = text.cbegin();
        for (std::sregex_iterator it(text.begin(), text.end(), v4), end; it != end; ++it) {
            out.append(from, (*it)[0].first);
            auto [at, fresh] = names.try_emplace(it->str(), "id" + std::to_string(names.size()));
            out += at->second;
            from = (*it)[0].second;
        }
        return out.append(from, text.cend());
    };
    EXPECT_EQ(numbered(testing::read_text(library_file())), numbered(testing::read_text(plain_file)));
}

// A tab change and a game click fill the asset list and redraw the FX
// editor's grid once for what changed, and not at all while the FX EDITOR
// tab is hidden; what the list then shows is what a full refresh shows.
TEST_F(FxLibraryWindow, TabChangesAndClicksRebuildOnlyWhatChangedAndNothingHidden) {
    testing::write_text(root_ / "data" / "games" / "VX_GameData_V3.json",
                        R"({"alpha": {"controls": {"P1_A": "255,0,0"}}, "beta": {"controls": {"P1_A": "0,0,255"}}})");
    start("gm");
    window_->show();
    FxEditorTab* tab = fx();
    const auto settle = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !gui_->session().fx_refresh_pending(); }, 10000));
        QApplication::processEvents();
    };
    const auto enter = [&](const std::string& id) {
        gui_->select_tab(id);
        settle();
    };
    enter("fx_editor");
    enter("main");
    GameListView* games = gui_->deck().game_listbox();
    ASSERT_NE(games, nullptr);
    ASSERT_EQ(games->filter().count(), 2);

    struct Step {
        const char* what;
        std::function<void()> act;
        int fills, redraws;
    };
    const std::vector<Step> steps = {
        {"a click while the FX EDITOR tab is hidden", [&] { games->setCurrentIndex(games->filter().index(1, 0)); }, 0, 0},
        {"a map saved by another program while hidden",
         [&] {
             fs::create_directories(keymap_dir());
             testing::write_text(keymap_dir() / "Neo.json", R"({"name": "Neo", "controls": {"P1_A": "255,0,0"}})");
             enter("gm");
         },
         0, 0},
        {"entering the FX EDITOR tab", [&] { enter("fx_editor"); }, 1, 1},
        {"leaving it", [&] { enter("main"); }, 0, 0},
        {"entering it with nothing changed", [&] { enter("fx_editor"); }, 0, 0},
        {"a click while it is shown", [&] { games->setCurrentIndex(games->filter().index(0, 0)); }, 0, 1},
        {"a click on another game while it is shown", [&] { games->setCurrentIndex(games->filter().index(1, 0)); }, 0, 1},
    };
    for (const Step& s : steps) {
        const int fills = tab->assets().asset_list_fills(), redraws = tab->assignments().grid_redraws();
        s.act();
        settle();
        EXPECT_EQ(tab->assets().asset_list_fills() - fills, s.fills) << s.what;
        EXPECT_EQ(tab->assignments().grid_redraws() - redraws, s.redraws) << s.what;
    }
    // What the list shows is what a forced rebuild shows.
    const json shown = tab->assets().asset_manager_entries();
    bool neo = false;
    for (const auto& e : shown) neo = neo || e["name"] == "Neo";
    EXPECT_TRUE(neo) << "the map saved while hidden is listed";
    tab->assets()._fx_assets_refresh();
    EXPECT_EQ(tab->assets().asset_manager_entries(), shown);
    EXPECT_EQ(tab->assignments().grid_buttons().at("P1_A")->colors().at(0), "#0000ff") << "the grid shows the game clicked";
}

TEST_F(FxLibraryWindow, ThePresetOfALoadedEntryShowsOnTheConfigTabAndSurvivesItsNextSave) {
    start("controller");
    auto* config = dynamic_cast<ControllerConfigTab*>(gui_->tab("controller"));
    ASSERT_NE(config, nullptr);
    QCheckBox* enabled = config->check("effects_enabled");
    QComboBox* preset = config->chooser("effects_preset_name_var");
    ASSERT_TRUE(enabled && preset);
    ASSERT_FALSE(enabled->isChecked());
    ASSERT_NE(preset->currentText().toStdString(), "Party Mode");

    pick("effect", "EFFECTS: PARTY MODE");
    fx()->assets()._fx_assets_load_selected();
    EXPECT_TRUE(enabled->isChecked());
    EXPECT_EQ(preset->currentText().toStdString(), "Party Mode");
    EXPECT_EQ(config->app_config_vars()["effects_preset_id"], "party_mode");

    QCheckBox* sound = config->check("skip_startup_sound");
    ASSERT_NE(sound, nullptr);
    sound->setChecked(!sound->isChecked());
    const json settings = json::parse(testing::read_text(root_ / "data" / "config" / "vx_settings.json"));
    EXPECT_EQ(settings["skip_startup_sound"], sound->isChecked());
    EXPECT_EQ(settings["effects_enabled"], true);
    EXPECT_EQ(settings["effects_preset_id"], "party_mode");
    // The tab's save runs the session on its switches: still on, still the party.
    EXPECT_TRUE(gui_->session().model().effects.enabled);
    EXPECT_EQ(gui_->session().model().effects.preset_id, "party_mode");
}

// LOAD of a preset entry drives the deck as APPLY FX does, even where a
// game's still picture held the LEDs: the real service lights the preset's
// soft glow ({190, 220, 255} at 10 to 16 %, breathing) frame after frame.
TEST_F(FxLibraryWindow, LoadingAPresetEntryPutsItsEffectsOnTheLiveService) {
    testing::LiveLumora service;
    ASSERT_TRUE(service.ready()) << service.output();
    setenv("LUMORA_PORT", std::to_string(service.port()).c_str(), 1);
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gui_->session().is_connected(); }, 10000));
    const auto glows = [](const json& pixels) {
        for (const auto& p : pixels) {
            const int r = p[0], g = p[1], b = p[2];
            if (r >= 15 && r <= 35 && g >= 17 && g <= 40 && b >= 20 && b <= 45 && r < g && g < b) return true;
        }
        return false;
    };
    const auto glowing_frames_since = [&](std::size_t from) {
        std::set<std::string> distinct;
        const auto frames = service.frames();
        for (std::size_t i = from; i < frames.size(); ++i)
            if (glows(frames[i].pixels)) distinct.insert(frames[i].pixels.dump());
        return distinct.size();
    };
    // A game's still picture holds the LEDs; the service shows no glow yet.
    gui_->session().model().modes.vyra_static_preview_lock = true;
    const std::size_t before = service.frame_count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.frame_count() >= before + 10; }, 10000));
    ASSERT_EQ(glowing_frames_since(0), 0u);

    const std::size_t loaded_at = service.frame_count();
    pick("effect", "EFFECTS: PARTY MODE");
    fx()->assets()._fx_assets_load_selected();
    EXPECT_TRUE(gui_->session().model().effects.enabled);
    EXPECT_EQ(gui_->session().model().effects.preset_id, "party_mode");
    EXPECT_TRUE(QTest::qWaitFor([&] { return glowing_frames_since(loaded_at) >= 2; }, 20000))
        << "the deck stayed on its still colours";
}

TEST_F(FxLibraryWindow, LoadingARecordSetsThePresetTheButtonsAndOnlyAnAssetsSound) {
    start();
    FxEditorTab* tab = fx();
    ASSERT_TRUE(gui_->session().model().effects.effects_engine);
    pick("effect", "EFFECTS: PARTY MODE");
    tab->assets()._fx_assets_load_selected();
    const json settings = json::parse(testing::read_text(root_ / "data" / "config" / "vx_settings.json"));
    EXPECT_EQ(settings["effects_enabled"], true);
    EXPECT_EQ(settings["effects_preset_id"], "party_mode");
    EXPECT_EQ(tab->model().get("wave_type_var"), "Triangle");
    EXPECT_EQ(tab->model().get("wave_status"), "Loaded FX: EFFECTS: PARTY MODE");

    // applied_to decides the selection, whatever the state says.
    const fs::path log = fake_ffmpeg();
    json rec = {{"name", "Sel"},
                {"main", {{"editor_state", {{"selected_buttons", {"P2_A"}}}}}},
                {"applied_to", {"P1_A", "P1_B"}},
                {"audio_path", "../x.mp3"}};
    lib().save_fx(rec);
    pick("effect", "Sel");
    tab->assets()._fx_assets_load_selected();
    EXPECT_EQ(tab->model().get("wave_status"), "Audio missing: ../x.mp3");
    std::vector<std::string> selected;
    for (const auto& [key, b] : tab->assignments().grid_buttons())
        if (b->selected()) selected.push_back(key);
    EXPECT_EQ(selected, (std::vector<std::string>{"P1_A", "P1_B"}));
    EXPECT_FALSE(fs::exists(log)) << "nothing outside the assets folder reaches ffmpeg";

    // With x.mp3 in the assets folder only that file is converted.
    testing::write_text(root_ / "x.mp3", "outside");
    testing::write_text(root_ / "work" / "assets" / "x.mp3", "ID3");
    tab->assets()._fx_assets_load_selected();
    EXPECT_EQ(tab->model().get("wave_status"), "Audio loaded: x.mp3");
    const auto args = split(trim(testing::read_text(log)), ' ');
    ASSERT_EQ(args.size(), 11u);
    EXPECT_EQ(args[2], "file:" + fs::canonical(root_ / "work" / "assets" / "x.mp3").string());
    EXPECT_TRUE(gui_->session().sound_import()->audio_analysis.is_object());
}

TEST_F(FxLibraryWindow, SaveToLibraryStoresTheSourceNameAndEitherForm) {
    start();
    FxEditorTab* tab = fx();
    const std::size_t before = records().size();
    dialogs_.texts = {std::string("Mine"), std::string("Mine")};
    tab->library().fx_save_to_library();
    tab->library().fx_save_to_library();
    ASSERT_TRUE(testing::spin_until([&] { return dialogs_.count("Saved") == 2; }));
    EXPECT_EQ(last().text, "FX 'Mine' saved to library.");
    ASSERT_EQ(records().size(), before + 2);
    const json flags = records().back();
    EXPECT_EQ(flags["main"]["fx_flags"], json::object());
    EXPECT_EQ(flags["main"]["speed"], 1.0);
    EXPECT_EQ(flags["main"]["editor_state"], tab->_fx_editor_collect_state());
    EXPECT_EQ(flags["meta"], json({{"source", "fx_flags"}}));

    // LOAD SOUND of an MP3, BUILD SEQ, then SAVE TO LIB.
    fake_ffmpeg();
    testing::write_text(root_ / "song.mp3", "ID3");
    dialogs_.files.push_back((root_ / "song.mp3").string());
    gui_->session().sound_import()->audio_load_wav();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gui_->session().sound_import()->audio_analysis.is_object(); }, 10000));
    gui_->session().sound_import()->audio_build_sequence();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gui_->session().sound_import()->audio_sequence.is_object(); }, 10000));
    dialogs_.texts = {std::string("With Sound")};
    tab->library().fx_save_to_library();
    ASSERT_TRUE(says("FX 'With Sound' saved to library."));
    const json seq = records().back();
    EXPECT_EQ(seq["audio_path"], "song.mp3");
    EXPECT_EQ(seq["meta"]["source"], "audio_sequence");
    EXPECT_TRUE(seq["main"].contains("frames"));
}

TEST_F(FxLibraryWindow, ExportImportKeepStarAndMetaAndFailuresShowAnError) {
    start();
    FxEditorTab* tab = fx();
    lib().save_fx(json{{"name", "Star"}, {"starred", true}, {"meta", {{"note", "kept"}}}});
    pick("effect", "Star");
    const std::string id = tab->assets()._fx_assets_selected_entry()["fx"]["fx_id"];
    const fs::path file = root_ / "star.json";
    dialogs_.files.push_back(file.string());
    tab->assets()._fx_assets_export_selected();
    EXPECT_EQ(last().title, "Exported");

    tab->model().set("lib_filter_var", "effects");
    dialogs_.files.push_back(file.string());
    tab->assets()._fx_assets_import();
    ASSERT_TRUE(says("Imported FX 'Star'.")) << last().text;
    const json imported = records().back();
    EXPECT_NE(imported["fx_id"], id);
    EXPECT_EQ(imported["starred"], true);
    EXPECT_EQ(imported["meta"], json({{"note", "kept"}}));

    testing::write_text(root_ / "nameless.json", R"({"main": {}})");
    dialogs_.files.push_back((root_ / "nameless.json").string());
    tab->assets()._fx_assets_import();
    EXPECT_EQ(last().title, "Import Failed");
    EXPECT_EQ(last().text, "Invalid FX file format.");

    // A place the export cannot write into (whatever the rights of the user
    // running the test): below a plain file.
    testing::write_text(root_ / "plain", "x");
    pick("effect", "Star");
    dialogs_.files.push_back((root_ / "plain" / "x.json").string());
    tab->assets()._fx_assets_export_selected();
    EXPECT_EQ(last().kind, "error");
    EXPECT_EQ(last().title, "Export FX");
    EXPECT_EQ(last().text.rfind("Could not write file:\n", 0), 0u);
    EXPECT_EQ(dialogs_.count("Exported"), 1u);
}

TEST_F(FxLibraryWindow, AnimationsImportInEitherFormExportAndDelete) {
    start();
    FxEditorTab* tab = fx();
    ReferenceLibraries* libs = gui_->session().libraries();
    ASSERT_NE(libs, nullptr);
    tab->model().set("lib_filter_var", "animations");
    testing::write_text(root_ / "one.json", R"({"Intro": {"events": {"DEFAULT": [{"anim": "RAINBOW", "duration": 2}]}}})");
    dialogs_.files.push_back((root_ / "one.json").string());
    tab->assets()._fx_assets_import();
    ASSERT_TRUE(libs->animation_library.contains("Intro"));
    EXPECT_EQ(tab->assets()._fx_assets_selected_entry()["name"], "Intro");

    const fs::path out = root_ / "intro.json";
    dialogs_.files.push_back(out.string());
    tab->assets()._fx_assets_export_selected();
    EXPECT_EQ(last().text, "Exported animation to:\n" + out.string());
    const json exported = json::parse(testing::read_text(out));
    EXPECT_EQ(exported["name"], "Intro");
    EXPECT_EQ(exported.begin().key(), "events") << "the name after the record's keys";

    // The export form comes back under its name, after the overwrite question.
    libs->animation_library["Intro"]["events"] = json::object();
    dialogs_.files.push_back(out.string());
    dialogs_.yes_no.push_back(true);
    tab->assets()._fx_assets_import();
    EXPECT_EQ(last().text, "Animation 'Intro' exists. Overwrite?");
    EXPECT_EQ(libs->animation_library["Intro"]["events"]["DEFAULT"][0]["anim"], "RAINBOW");
    // A file that holds neither form: an empty animation under the file's name.
    testing::write_text(root_ / "list.json", "[1, 2]");
    dialogs_.files.push_back((root_ / "list.json").string());
    tab->assets()._fx_assets_import();
    EXPECT_EQ(libs->animation_library["list"], json({{"events", json::object()}}));

    pick("animation", "list");
    dialogs_.yes_no.push_back(true);
    tab->assets()._fx_assets_delete_selected();
    EXPECT_EQ(dialogs_.shown[dialogs_.shown.size() - 1].text, "Delete animation 'list'?");
    EXPECT_FALSE(libs->animation_library.contains("list"));
    const json file = json::parse(testing::read_text(animation_library_file()));
    EXPECT_FALSE(file.contains("list"));
    EXPECT_TRUE(file.contains("Intro"));
}

TEST_F(FxLibraryWindow, ButtonMapsImportDeleteAndLoadWithoutSending) {
    // A map and an LED profile in the folders the libraries read.
    fs::create_directories(keymap_dir());
    testing::write_text(keymap_dir() / "Neo.json", R"({"name": "Neo", "controls": {"P1_A": "255,0,0"}})");
    start();
    FxEditorTab* tab = fx();
    ASSERT_NE(gui_->session().libraries(), nullptr);

    tab->model().set("lib_filter_var", "button_maps");
    testing::write_text(root_ / "boss.json", R"({"name": "Boss: Level 1!", "controls": {"P1_B": [0, 255, 0]}})");
    dialogs_.files.push_back((root_ / "boss.json").string());
    tab->assets()._fx_assets_import();
    const fs::path written = workstation_buttonmap_dir() / "Boss Level 1.json";
    ASSERT_TRUE(fs::exists(written));
    const json doc = json::parse(testing::read_text(written));
    EXPECT_EQ(doc["name"], "Boss: Level 1!");
    EXPECT_EQ(doc["controls"], json({{"P1_B", "0,255,0"}}));
    EXPECT_TRUE(doc["saved_at"].is_number());
    EXPECT_EQ(tab->assets()._fx_assets_selected_entry()["name"], "Boss: Level 1!");

    const fs::path exported = root_ / "boss-out.json";
    dialogs_.files.push_back(exported.string());
    tab->assets()._fx_assets_export_selected();
    EXPECT_EQ(last().text, "Exported button map to:\n" + exported.string());
    EXPECT_EQ(json::parse(testing::read_text(exported))["controls"], json({{"P1_B", "0,255,0"}}));

    testing::write_text(root_ / "con.json", R"({"name": "CON", "controls": {"P1_B": "1,2,3"}})");
    dialogs_.files.push_back((root_ / "con.json").string());
    tab->assets()._fx_assets_import();
    EXPECT_EQ(last().title, "Import Button Map");
    EXPECT_EQ(last().text, "Cannot use 'CON' as a map file name.");

    // The first start's LED profile default.json is listed as a "profile" map.
    pick("button_map", "default");
    EXPECT_EQ(tab->assets()._fx_assets_selected_entry()["source"], "profile");
    tab->assets()._fx_assets_delete_selected();
    EXPECT_EQ(last().text, "Only keymap files can be deleted here.");
    pick("button_map", "Neo");
    dialogs_.yes_no.push_back(true);
    tab->assets()._fx_assets_delete_selected();
    EXPECT_FALSE(fs::exists(keymap_dir() / "Neo.json"));
    EXPECT_EQ(tab->model().get("composer_status_var"), "Deleted button map 'Neo'.");

    // LOAD MAP: the deck state only, the admin buttons left black lit.
    ASSERT_TRUE(gui_->session().model().service.cab->reconnect());
    std::this_thread::sleep_for(100ms);
    const std::size_t sent = state_updates();
    tab->model().set("profile_value_var", "Boss: Level 1!");
    tab->map_loader()._fx_editor_load_profile_to_editor();
    EXPECT_EQ(tab->model().get("composer_status_var"), "Loaded map 'Boss: Level 1!' into FX Editor.");
    const json& leds = gui_->session().model().deck.led_state;
    auto primary = [&](const char* key) { return led::_coerce_rgb_slot(leds[key]["colors"][0]); };
    EXPECT_EQ(primary("P1_B"), (vx::Rgb{0, 255, 0}));
    EXPECT_EQ(primary("P1_A"), (vx::Rgb{0, 0, 0}));
    EXPECT_EQ(primary("REWIND"), (vx::Rgb{255, 0, 0}));
    EXPECT_EQ(primary("P1_START"), (vx::Rgb{0, 0, 255}));
    EXPECT_EQ(primary("MENU"), (vx::Rgb{255, 255, 255}));
    EXPECT_EQ(primary("P2_START"), (vx::Rgb{0, 255, 0}));
    EXPECT_EQ(tab->assignments().grid_buttons().at("P1_B")->colors().at(0), "#00ff00");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(state_updates(), sent);
}

// Another program holding the library's writer lock while SAVE TO LIB
// writes: the window keeps answering and says it waits, naming the file, and
// the effect is in the file once the lock is free. Held past the bound, it
// says the effect was not saved; the library holds no record the file does
// not, and the next save writes it.
TEST_F(FxLibraryWindow, SaveToLibThatMeetsAHeldLockWaitsOffTheWindowAndSaysWhatBecameOfIt) {
    start();
    const auto count_in_file = [&](const std::string& name) { return names_in_file().count(name); };
    std::optional<testing::LockWaitFor> wait(testing::WAIT_BOUND);
    dialogs_.texts = {std::string("Waited for")};
    {
        testing::ChildLockHolder other(root_.path(), library_file());
        fx()->library().fx_save_to_library();
        EXPECT_EQ(last(), (ScriptedDialogs::Shown{"information", "Saving", save_waiting_text(library_file())}));
        EXPECT_LT(testing::answer_time(), testing::ANSWER_BOUND);
        EXPECT_EQ(count_in_file("Waited for"), 0u);
        other.release();
        ASSERT_TRUE(testing::spin_until([&] { return last().text == "FX 'Waited for' saved to library."; }));
    }
    EXPECT_EQ(count_in_file("Waited for"), 1u);
    EXPECT_NE(lib().get_fx_by_name("Waited for"), nullptr);

    wait.emplace(300ms);
    dialogs_.texts = {std::string("Refused")};
    {
        testing::ChildLockHolder other(root_.path(), library_file());
        fx()->library().fx_save_to_library();
        ASSERT_TRUE(testing::spin_until([&] { return last().kind == "error"; }));
    }
    wait.reset();
    EXPECT_EQ(last().title, "Save FX");
    EXPECT_TRUE(last().text.ends_with("Nothing was saved; the library is as it was.")) << last().text;
    EXPECT_EQ(count_in_file("Refused"), 0u);
    EXPECT_EQ(lib().get_fx_by_name("Refused"), nullptr);

    dialogs_.texts = {std::string("Refused")};
    fx()->library().fx_save_to_library();
    ASSERT_TRUE(says("FX 'Refused' saved to library.")) << last().text;
    EXPECT_EQ(count_in_file("Refused"), 1u);
    EXPECT_EQ(count_in_file("Waited for"), 1u);
}

// Library changes made while another program holds the lock queue behind one
// another off the window, each saying it waits; once the lock is free the
// file has every one of them and the lists show the file. One refused past
// the bound leaves the library as it was and says so.
TEST_F(FxLibraryWindow, RenameAndDeleteThatMeetAHeldLockWaitBehindASaveAndKeepEveryChange) {
    start();
    window_->show();
    gui_->select_tab("fx_editor");
    const ScriptedDialogs::Shown waits{"information", "Saving", save_waiting_text(library_file())};
    const auto select = [&](const std::string& name) {
        ASSERT_NE(lib().get_fx_by_name(name), nullptr) << name;
        fx()->library().selected_fx = *lib().get_fx_by_name(name);
    };
    const std::multiset<std::string> before = names_in_file();
    ASSERT_TRUE(testing::spin_until([&] { return listed_effects() == before; }));
    std::optional<testing::LockWaitFor> wait(testing::WAIT_BOUND);
    {
        testing::ChildLockHolder other(root_.path(), library_file());
        dialogs_.texts = {std::string("Saved meanwhile")};
        fx()->library().fx_save_to_library();
        EXPECT_EQ(last(), waits);
        select("RAINBOW");
        dialogs_.texts = {std::string("Rainbow renamed")};
        fx()->library()._fx_library_rename();
        EXPECT_EQ(last(), waits);
        EXPECT_LT(testing::answer_time(), testing::ANSWER_BOUND);
        select("FADE");
        dialogs_.yes_no.push_back(true);
        fx()->library()._fx_library_delete();
        EXPECT_EQ(last(), waits);
        EXPECT_LT(testing::answer_time(), testing::ANSWER_BOUND);
        EXPECT_EQ(names_in_file(), before);
        EXPECT_EQ(listed_effects(), before) << "nothing is taken in before the file holds it";
        other.release();
        ASSERT_TRUE(testing::spin_until([&] { return last().text == "FX 'Saved meanwhile' saved to library."; }));
        ASSERT_TRUE(testing::spin_until([&] { return lib().get_fx_by_name("FADE") == nullptr; }));
    }
    std::multiset<std::string> expected = before;
    expected.erase("RAINBOW");
    expected.erase("FADE");
    expected.insert("Rainbow renamed");
    expected.insert("Saved meanwhile");
    EXPECT_EQ(names_in_file(), expected);
    EXPECT_EQ(listed_effects(), expected);
    EXPECT_TRUE(fx()->library().selected_fx.is_null()) << "the deleted record is no longer in focus";

    wait.emplace(300ms);
    {
        testing::ChildLockHolder other(root_.path(), library_file());
        select("STROBE");
        dialogs_.texts = {std::string("Never")};
        fx()->library()._fx_library_rename();
        EXPECT_EQ(last(), waits);
        ASSERT_TRUE(testing::spin_until([&] { return last().kind == "error"; }));
    }
    EXPECT_EQ(last().title, "Rename FX");
    EXPECT_TRUE(last().text.ends_with("Nothing was saved; the library is as it was.")) << last().text;
    EXPECT_EQ(names_in_file(), expected);
    EXPECT_EQ(listed_effects(), expected);
    EXPECT_EQ(fx()->library().selected_fx["name"], "STROBE");
}

// A button map imported while another program writes that map file: the
// window answers and says it waits, naming the file; the map is there and
// listed once the lock is free, and a refusal says it was not imported.
TEST_F(FxLibraryWindow, ImportedButtonMapThatMeetsAHeldLockIsWrittenOffTheWindow) {
    start();
    window_->show();
    gui_->select_tab("fx_editor");
    FxEditorTab* tab = fx();
    tab->model().set("lib_filter_var", "button_maps");
    testing::write_text(root_ / "boss.json", R"({"name": "Boss", "controls": {"P1_B": [0, 255, 0]}})");
    const fs::path target = workstation_buttonmap_dir() / "Boss.json";
    std::optional<testing::LockWaitFor> wait(testing::WAIT_BOUND);
    {
        testing::ChildLockHolder other(root_.path(), target);
        dialogs_.files.push_back((root_ / "boss.json").string());
        tab->assets()._fx_assets_import();
        EXPECT_EQ(last(), (ScriptedDialogs::Shown{"information", "Saving", save_waiting_text(target)}));
        EXPECT_LT(testing::answer_time(), testing::ANSWER_BOUND);
        EXPECT_FALSE(fs::exists(target));
        other.release();
        ASSERT_TRUE(testing::spin_until([&] {
            const json entry = tab->assets()._fx_assets_selected_entry();
            return entry.is_object() && entry.value("name", std::string()) == "Boss";
        }));
    }
    EXPECT_EQ(json::parse(testing::read_text(target))["controls"], json({{"P1_B", "0,255,0"}}));

    wait.emplace(300ms);
    {
        testing::ChildLockHolder other(root_.path(), target);
        dialogs_.yes_no.push_back(true);  // overwrite
        dialogs_.files.push_back((root_ / "boss.json").string());
        tab->assets()._fx_assets_import();
        ASSERT_TRUE(testing::spin_until([&] { return last().kind == "error"; }));
    }
    EXPECT_EQ(last().title, "Import Button Map");
    EXPECT_TRUE(last().text.ends_with("The map was not imported; import it again.")) << last().text;
}

// The window closed while its saves wait for other programs' locks (the FX
// library, an LED profile, the controller config): each save ends by itself
// once its lock is free, the library takes its effect, and nothing comes
// back to the tabs that went with the window.
TEST_F(FxLibraryWindow, SavesOfAClosedWindowEndOnceTheLocksAreFreeAndTouchNoTab) {
    start("controller");
    auto* deck = dynamic_cast<DeckTab*>(gui_->tab("main"));
    auto* config = dynamic_cast<ControllerConfigTab*>(gui_->tab("controller"));
    ASSERT_TRUE(deck && config);
    const fs::path profile = gui_->session().model().paths.default_profile_path.parent_path() / "Closed.json";
    const fs::path config_file = gui_->session().model().paths.controller_config_file;
    SaveQueue& saves = *session_->model().saves;
    testing::LockWaitFor wait(testing::WAIT_BOUND);
    {
        testing::ChildLockHolder library_lock(root_.path(), library_file());
        testing::ChildLockHolder profile_lock(root_.path(), profile);
        testing::ChildLockHolder config_lock(root_.path(), config_file);
        dialogs_.texts = {std::string("Closed over")};
        fx()->library().fx_save_to_library();
        dialogs_.files.push_back(profile.string());
        deck->save_profile();
        config->save_controller_config();
        ASSERT_EQ(saves.waiting(), 3u);
        const std::size_t shown = dialogs_.shown.size();
        gui_.reset();
        delete window_.data();
        library_lock.release();
        profile_lock.release();
        config_lock.release();
        ASSERT_TRUE(testing::spin_until([&] { return saves.waiting() == 0; }));
        EXPECT_EQ(dialogs_.shown.size(), shown) << "a closed window was told";
    }
    EXPECT_EQ(names_in_file().count("Closed over"), 1u);
    EXPECT_NE(session_->model().effects.fx_library->get_fx_by_name("Closed over"), nullptr);
    EXPECT_TRUE(fs::exists(profile));
}

// Start-up meeting another program's lock on the library: the library comes
// in without waiting for that program (what acts on it would wait too), its
// built-in entries listed, and the next save writes them with its own.
TEST_F(FxLibraryWindow, StartUpWithTheLibraryLockHeldWaitsForNoLockAndTheNextSaveWritesTheEntries) {
    testing::LockWaitFor wait(testing::WAIT_BOUND);
    testing::ChildLockHolder other(root_.path(), library_file());
    const auto asked = std::chrono::steady_clock::now();
    start();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, testing::WAIT_BOUND / 2);
    window_->show();
    EXPECT_FALSE(fs::exists(library_file()));
    std::multiset<std::string> in_memory;
    for (const auto& rec : records()) in_memory.insert(rec.value("name", std::string()));
    EXPECT_EQ(in_memory, with_builtins({}));
    other.release();
    dialogs_.texts = {std::string("After")};
    fx()->library().fx_save_to_library();
    ASSERT_TRUE(says("FX 'After' saved to library.")) << last().text;
    EXPECT_EQ(names_in_file(), with_builtins({"After"}));
}

}  // namespace
}  // namespace vx::app

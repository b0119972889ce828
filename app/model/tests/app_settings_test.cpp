/*
 * Checks how the JSON settings file is read, merged and written, and how stored values become
 * switches and serial port names. The tests that need a file put one in a TempDir, go through
 * load_settings, save_settings or a SettingsStore, and then look at the returned record or at what
 * is on disk. The store test sends one SettingsStore through a chain of blocked and unblocked
 * saves, so each step builds on the state left by the one before. The switch and port tests are
 * tables of values and touch no file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AppState.hpp"
#include "app_settings.hpp"
#include "external_game_files.hpp"
#include "serial_port_text.hpp"
#include "switch_forms.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Searching backwards from position 0 can match only at the start, so this is a prefix test. The
// parent folder has to exist, because directory_iterator throws when it does not. The order of the
// result is unspecified.
std::vector<std::filesystem::path> backups_of(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind(file.filename().string() + ".bak-", 0) == 0) out.push_back(e.path());
    return out;
}

// A save merges into what is on disk: "a" goes from 2 to 5 in its old place, "b" and "hand_added"
// stay although the caller did not pass them, and new keys go to the end.
TEST(SettingsFile, MergeWriteKeepsOrderUnknownKeysAndTheFileForm) {
    TempDir dir;
    const auto path = dir / "vx_settings.json";
    write_text(path, R"({"b": 1, "hand_added": {"x": [1, 2]}, "a": 2})");
    // The compiler resolves this escape, so the save receives the accented letter itself and has
    // to write it back as a six-character ASCII escape.
    save_settings(path, json{{"a", 5}, {"new_key", true}, {"title", "Caf\u00e9"}});
    // Compared as text, since parsed JSON would not show a change of indent, of escaping or of the
    // missing final newline.
    EXPECT_EQ(read_text(path),
              "{\n"
              "  \"b\": 1,\n"
              "  \"hand_added\": {\n"
              "    \"x\": [\n"
              "      1,\n"
              "      2\n"
              "    ]\n"
              "  },\n"
              "  \"a\": 5,\n"
              "  \"new_key\": true,\n"
              "  \"title\": \"Caf\\u00e9\"\n"
              "}");
    // Nothing was lost in the merge, so no copy is due.
    EXPECT_TRUE(backups_of(path).empty());
}

// Covers both ways a file can be unusable: JSON cut off in the middle, and valid JSON whose top
// level is an array. Neither can be merged into, so the old text must survive byte for byte in a
// single backup.
TEST(SettingsFile, AFileThatIsNotAnObjectIsKeptAsideBeforeItIsReplaced) {
    for (const std::string& old : {std::string("{\"skip_splash\": tru"), std::string("[1, 2, 3]")}) {
        SCOPED_TRACE(old);
        // A new folder for each round keeps the first round's backup out of the second round's
        // count.
        TempDir dir;
        const auto path = dir / "vx_settings.json";
        write_text(path, old);
        const json loaded = load_settings(path);
        const json start = settings_with_defaults(loaded);
        EXPECT_EQ(start, SETTINGS_DEFAULTS());

        save_settings(path, json{{"effects_enabled", true}});
        // The defaults are applied to the loaded record and do not leak into the file.
        EXPECT_EQ(read_text(path), "{\n  \"effects_enabled\": true\n}");
        const auto backups = backups_of(path);
        // Stops here on a wrong count, because the next line indexes the first backup.
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(read_text(backups[0]), old);
    }
}

TEST(SettingsFile, DefaultsFillOnlyMissingKeysInTableOrder) {
    TempDir dir;
    EXPECT_EQ(load_settings(dir / "missing.json"), json::object());

    const json s = settings_with_defaults(json{{"tray_enabled", false}, {"driver_baud", "115200"}});
    // Both given keys are in the table of defaults, so filling adds the other fourteen and no
    // seventeenth key appears.
    EXPECT_EQ(s.size(), 16u);
    EXPECT_EQ(s["tray_enabled"], false);
    // The text form stays although the default is a number: filling looks at whether a key is
    // present, not at its type.
    EXPECT_EQ(s["driver_baud"], "115200");
    std::vector<std::string> keys;
    // begin() and end() come from separate calls, so SETTINGS_DEFAULTS() has to hand out the same
    // object every time.
    for (auto it = SETTINGS_DEFAULTS().begin(); it != SETTINGS_DEFAULTS().end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys.front(), "skip_splash");
    EXPECT_EQ(keys.back(), "external_controls_xml_path");
    EXPECT_EQ(SETTINGS_DEFAULTS()["effects_seed"], 1337);
    EXPECT_EQ(SETTINGS_DEFAULTS()["effects_preset_id"], "showroom_default");
    EXPECT_EQ(SETTINGS_DEFAULTS()["driver_baud"], 230400);
}

// The parent of the target is a plain file, so no folder can be made there. The reason comes back
// as text naming the target, and the file in the way keeps its content.
TEST(SettingsFile, AWriteThatCannotHappenSaysWhyAndThrowsNothing) {
    TempDir dir;
    write_text(dir / "file", "x");
    std::string error;
    EXPECT_NO_THROW(error = save_settings(dir / "file" / "vx_settings.json", json{{"a", 1}}));
    EXPECT_NE(error.find("vx_settings.json"), std::string::npos) << error;
    EXPECT_EQ(read_text(dir / "file"), "x");
}

// The store tells of a failed write once for each run of failures, never for
// a caller that tells the operator itself, and keeps the session's values.
TEST(SettingsFile, TheStoreTellsOfAFailedWriteOnceUntilAWriteSucceeds) {
    TempDir dir;
    SettingsStore store;
    store.file = dir / "vx_settings.json";
    std::vector<std::string> told;
    store.write_failed = [&](const std::string& notice) { told.push_back(notice); };
    // A folder where the file belongs: it can be neither read nor replaced.
    const auto block = [&] {
        // A good save leaves a plain file here, which must go before a folder can take its place.
        // The child makes the folder non-empty, so a simple remove of the path fails as well.
        std::filesystem::remove_all(store.file);
        std::filesystem::create_directories(store.file / "inside");
    };
    const auto unblock = [&] { std::filesystem::remove_all(store.file); };
    const auto failed = [](const SettingsStore::Saved& s) { return s.state == SettingsStore::Saved::State::failed; };

    block();
    ASSERT_TRUE(failed(store.save(json{{"port", "COM3"}})));
    EXPECT_TRUE(failed(store.save(json{{"port", "COM4"}})));
    // Two failures in a row give one notice. The assertion also guards the index below.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(store.file.string()), std::string::npos) << told[0];
    // The newer value is held in memory although neither write reached the disk.
    EXPECT_EQ(store.values["port"], "COM4");
    EXPECT_TRUE(std::filesystem::is_directory(store.file / "inside"));

    unblock();
    // A good write ends the run of failures, so the next failure is told again and the count goes
    // from 1 to 2.
    EXPECT_FALSE(failed(store.save(json{{"port", "COM5"}})));
    EXPECT_EQ(json::parse(read_text(store.file))["port"], "COM5");
    block();
    EXPECT_TRUE(failed(store.save(json{{"port", "COM6"}})));
    EXPECT_EQ(told.size(), 2u) << "a new run of failures after a good write";

    unblock();
    EXPECT_FALSE(failed(store.save(json{{"port", "COM7"}})));
    block();
    // With caller_tells the store stays silent but still counts the run as told. The COM9 failure
    // that follows, saved in the default mode, therefore adds no notice either.
    EXPECT_TRUE(failed(store.save(json{{"port", "COM8"}}, SettingsStore::OnFailure::caller_tells)));
    EXPECT_TRUE(failed(store.save(json{{"port", "COM9"}})));
    EXPECT_EQ(told.size(), 2u) << "the caller told of this run of failures";

    // What a failed save could not write goes into the next save.
    block();
    EXPECT_TRUE(failed(store.save(json{{"tray_enabled", false}})));
    unblock();
    // Unblocking left nothing on disk and this call passes only driver_baud, so tray_enabled and
    // COM9 in the file can come only from what the store kept of the failed saves.
    EXPECT_FALSE(failed(store.save(json{{"driver_baud", 115200}})));
    const json file = json::parse(read_text(store.file));
    EXPECT_EQ(file["tray_enabled"], false);
    EXPECT_EQ(file["driver_baud"], 115200);
    EXPECT_EQ(file["port"], "COM9");
}

TEST(SettingsFile, SwitchRule) {
    // Numbers are on unless zero, and text is off when it is empty, "0", "false" or "off", with
    // outer blanks and case ignored. Null and arrays are off.
    const struct {
        json value;
        bool on;
    } cases[] = {
        {true, true},    {false, false}, {1, true},         {0, false},   {-2, true},    {0.0, false},
        {0.5, true},     {"false", false}, {"0", false},    {"", false},  {nullptr, false},
        {"true", true},  {" Off ", false}, {"yes", true},
        {json::array({1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        // The default passed is the opposite of the expected answer, so a reader that fell back to
        // it would fail.
        EXPECT_EQ(setting_is_on(json{{"k", c.value}}, "k", !c.on), c.on);
    }
    EXPECT_TRUE(setting_is_on(json::object(), "k", true));
    EXPECT_FALSE(setting_is_on(json::object(), "k", false));
}

// Every switch of the settings file, through each reader the application
// has for it, against every stored form.
TEST(SettingsFile, EverySwitchReaderFollowsTheOneRule) {
    const char* switches[] = {"skip_splash",          "skip_startup_sound", "fx_editor_video_enabled",
                              "fx_editor_video_audio_enabled", "auto_launch_lumora", "card_outlines_enabled",
                              "tray_enabled",         "effects_enabled",    "external_game_files_enabled",
                              "external_game_files_include_in_library", "external_game_files_prefer_external"};
    for (const auto& form : testing::switch_forms()) {
        SCOPED_TRACE(form.value.dump());
        for (const char* key : switches) {
            SCOPED_TRACE(key);
            // This throws if a listed key is missing from the defaults or its default is not a
            // boolean.
            const bool default_on = SETTINGS_DEFAULTS().at(key).get<bool>();
            // The form table holds one answer for each default, because a stored form may leave
            // the decision to it.
            const bool want = default_on ? form.on_when_default_on : form.on_when_default_off;
            EXPECT_EQ(setting_is_on(json{{key, form.value}}, key, default_on), want);
        }
        // The external files' record, each switch alone and all three at once.
        const auto cfg_of = [](const json& settings) { return _external_game_files_cfg(settings); };
        // These three readers are held to the answer for a default of off, and so is value_is_on,
        // which is given no default.
        const bool want = form.on_when_default_off;
        EXPECT_EQ(cfg_of(json{{"external_game_files_enabled", form.value}}).enabled, want);
        EXPECT_EQ(cfg_of(json{{"external_game_files_include_in_library", form.value}}).include_in_library, want);
        EXPECT_EQ(cfg_of(json{{"external_game_files_prefer_external", form.value}}).prefer_external, want);
        EXPECT_EQ(value_is_on(form.value), want);
    }
}

// Outer blanks, quotes and a trailing colon come off, while a full device path passes unchanged.
// Words for automatic choice, a bare "ttyUSB0" without its folder and "COM" without a number all
// give no port.
TEST(SerialPortText, NormalisationTable) {
    const struct {
        json value;
        std::optional<std::string> port;
    } cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"  \"/dev/ttyACM1\"  ", "/dev/ttyACM1"},
        {"COM4:", "COM4"},
        {"\\\\.\\COM12", "\\\\.\\COM12"},
        {"auto", std::nullopt},
        {"(AUTO)", std::nullopt},
        {"None", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {"__TREVLO_EMULATOR__", std::nullopt},
        {"ttyUSB0", std::nullopt},
        {"COM", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(_normalize_serial_port(c.value), c.port);
    }
#ifndef _WIN32
    // Outside Windows the letters keep their case. The check is not built on Windows, so it sets
    // no rule there.
    EXPECT_EQ(_normalize_serial_port("com4"), "com4");
#endif
}

}  // namespace
}  // namespace vx::app

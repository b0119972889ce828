#include <gtest/gtest.h>

#include <filesystem>

#include "app_settings.hpp"
#include "serial_port_text.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

std::vector<std::filesystem::path> backups_of(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind(file.filename().string() + ".bak-", 0) == 0) out.push_back(e.path());
    return out;
}

TEST(SettingsFile, MergeWriteKeepsOrderUnknownKeysAndTheFileForm) {
    TempDir dir;
    const auto path = dir / "vx_settings.json";
    write_text(path, R"({"b": 1, "hand_added": {"x": [1, 2]}, "a": 2})");
    save_settings(path, json{{"a", 5}, {"new_key", true}, {"title", "Caf\u00e9"}});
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
    EXPECT_TRUE(backups_of(path).empty());
}

TEST(SettingsFile, AFileThatIsNotAnObjectIsKeptAsideBeforeItIsReplaced) {
    for (const std::string& old : {std::string("{\"skip_splash\": tru"), std::string("[1, 2, 3]")}) {
        SCOPED_TRACE(old);
        TempDir dir;
        const auto path = dir / "vx_settings.json";
        write_text(path, old);
        const json loaded = load_settings(path);
        const json start = settings_with_defaults(loaded);
        EXPECT_EQ(start, SETTINGS_DEFAULTS());

        save_settings(path, json{{"effects_enabled", true}});
        EXPECT_EQ(read_text(path), "{\n  \"effects_enabled\": true\n}");
        const auto backups = backups_of(path);
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(read_text(backups[0]), old);
    }
}

TEST(SettingsFile, DefaultsFillOnlyMissingKeysInTableOrder) {
    TempDir dir;
    EXPECT_EQ(load_settings(dir / "missing.json"), json::object());

    const json s = settings_with_defaults(json{{"tray_enabled", false}, {"driver_baud", "115200"}});
    EXPECT_EQ(s.size(), 16u);
    EXPECT_EQ(s["tray_enabled"], false);
    EXPECT_EQ(s["driver_baud"], "115200");
    std::vector<std::string> keys;
    for (auto it = SETTINGS_DEFAULTS().begin(); it != SETTINGS_DEFAULTS().end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys.front(), "skip_splash");
    EXPECT_EQ(keys.back(), "external_controls_xml_path");
    EXPECT_EQ(SETTINGS_DEFAULTS()["effects_seed"], 1337);
    EXPECT_EQ(SETTINGS_DEFAULTS()["effects_preset_id"], "showroom_default");
    EXPECT_EQ(SETTINGS_DEFAULTS()["driver_baud"], 230400);
}

TEST(SettingsFile, AWriteThatCannotHappenSaysWhyAndThrowsNothing) {
    TempDir dir;
    write_text(dir / "file", "x");
    std::string error;
    EXPECT_NO_THROW(error = save_settings(dir / "file" / "vx_settings.json", json{{"a", 1}}));
    EXPECT_NE(error.find("vx_settings.json"), std::string::npos) << error;
    EXPECT_EQ(read_text(dir / "file"), "x");
}

TEST(SettingsFile, SwitchRule) {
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
        EXPECT_EQ(setting_is_on(json{{"k", c.value}}, "k", !c.on), c.on);
    }
    EXPECT_TRUE(setting_is_on(json::object(), "k", true));
    EXPECT_FALSE(setting_is_on(json::object(), "k", false));
}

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
    EXPECT_EQ(_normalize_serial_port("com4"), "com4");
#endif
}

}  // namespace
}  // namespace vx::app

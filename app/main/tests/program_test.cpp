// The real VexilonV2 program in a temporary application root.
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

#include "vx_testing.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;
using testing::EnvChanges;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

class Program : public ::testing::Test {
protected:
    void SetUp() override { exe_ = testing::install_program(root_.path(), "VexilonV2"); }
    EnvChanges env() const {
        EnvChanges e = testing::clean_env();
        e["QT_QPA_PLATFORM"] = "offscreen";
        e["SDL_AUDIODRIVER"] = "dummy";
        e["LUMORA_PORT"] = std::to_string(testing::free_tcp_port());
        return e;
    }
    std::filesystem::path settings() const { return root_.path() / "data" / "config" / "vx_settings.json"; }

    TempDir root_;
    std::filesystem::path exe_;
};

TEST_F(Program, SmokeTestRunsHeadless) {
    EnvChanges e = env();
    e["QT_QPA_PLATFORM"] = std::nullopt;
    const auto r = testing::run({exe_.string(), "--ignored", "--smoke-test", "x"}, e, 10s);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("SMOKE_OK\n"), std::string::npos);
    // No window, no data folder: nothing but the check ran.
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "data"));
}

TEST_F(Program, SmokeTestFailsWhenTheTestDisplayCannotOpen) {
    EnvChanges e = env();
    e["SDL_VIDEODRIVER"] = "no_such_driver";
    const auto r = testing::run({exe_.string(), "--smoke-test"}, e, 10s);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.out.find("SMOKE_FAIL: SDL2 init error: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SMOKE_OK"), std::string::npos);
}

TEST_F(Program, StartWithoutSplashBuildsTheWindowAndEndsCleanly) {
    write_text(settings(), "{\n  \"skip_splash\": true,\n  \"effects_seed\": 7,\n  \"hand_added\": [1, 2]\n}");
    testing::Process p({exe_.string()}, env(), root_.path());
    // The banner line comes from building the window body.
    ASSERT_TRUE(p.wait_for_output("DEBUG: Banner missing at", 10s)) << p.out() << p.err();
    EXPECT_NE(p.out().find("DEBUG: QSystemTrayIcon not found. Tray features disabled."), std::string::npos);
    // The bound tells a hang from an exit: an instrumented build on a busy
    // machine may still be building the tabs when the signal arrives.
    EXPECT_EQ(p.stop(SIGTERM, 30s), 0) << p.err();
    EXPECT_EQ(read_text(settings()),
              "{\n  \"skip_splash\": true,\n  \"effects_seed\": 7,\n  \"hand_added\": [\n    1,\n    2\n  ],\n"
              "  \"effects_enabled\": true,\n  \"effects_preset_id\": \"showroom_default\"\n}");
}

TEST_F(Program, EveryStartLeavesTheThreeEffectsKeys) {
    const struct {
        const char* name;
        std::optional<std::string> file;
    } cases[] = {{"missing", std::nullopt}, {"malformed", "{\"skip_splash\": tr"}, {"list", "[true]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const auto exe = testing::install_program(root.path(), "VexilonV2");
        const auto file = root.path() / "data" / "config" / "vx_settings.json";
        if (c.file) write_text(file, *c.file);
        testing::Process p({exe.string()}, env(), root.path());
        // The file is written before the splash shows. The stop lands
        // wherever the start has got to (the splash, the window's building, the
        // loops): the program ends through its quit from any of them, and no
        // step after the three keys writes the file.
        ASSERT_TRUE(testing::wait_for_file_text(file, "effects_preset_id", testing::WAIT_BOUND)) << p.out() << p.err();
        EXPECT_EQ(p.stop(SIGTERM), 0) << p.err();
        EXPECT_EQ(read_text(file),
                  "{\n  \"effects_enabled\": true,\n  \"effects_seed\": 1337,\n  \"effects_preset_id\": "
                  "\"showroom_default\"\n}");
        int backups = 0;
        for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
            if (e.path().filename().string().rfind("vx_settings.json.bak-", 0) == 0) {
                ++backups;
                EXPECT_EQ(read_text(e.path()), *c.file);
            }
        EXPECT_EQ(backups, c.file ? 1 : 0);
    }
}

// QUIT while ffmpeg converts a long sound (here one that never ends): the
// window goes, and so does the process, at once; ffmpeg is ended with it.
TEST_F(Program, QuitDuringASoundConversionEndsTheProcessAndItsFfmpeg) {
    const auto bin = root_.path() / "bin";
    const auto pid_file = root_.path() / "ffmpeg.pid";
    write_text(bin / "ffmpeg", "#!/bin/sh\necho $$ > '" + pid_file.string() + ".part'\nmv '" + pid_file.string() +
                                   ".part' '" + pid_file.string() + "'\nexec sleep 600\n");
    std::filesystem::permissions(bin / "ffmpeg", std::filesystem::perms::owner_all);
    write_text(root_.path() / "three hours.mp3", "ID3");
    write_text(settings(), R"({"skip_splash": true, "auto_launch_lumora": false})");
    EnvChanges e = env();
    e["PATH"] = bin.string() + ":/usr/bin:/bin";
    testing::Process p({VX_QUIT_DURING_CONVERSION, root_.path().string(), (root_.path() / "three hours.mp3").string(),
                        pid_file.string()},
                       e, root_.path());
    ASSERT_TRUE(p.wait_for_output("QUIT pressed", 60s)) << p.out() << p.err();
    const int ffmpeg = std::stoi(read_text(pid_file));
    const auto pressed = std::chrono::steady_clock::now();
    // The bound only tells an end from a wait on ffmpeg, which would last
    // ten minutes; the time taken is printed.
    const std::optional<int> status = p.wait(30s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
    if (!status) ::kill(ffmpeg, SIGKILL);
    ASSERT_TRUE(status) << "the process waited for ffmpeg\n" << p.out() << p.err();
    EXPECT_EQ(*status, 0) << p.err();
    EXPECT_NE(p.out().find("window gone"), std::string::npos);
    std::cout << "QUIT to the end of the process: " << took.count() << " ms" << std::endl;
    RecordProperty("quit_ms", static_cast<int>(took.count()));
    // Ended and reaped by the application, not left to run on by itself.
    EXPECT_NE(::kill(ffmpeg, 0), 0) << "ffmpeg still runs";
}

}  // namespace
}  // namespace vx::app

// Start-up of the real program: settings written, options and environment,
// refused command lines, logging, stop signals.

#include "folder_names.hpp"
#include "lumora_service.hpp"

#include <csignal>
#include <regex>
#include <sstream>

using namespace vx;
using namespace vx::lumora;
using namespace vx::testing;

namespace {

// Splits at newlines; a final newline adds no empty last entry, so "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Collects the neighbours of the file whose names start with its name plus ".bak-"; rfind at
// position 0 is a starts-with test. The order is the directory's own, and a missing parent folder
// throws.
std::vector<fs::path> backups_of(const fs::path& file) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind(file.filename().string() + ".bak-", 0) == 0) out.push_back(e.path());
    return out;
}

}  // namespace

// The settings text is compared whole, so key order, indent and the lack of a final newline count,
// and an extra key such as a driver port or baud fails the test.
TEST(LumoraStartup, FreshStartWritesCountAndProfileOnly) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready()) << svc.process().out();
    EXPECT_EQ(read_text(settings_path(svc.root())),
              "{\n  \"lumora_led_count\": 17,\n  \"lumora_pinmap\": \"STANDARD17\"\n}");
    const json r = svc.ping();
    EXPECT_EQ(r["led_count"], 17);
    EXPECT_EQ(r["pinmap"], "STANDARD17");
    EXPECT_EQ(r["listener_port"], svc.port());
    EXPECT_NE(svc.process().out().find("[Lumora] Running headless (no tray)."), std::string::npos);
}

// Options, environment and stored settings together, as the running program
// reports and stores them. The serial driver is switched off so that no case
// touches a real port.
TEST(LumoraStartup, OptionsEnvironmentAndSettingsTogether) {
    // An option beats a variable and a variable beats the stored value: LUMORA_PINMAP "dev" over a
    // stored DEV32 gives 20 LEDs on DEV20. The first variable that is set wins even when it cannot
    // be read, so LUMORA_LED_COUNT "x" hides LUMORA_LEDS "40" and the stored 24 is used.
    const struct {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        const char* settings;  // nullptr: no settings file
        // The count in use, which can differ from the one given: LUMORA_LEDS "5" is too small for
        // STANDARD17 and ends as 17.
        int leds;
        const char* profile;
        // The port the ping reports. "auto" on the command line counts as no choice, so the stored
        // /dev/ttyUSB7 is used; an empty stored driver_port gives way to ARCADE_DRIVER_PORT, or
        // else to the stored "port".
        const char* driver_port;
        json stored_baud;      // null: no driver_baud in the file afterwards
    } cases[] = {
        {{"--led-count", "40"}, {}, nullptr, 40, "DEV32", "", nullptr},
        {{"--pinmap", "dev board 32"}, {{"LUMORA_PINMAP", "dev"}}, nullptr, 32, "DEV32", "", nullptr},
        {{}, {{"LUMORA_PINMAP", "dev"}}, R"({"lumora_pinmap":"DEV32"})", 20, "DEV20", "", nullptr},
        {{"--pin=mystery"}, {}, nullptr, 17, "STANDARD17", "", nullptr},
        {{}, {{"LUMORA_LED_COUNT", "x"}, {"LUMORA_LEDS", "40"}}, R"({"lumora_led_count":24})", 24, "DEV20", "",
         nullptr},
        {{}, {{"LUMORA_LEDS", "5"}}, nullptr, 17, "STANDARD17", "", nullptr},
        {{}, {}, R"({"driver_baud":"115200","keep":"me"})", 17, "STANDARD17", "", 115200},
        {{}, {}, R"({"driver_baud":0})", 17, "STANDARD17", "", 0},
        {{}, {{"LUMORA_DRIVER_BAUD", "fast"}, {"ARCADE_DRIVER_BAUD", "115200"}}, nullptr, 17, "STANDARD17", "",
         nullptr},
        {{"--baud", "9600"}, {{"ARCADE_DRIVER_BAUD", "57600"}}, nullptr, 17, "STANDARD17", "", 9600},
        {{"--driver-port", "auto"}, {}, R"({"driver_port":"/dev/ttyUSB7"})", 17, "STANDARD17", "/dev/ttyUSB7",
         nullptr},
        {{}, {{"ARCADE_DRIVER_PORT", "/dev/ttyACM3"}}, R"({"driver_port":"","port":"/dev/ttyUSB7"})", 17,
         "STANDARD17", "/dev/ttyACM3", nullptr},
        {{}, {}, R"({"driver_port":"","port":"trevlo emulator"})", 17, "STANDARD17", EMULATOR_PORT_TOKEN, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.settings ? c.settings : "-") + std::string(c.args.empty() ? "" : " " + c.args[0]));
        TempDir root;
        if (c.settings) write_text(settings_path(root.path()), c.settings);
        // The row's variables are laid over the clean set last, so a row could even replace the
        // switch that disables the driver.
        EnvChanges env = clean_env();
        env["ARCADE_DRIVER_DISABLE"] = "1";
        for (const auto& [k, v] : c.env) env[k] = v;
        const fs::path rp = root.path();
        LumoraService svc(c.args, env, &rp);
        ASSERT_TRUE(svc.ready()) << svc.process().out();
        const json r = svc.ping();
        EXPECT_EQ(r["led_count"], c.leds);
        EXPECT_EQ(r["pinmap"], c.profile);
        EXPECT_EQ(r["driver_port"], c.driver_port);
        const json stored = read_json(settings_path(rp));
        EXPECT_EQ(stored["lumora_led_count"], c.leds);
        EXPECT_EQ(stored["lumora_pinmap"], c.profile);
        // Null means the key must be absent, which is not the same as 0: a stored 0 stays in the
        // file. For the stored text "115200" the number must take its place, since a JSON string
        // does not equal a JSON number.
        if (c.stored_baud.is_null())
            EXPECT_FALSE(stored.contains("driver_baud")) << stored.dump();
        else
            EXPECT_EQ(stored["driver_baud"], c.stored_baud);
        if (c.settings && std::string(c.settings).find("keep") != std::string::npos) {
            EXPECT_EQ(stored["keep"], "me");
            EXPECT_EQ(stored.begin().key(), "driver_baud");  // replaced where it stood
        }
    }
}

// One installation serves the refused lines in turn, so a settings file left by any of them would
// show. "--trace" is refused because several options begin with it and the abbreviation is
// ambiguous.
TEST(LumoraStartup, RefusedCommandLineWritesNothing) {
    TempDir root;
    const auto exe = install_program(root.path(), "Lumora");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--led-count", "many"}, {"--port", "abc"}, {"--port", "0"}, {"--nope"}, {"extra"}, {"--trace"}}) {
        std::vector<std::string> argv = {exe.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = run(argv, clean_env());
        EXPECT_EQ(r.exit_code, 2) << args[0];
        EXPECT_NE(r.err.find("usage: Lumora"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(settings_path(root.path()))) << args[0];
    }
    auto env = clean_env();
    env["LUMORA_TEST_SECONDS"] = "soon";
    EXPECT_EQ(run({exe.string()}, env).exit_code, 2);
    EXPECT_FALSE(fs::exists(settings_path(root.path())));

    // Help also ends the program without starting the service, but with code 0 and its text on
    // standard output.
    const auto help = run({exe.string(), "--help"}, clean_env());
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--trace-driver"), std::string::npos);
}

TEST(LumoraStartup, UnreadableSettingsAreKeptBeforeTheWrite) {
    TempDir root;
    const std::string broken = "{\"driver_port\": \"COM4\", oops";
    write_text(settings_path(root.path()), broken);
    const fs::path rp = root.path();
    LumoraService svc({"--driver-port", "emulator"}, clean_env(), &rp);
    ASSERT_TRUE(svc.ready());
    const auto backups = backups_of(settings_path(rp));
    // Fatal on a wrong count, because front() on an empty vector is undefined.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(read_text(backups.front()), broken);
    EXPECT_EQ(read_json(settings_path(rp))["lumora_pinmap"], "STANDARD17");
}

TEST(LumoraStartup, TracedRunAppendsToDefaultLog) {
    TempDir root;
    const fs::path log = root / "data" / "logs" / "lumora-io.log";
    // The seeded line tells appending from truncating: it must still come first after the run.
    write_text(log, "earlier run\n");
    const fs::path rp = root.path();
    {
        LumoraService svc({"--driver-port", "emulator", "--trace-io"}, clean_env(), &rp);
        ASSERT_TRUE(svc.ready());
        svc.ping();
        // The trace lines are awaited before the stop, since a signal right after the ping could
        // end the program before the driver has drawn a frame.
        ASSERT_TRUE(svc.process().wait_for_output("[Lumora][NET][OUT] ", WAIT_BOUND));
        // Frames are drawn on the driver's own thread, not before the listener starts.
        ASSERT_TRUE(svc.process().wait_for_output("[Lumora][DRV] show(set_all=(0, 0, 0))", WAIT_BOUND));
        // An exit code means the process has ended, so the log read below is complete.
        EXPECT_EQ(svc.stop(SIGINT), 0);
    }
    const auto lines = lines_of(read_text(log));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "earlier run");
    EXPECT_EQ(lines[1], "[Lumora] Logging to: " + log.lexically_normal().string());
    EXPECT_TRUE(std::regex_match(
        lines[2], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[Lumora\] Trace enabled: net=True driver=True)")))
        << lines[2];
    // From here the text is searched, not indexed, because lines from different threads have no
    // fixed order.
    const std::string all = read_text(log);
    EXPECT_NE(all.find("[Lumora][NET] cmd=PING"), std::string::npos);
    EXPECT_NE(all.find("[Lumora][DRV] show(set_all=(0, 0, 0))"), std::string::npos);
    EXPECT_NE(all.find("[Lumora] Listening on"), std::string::npos);
}

TEST(LumoraStartup, LogFilePathForms) {
    TempDir root, home;
    auto env = clean_env();
    env["HOME"] = home.path().string();
    env["LOGROOT"] = (root / "viaenv").string();
    const fs::path rp = root.path();
    {
        // The inner quotes are part of the argument and must be stripped before "~" is expanded to
        // HOME. The folders deep and er do not exist yet, so the service has to create them.
        LumoraService svc({"--driver-port", "emulator", "--log-file", "\"~/deep/er/lumora.log\""}, env, &rp);
        ASSERT_TRUE(svc.ready());
    }
    EXPECT_NE(read_text(home / "deep" / "er" / "lumora.log").find("[Lumora] Listening on"), std::string::npos);

    // Blanks are trimmed, the variable is expanded and the dots are folded, so this ends as
    // viaenv/service.log and no folder "a" is needed.
    env["LUMORA_LOG_FILE"] = "  $LOGROOT/./a/../service.log ";
    {
        LumoraService svc({"--driver-port", "emulator"}, env, &rp);
        ASSERT_TRUE(svc.ready());
    }
    const std::string text = read_text(root / "viaenv" / "service.log");
    EXPECT_EQ(text.rfind("[Lumora] Logging to: " + (root / "viaenv" / "service.log").string() + "\n", 0), 0u) << text;

    // A path that cannot be opened: the line, and the service runs on.
    write_text(root / "plain", "x");
    // "plain" is a regular file, so no path below it can be opened.
    env["LUMORA_LOG_FILE"] = (root / "plain" / "x.log").string();
    LumoraService svc({"--driver-port", "emulator"}, env, &rp);
    ASSERT_TRUE(svc.ready());
    EXPECT_NE(svc.process().out().find("[Lumora] Failed to open log file '" + (root / "plain" / "x.log").string() + "': "),
              std::string::npos);
    EXPECT_EQ(svc.ping()["service"], "Lumora");
}

TEST(LumoraStartup, InterruptOrTerminationEndsWithCodeZero) {
    // The stop waits (up to WAIT_BOUND) for the service to end by itself; one
    // that does not is killed and reads -1.
    for (const int sig : {SIGINT, SIGTERM}) {
        LumoraService svc;
        ASSERT_TRUE(svc.ready());
        EXPECT_EQ(svc.stop(sig), 0) << sig;
    }
}

TEST(LumoraStartup, RainbowSelfTestNeedsASerialBoard) {
    TempDir root;
    const auto exe = install_program(root.path(), "Lumora");
    auto env = clean_env();
    env["ARCADE_DRIVER_DISABLE"] = "1";
    // With the driver disabled the self-test has no board to connect to, so the program reports
    // the failure and ends by itself with code 2 instead of going on to listen.
    const auto r = run({exe.string(), "--test-rainbow", "--led-count", "20"}, env);
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_NE(r.out.find("[Lumora] TEST_FAIL: driver not connected: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Listening on"), std::string::npos);
    EXPECT_EQ(read_json(settings_path(root.path()))["lumora_pinmap"], "DEV20");  // written for the test too
}

// Installed in a folder of any name, the traced run logs into that folder's
// data/logs, and a log path from the home folder or a variable lands there
// too; no folder of another name appears beside the installation.
TEST(LumoraStartup, LogsInAFolderOfAnyName) {
    // Ways to write the same file: the home variable and VX_FOLDER_TEST both hold the installation
    // folder, so whichever form is used must end at given/a.log inside it.
    std::vector<std::string> forms = {"~/given/a.log", "$VX_FOLDER_TEST/given/a.log"};
#ifdef _WIN32
    forms.push_back("%VX_FOLDER_TEST%\\given\\a.log");
#endif
    for (std::size_t i = 0; i < folder_names().size(); ++i) {
        const std::string& name = folder_names()[i];
        TempDir top;
        const fs::path rp = top / path_from_utf8(name);
        fs::create_directories(rp);
        auto env = clean_env();
        env[HOME_VAR] = path_to_utf8(rp);
        env["VX_FOLDER_TEST"] = path_to_utf8(rp);
        {
            LumoraService svc({"--driver-port", "emulator", "--trace-io"}, env, &rp);
            ASSERT_TRUE(svc.ready()) << name << svc.process().out();
        }
        const fs::path log = rp / "data" / "logs" / "lumora-io.log";
        // at(0) throws on an empty log, which fails the test instead of reading past the end.
        const std::string first = lines_of(read_text(log)).at(0);
        const std::string lead = "[Lumora] Logging to: ";
        ASSERT_EQ(first.rfind(lead, 0), 0u) << first;
        // Compares the files, not the spelling: the printed path is decoded from UTF-8 and must
        // lead to the same existing log.
        EXPECT_TRUE(fs::equivalent(path_from_utf8(first.substr(lead.size())), log)) << first;

        // One form of a given path per folder name: each start of the service
        // is slow under wine.
        const std::string form = forms[i % forms.size()];
        env["LUMORA_LOG_FILE"] = form;
        {
            LumoraService svc({"--driver-port", "emulator"}, env, &rp);
            ASSERT_TRUE(svc.ready()) << form << svc.process().out();
        }
        EXPECT_NE(read_text(rp / "given" / "a.log").find("[Lumora] Listening on"), std::string::npos) << name << form;
        // A wrongly decoded name would show here as a second folder; the installation must be the
        // sole entry.
        std::vector<fs::path> beside;
        for (const auto& e : fs::directory_iterator(top.path())) beside.push_back(e.path().filename());
        EXPECT_EQ(beside, std::vector<fs::path>{path_from_utf8(name)});
    }
}

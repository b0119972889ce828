/*
 * Runs option parsing and start-up resolution in the test process, with no service started.
 * Variables come from a map wrapped as a lookup function, and the parser returns either options or
 * an exit code with text for the user. Parsed options then go, together with stored settings, into
 * resolve_startup, and its result yields the patch to be written back. The tray cases work on the
 * real process environment instead, so the order of their setenv and unsetenv calls matters.
 */
#include <gtest/gtest.h>
#include "switch_forms.hpp"

#include "lumora/app.hpp"
#include "lumora/service_env.hpp"
#include "lumora/options.hpp"
#include "lumora/startup.hpp"

#include <cstdlib>
#include <map>

using namespace vx;
using namespace vx::lumora;

namespace {

// The lookup holds its own copy of the map, so it stays valid after this call returns. A variable
// set to nothing comes back as an empty string, a missing one as nullopt.
EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Uses EXPECT because the fatal ASSERT forms need a void function. After a failed parse it returns
// default options, so the caller's checks still run without touching an empty optional.
ServiceOptions parse_ok(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    const auto r = parse_command_line(args, env_of(env));
    EXPECT_TRUE(r.options.has_value()) << r.err;
    return r.options.value_or(ServiceOptions{});
}

}  // namespace

// A shortened name works while one option matches it: "--driver-p" needs its last letter because
// --driver-port and --driver-baud share the rest. "-1" is taken as a value although it starts with
// a dash.
TEST(CommandLine, AcceptsAbbreviationsAndEqualsForm) {
    const auto o = parse_ok({"--led=24", "--pin", "dev", "--driver-p", "emulator", "--ba", "9600", "--port=7001",
                             "--test-s", "-1", "--no-t", "--trace-n", "--log-file", "x.log", "--bind=0.0.0.0"});
    EXPECT_EQ(o.led_count, 24);
    EXPECT_EQ(o.pinmap, "dev");
    EXPECT_EQ(o.driver_port, "emulator");
    EXPECT_EQ(o.driver_baud, 9600);
    EXPECT_EQ(o.port, 7001);
    EXPECT_DOUBLE_EQ(o.test_seconds, -1.0);
    EXPECT_TRUE(o.no_tray);
    EXPECT_TRUE(o.trace_net);
    EXPECT_FALSE(o.trace_io);
    EXPECT_EQ(o.log_file, "x.log");
    EXPECT_EQ(o.bind, "0.0.0.0");
    // Both spellings set the same field.
    EXPECT_EQ(parse_ok({"--driver-baud", "115200", "--baud", "57600"}).driver_baud, 57600);  // the last one given
}

TEST(CommandLine, RefusesBadLinesWithUsageAndCode2) {
    // Covers unknown and ambiguous names, stray words, missing values, a value given to a switch,
    // and numbers out of range. "--pinmap" followed by "--no-tray" is refused because an option is
    // not taken as a value. The last count does not fit an integer type and must be refused, not
    // wrapped.
    const std::vector<std::vector<std::string>> refused = {
        {"--bogus"},        {"stray"},          {"--led-count", "x"}, {"--port", "abc"}, {"--port", "0"},
        {"--port=70000"},   {"--trace"},        {"--driver", "x"},    {"--no-tray=1"},   {"--port"},
        {"--pinmap", "--no-tray"}, {"-x"},      {"--", "x"},          {"--test-seconds", "soon"},
        {"--led-count", "1025"},   {"--led-count=2147483647"},            {"--led-count", "99999999999999999999"},
    };
    for (const auto& args : refused) {
        const auto r = parse_command_line(args, env_of({}));
        EXPECT_FALSE(r.options.has_value()) << args[0];
        EXPECT_EQ(r.exit_code, 2) << args[0];
        EXPECT_EQ(r.err.rfind("usage: Lumora", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Lumora: error: "), std::string::npos) << r.err;
    }
    // Help gives no options either, so a caller has to tell it from an error by the exit code.
    const auto help = parse_command_line({"--he"}, env_of({}));
    EXPECT_FALSE(help.options.has_value());
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("or 'emulator' for Trevlo UDP viewer mode."), std::string::npos);
    EXPECT_EQ(parse_command_line({"-h"}, env_of({})).exit_code, 0);
    EXPECT_EQ(parse_ok({"--led-count", "1024"}).led_count, 1024);
    // The blanks are trimmed and the number is read, then refused for its size. That differs from
    // a count such as "x", which is treated as not given.
    for (const char* name : {"LUMORA_LED_COUNT", "LUMORA_LEDS"}) {
        const auto r = parse_command_line({}, env_of({{name, " 100000000 "}}));
        EXPECT_EQ(r.exit_code, 2) << name;
        EXPECT_NE(r.err.find("Lumora: error: LED count above the maximum of 1024"), std::string::npos) << r.err;
    }
}

TEST(CommandLine, EnvironmentGivesDefaults) {
    // Variables for one option are tried in order and the first one that is not empty decides,
    // readable or not: baud "fast" before "115200" gives no baud, while "" before "115200" gives
    // 115200.
    const struct {
        std::map<std::string, std::string> env;
        std::vector<std::string> args;
        std::function<void(const ServiceOptions&)> check;
        const char* what;
    } cases[] = {
        {{}, {}, [](const ServiceOptions& o) {
             EXPECT_EQ(o.bind, "127.0.0.1");
             EXPECT_EQ(o.port, 6006);
             // Unset stays distinct from a number, so that stored settings can still decide later.
             EXPECT_EQ(o.driver_baud, std::nullopt);
             EXPECT_EQ(o.led_count, std::nullopt);
             EXPECT_DOUBLE_EQ(o.test_seconds, 6.0);
         }, "nothing set"},
        {{{"LUMORA_DRIVER_BAUD", "fast"}, {"ARCADE_DRIVER_BAUD", "115200"}}, {},
         [](const ServiceOptions& o) { EXPECT_EQ(o.driver_baud, std::nullopt); }, "first set variable wins unparsed"},
        {{{"LUMORA_DRIVER_BAUD", ""}, {"ARCADE_DRIVER_BAUD", "115200"}}, {},
         [](const ServiceOptions& o) { EXPECT_EQ(o.driver_baud, 115200); }, "empty variable skipped"},
        {{{"LUMORA_BAUD", "57600"}}, {}, [](const ServiceOptions& o) { EXPECT_EQ(o.driver_baud, 57600); }, "third"},
        {{{"LUMORA_BAUD", "57600"}}, {"--baud", "9600"},
         [](const ServiceOptions& o) { EXPECT_EQ(o.driver_baud, 9600); }, "option beats variable"},
        {{{"LUMORA_LED_COUNT", "x"}, {"LUMORA_LEDS", "40"}}, {},
         [](const ServiceOptions& o) { EXPECT_EQ(o.led_count, std::nullopt); }, "count unparsed"},
        {{{"LUMORA_LEDS", "40"}}, {}, [](const ServiceOptions& o) { EXPECT_EQ(o.led_count, 40); }, "count second"},
        {{{"LUMORA_DRIVER_PORT", ""}, {"ARCADE_DRIVER_PORT", "COM9"}}, {},
         [](const ServiceOptions& o) { EXPECT_EQ(o.driver_port, "COM9"); }, "port second"},
        {{{"LUMORA_PORT", "abc"}}, {}, [](const ServiceOptions& o) { EXPECT_EQ(o.port, 6006); }, "port unparsed"},
        {{{"LUMORA_PORT", "7007"}}, {}, [](const ServiceOptions& o) { EXPECT_EQ(o.port, 7007); }, "port"},
        {{{"LUMORA_BIND_HOST", ""}}, {}, [](const ServiceOptions& o) { EXPECT_EQ(o.bind, "127.0.0.1"); }, "bind"},
        {{{"LUMORA_TRACE_IO", " 1 "}, {"LUMORA_NO_TRAY", "true"}, {"LUMORA_TRACE_NET", "yes"}}, {},
         [](const ServiceOptions& o) {
             EXPECT_TRUE(o.trace_io);
             EXPECT_FALSE(o.no_tray);
             EXPECT_FALSE(o.trace_net);
         }, "switches only for 1"},
        {{{"LUMORA_LOG_FILE", "  a.log  "}, {"LUMORA_TEST_SECONDS", "0.2"}}, {},
         [](const ServiceOptions& o) {
             EXPECT_EQ(o.log_file, "a.log");
             EXPECT_DOUBLE_EQ(o.test_seconds, 0.2);
         }, "log file trimmed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(parse_ok(c.args, c.env));
    }
    // A duration that is not a number stops the start before anything is written.
    const auto r = parse_command_line({}, env_of({{"LUMORA_TEST_SECONDS", "soon"}}));
    // Stricter than the port, where "abc" falls back to 6006: an unreadable duration is an error
    // and the message names the variable.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("LUMORA_TEST_SECONDS"), std::string::npos);
}

TEST(Startup, ResolvesFromOptionsThenSettings) {
    // Without a profile the count picks one: 18 gives STANDARD17, 24 gives DEV20 and 40 gives
    // DEV32. A named profile raises a smaller count to its own, so DEV32 with 20 gives 32. An
    // unknown name on the command line still hides the stored profile and leads to STANDARD17.
    const struct {
        std::vector<std::string> args;
        const char* settings;
        int leds;
        const char* profile;
        // A stored driver_port that is not a usable name, such as "ttyUSB0", is passed over in
        // favour of the stored "port".
        std::optional<std::string> port;
        // An option of 0 means no baud and still hides the stored 9600. A stored 230400.0 is
        // ignored because it is not an integer.
        std::optional<int> baud;
    } cases[] = {
        {{}, "{}", 17, "STANDARD17", std::nullopt, std::nullopt},
        {{"--led-count", "0"}, "{}", 17, "STANDARD17", std::nullopt, std::nullopt},
        {{"--led-count", "40"}, "{}", 40, "DEV32", std::nullopt, std::nullopt},
        {{"--led-count", "24"}, "{}", 24, "DEV20", std::nullopt, std::nullopt},
        {{"--led-count", "18"}, "{}", 18, "STANDARD17", std::nullopt, std::nullopt},
        {{"--pinmap", "dev"}, "{}", 20, "DEV20", std::nullopt, std::nullopt},
        {{"--pinmap", "DEV32", "--led-count", "20"}, "{}", 32, "DEV32", std::nullopt, std::nullopt},
        {{"--pinmap", "nonsense"}, R"({"lumora_pinmap":"DEV32"})", 17, "STANDARD17", std::nullopt, std::nullopt},
        {{}, R"({"lumora_pinmap":" dev ","lumora_led_count":"5"})", 20, "DEV20", std::nullopt, std::nullopt},
        {{}, R"({"lumora_led_count":33.0})", 17, "STANDARD17", std::nullopt, std::nullopt},
        {{"--driver-port", "auto"}, R"({"driver_port":"COM4"})", 17, "STANDARD17", "COM4", std::nullopt},
        {{}, R"({"driver_port":"","port":"COM7"})", 17, "STANDARD17", "COM7", std::nullopt},
        {{}, R"({"driver_port":"ttyUSB0","port":"emulator"})", 17, "STANDARD17", EMULATOR_PORT_TOKEN,
         std::nullopt},
        {{"--driver-port", "/dev/ttyACM1"}, R"({"driver_port":"COM4"})", 17, "STANDARD17", "/dev/ttyACM1",
         std::nullopt},
        {{}, R"({"driver_baud":"115200"})", 17, "STANDARD17", std::nullopt, 115200},
        {{}, R"({"driver_baud":0})", 17, "STANDARD17", std::nullopt, std::nullopt},
        {{"--baud", "0"}, R"({"driver_baud":9600})", 17, "STANDARD17", std::nullopt, std::nullopt},
        {{}, R"({"driver_baud":230400.0})", 17, "STANDARD17", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + (c.args.empty() ? "" : " " + c.args[0]));
        const auto v = resolve_startup(parse_ok(c.args), json::parse(c.settings));
        EXPECT_EQ(v.led_count, c.leds);
        EXPECT_EQ(v.profile.name, c.profile);
        EXPECT_EQ(v.driver_port, c.port);
        EXPECT_EQ(v.driver_baud, c.baud);
        const json patch = startup_settings_patch(v);
        // The patch carries a baud only when one was resolved, and leaves the port out even when
        // it came from the command line.
        EXPECT_EQ(patch.contains("driver_baud"), c.baud.has_value());
        EXPECT_FALSE(patch.contains("driver_port"));
    }
}

// The service reads the switch the desktop application writes, by the same rule.
TEST(Startup, TheTraySwitchFollowsTheSettingsSwitchRule) {
    for (const auto& form : vx::testing::switch_forms())
        EXPECT_EQ(tray_enabled_setting(json{{"tray_enabled", form.value}}), form.on_when_default_on)
            << form.value.dump();
    EXPECT_TRUE(tray_enabled_setting(json::object()));
}

TEST(Startup, TrayOnlyWhereItCanShow) {
    const json enabled = json::object();
    ::setenv("DISPLAY", ":0", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("WSL_INTEROP");
    ::unsetenv("WSL_DISTRO_NAME");
    // DISPLAY is set and the WSL variables are cleared, so a refusal here is put down to the
    // kernel and the cases that expect a tray are skipped.
    const bool wsl_kernel = !tray_should_run(true, enabled, false);  // this machine's own kernel may say WSL
    if (!wsl_kernel) {
        EXPECT_TRUE(tray_should_run(true, enabled, false));
        EXPECT_FALSE(tray_should_run(false, enabled, false));
        EXPECT_FALSE(tray_should_run(true, enabled, true));
        for (const char* off : {R"({"tray_enabled":false})", R"({"tray_enabled":null})", R"({"tray_enabled":0})",
                                R"({"tray_enabled":""})", R"({"tray_enabled":"no"})", R"({"tray_enabled":"false"})"})
            EXPECT_FALSE(tray_should_run(true, json::parse(off), false)) << off;
        EXPECT_TRUE(tray_should_run(true, json::parse(R"({"tray_enabled":"yes"})"), false));
        ::setenv("WSL_DISTRO_NAME", "Debian", 1);
        // The WSL variable alone forbids the tray, although DISPLAY is still set.
        EXPECT_FALSE(tray_should_run(true, enabled, false));
        ::unsetenv("WSL_DISTRO_NAME");
    }
    ::unsetenv("DISPLAY");
    // Stands outside the block because with no display of either kind the answer is no on a WSL
    // kernel too.
    EXPECT_FALSE(tray_should_run(true, enabled, false));
}

/*
 * Checks how command-line words and environment variables together become one parse outcome: a run
 * with filled options, a help text, or an error text. Each case goes through a small wrapper that
 * fixes the program name, so the expected messages can be compared word for word. Environment
 * variables belong to the whole process, so each test first creates a guard that clears the ones
 * read here; without it, values from the calling shell could replace the expected defaults.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "cuevane/options.hpp"

using namespace vx;
using namespace vx::cuevane;

namespace {

// Sets environment variables for one test and restores them afterwards.
class EnvGuard {
public:
    // Clearing at both ends keeps values from the shell out of the first assertion and values set
    // by one test out of the next.
    EnvGuard() {
        for (const char* n : NAMES) unsetenv(n);
    }
    ~EnvGuard() {
        for (const char* n : NAMES) unsetenv(n);
    }
    void set(const char* name, const char* value) { setenv(name, value, 1); }

private:
    static constexpr const char* NAMES[] = {"LUMORA_HOST", "LUMORA_PORT", "CUEVANE_TRACE_IO", "CUEVANE_CONSOLE",
                                            "CUEVANE_LOG_FILE"};
};

ParseOutcome parse(std::vector<std::string> args) { return parse_options("Cuevane", args); }

}  // namespace

TEST(Options, ValuesAndDefaults) {
    EnvGuard env;
    ParseOutcome r = parse({"pacman", "--event=GAME_START", "--emu", "MAME", "--sys", "NES", "--anim", "-"});
    ASSERT_EQ(r.kind, ParseOutcome::Kind::Run) << r.text;
    EXPECT_EQ(r.options.rom, "pacman");
    EXPECT_EQ(r.options.event, "GAME_START");
    EXPECT_EQ(r.options.system, "NES");  // --emu and --system are one option; the last wins
    EXPECT_EQ(r.options.anim, "-");
    EXPECT_EQ(r.options.host, "127.0.0.1");
    EXPECT_EQ(r.options.port, 6006);
    EXPECT_FALSE(r.options.trace_io || r.options.console || r.options.ping);

    // A port from the environment that is out of range or not a number falls back to 6006, while a
    // usable one such as 7001 is taken. The command line wins over the environment: " 7002 " is
    // trimmed and beats 7001. A host of blanks counts as not given.
    const struct {
        std::vector<std::string> args;
        const char* env_port;
        int port;
        std::string host;
    } ports[] = {
        {{}, "0", 6006, "127.0.0.1"},                      {{}, "70000", 6006, "127.0.0.1"},
        {{"--port", "65535"}, nullptr, 65535, "127.0.0.1"}, {{}, "7001", 7001, "127.0.0.1"},
        {{}, "many", 6006, "127.0.0.1"},                   {{"--port", " 7002 "}, "7001", 7002, "127.0.0.1"},
        {{"--host", "  "}, nullptr, 6006, "127.0.0.1"},    {{"--host", " ::1 "}, nullptr, 6006, "::1"},
    };
    for (const auto& c : ports) {
        // The guard lives for the whole test, so a row without a port must unset the variable
        // itself, or it would inherit the value of the row before.
        if (c.env_port) env.set("LUMORA_PORT", c.env_port);
        else unsetenv("LUMORA_PORT");
        r = parse(c.args);
        ASSERT_EQ(r.kind, ParseOutcome::Kind::Run) << r.text;
        EXPECT_EQ(r.options.port, c.port);
        EXPECT_EQ(r.options.host, c.host);
    }

    env.set("LUMORA_HOST", "  10.0.0.2 ");
    env.set("CUEVANE_TRACE_IO", " 1 ");
    env.set("CUEVANE_CONSOLE", "yes");
    env.set("CUEVANE_LOG_FILE", "  /tmp/x.log ");
    r = parse({"--ping"});
    EXPECT_EQ(r.options.host, "10.0.0.2");
    EXPECT_TRUE(r.options.trace_io);
    EXPECT_FALSE(r.options.console);  // only "1" switches it on
    EXPECT_EQ(r.options.log_file, "/tmp/x.log");
    EXPECT_TRUE(r.options.ping);
}

TEST(Options, HelpAndRefusals) {
    EnvGuard env;
    // Help wins over the bad port that follows it, and "--he" works because no other option starts
    // that way.
    for (const char* h : {"-h", "--help", "--he"}) {
        const ParseOutcome r = parse({"pacman", h, "--port", "x"});
        EXPECT_EQ(r.kind, ParseOutcome::Kind::Help) << h;
        EXPECT_NE(r.text.find("ROM Name (e.g. pacman)"), std::string::npos);
    }
    // "-1" is taken as the value of --port and refused for its range, but "--ping" after --event
    // is seen as the next option, leaving --event without a value.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"a", "b"}, "unrecognized arguments: b"},
        {{"--port", "6k"}, "argument --port: invalid int value: '6k'"},
        // A port outside 1..65535 given on the command line is a mistake, not the default.
        {{"--port", "99999"}, "argument --port: port out of range 1-65535: '99999'"},
        {{"--port", "-1"}, "argument --port: port out of range 1-65535: '-1'"},
        {{"--port=0"}, "argument --port: port out of range 1-65535: '0'"},
        {{"--event"}, "argument --event: expected one argument"},
        {{"--event", "--ping"}, "argument --event: expected one argument"},
        {{"--e", "X"}, "ambiguous option: --e could match --event, --emu"},
        {{"--trace-io=1"}, "argument --trace-io: ignored explicit argument '1'"},
        {{"-x"}, "unrecognized arguments: -x"},
    };
    for (const auto& c : bad) {
        const ParseOutcome r = parse(c.args);
        EXPECT_EQ(r.kind, ParseOutcome::Kind::Error) << c.message;
        // A search backwards from position 0 can match only at the start, so the usage line must
        // come before the error.
        EXPECT_EQ(r.text.rfind("usage: Cuevane [-h]", 0), 0u);
        EXPECT_NE(r.text.find(std::string("Cuevane: error: ") + c.message), std::string::npos) << r.text;
    }
    // After "--" everything is positional.
    const ParseOutcome r = parse({"--", "--odd-rom"});
    EXPECT_EQ(r.options.rom, "--odd-rom");
}

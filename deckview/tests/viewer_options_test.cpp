/*
 * Runs the command-line parser on argument lists and checks the outcome, the options and the text
 * meant for the user. The program folder is a fixed path that need not exist, since the defaults
 * are built from path text alone. The environment setting for staying on top is handed in as a
 * parameter, so those cases do not depend on the machine running them.
 */
#include "deckview/viewer_options.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vx::deckview {
namespace {

// Its parent, /opt/vx, is where the default data paths begin.
const fs::path EXE_DIR = "/opt/vx/deckview";

// A null env stands for an unset variable, which differs from an empty one only in how it is
// passed: both leave the window on top.
ParsedArgs parse(std::vector<std::string> args, const char* env = nullptr) {
    return parse_viewer_args(args, EXE_DIR, env);
}

// With no arguments, both the computed paths and the defaults kept in ViewerOptions come through.
TEST(ViewerOptions, DefaultsPointIntoTheDataFolderAboveTheProgram) {
    const ParsedArgs r = parse({});
    ASSERT_EQ(r.outcome, ParsedArgs::Outcome::Run);
    const ViewerOptions& o = r.options;
    EXPECT_EQ(o.image, fs::path("/opt/vx/data/decks/Trevlo/background.png"));
    EXPECT_EQ(o.layout, fs::path("/opt/vx/data/decks/Trevlo/layout.json"));
    EXPECT_EQ(o.design, fs::path("/opt/vx/data/decks/Trevlo/design.json"));
    EXPECT_EQ(o.log_file, fs::path("/opt/vx/data/logs/deckview.log"));
    EXPECT_EQ(o.udp_host, "127.0.0.1");
    EXPECT_EQ(o.udp_port, 7789);
    EXPECT_EQ(o.width, 400);
    EXPECT_TRUE(o.always_on_top);
}

TEST(ViewerOptions, GivenValues) {
    // Home expansion needs a known HOME. The setting lasts for the rest of the process, so later
    // tests see it too.
    setenv("HOME", "/home/op", 1);
    // Mixes the joined and the separate form. "~" and "~/board.png" are expanded, while
    // "~other/d.json" is expected to stay as written. " 9000 " shows that blanks around a number
    // are accepted, and "-5" that a negative number is taken as a value and not as an option.
    const ParsedArgs r = parse({"--image", "~/board.png", "--layout=~", "--design", "~other/d.json", "--log-file",
                                "/tmp/v.log", "--udp-host", "  ", "--udp-port", " 9000 ", "--width", "-5"});
    ASSERT_EQ(r.outcome, ParsedArgs::Outcome::Run) << r.text;
    EXPECT_EQ(r.options.image, fs::path("/home/op/board.png"));
    EXPECT_EQ(r.options.layout, fs::path("/home/op"));
    EXPECT_EQ(r.options.design, fs::path("~other/d.json"));
    EXPECT_EQ(r.options.log_file, fs::path("/tmp/v.log"));
    EXPECT_EQ(r.options.udp_host, "127.0.0.1");  // blank host
    EXPECT_EQ(r.options.udp_port, 9000);
    EXPECT_EQ(r.options.width, -5);  // the window raises it
    // A whole number that is no port gives the default port.
    EXPECT_EQ(parse({"--udp-port", "70000"}).options.udp_port, 7789);
}

// The last two cases show the flags deciding: "--always-on-top" wins over "off", and
// "--no-always-on-top" wins over the default. The empty string and "yes" both count as on, because
// just four words switch it off.
TEST(ViewerOptions, AlwaysOnTopFromFlagsAndEnvironment) {
    struct Case {
        std::vector<std::string> args;
        const char* env;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{{{}, nullptr, true},
                                           {{}, "Off", false},
                                           {{}, " FALSE ", false},
                                           {{}, "no", false},
                                           {{}, "0", false},
                                           {{}, "", true},
                                           {{}, "yes", true},
                                           {{"--always-on-top"}, "off", true},
                                           {{"--no-always-on-top"}, nullptr, false}}) {
        const ParsedArgs r = parse(c.args, c.env);
        ASSERT_EQ(r.outcome, ParsedArgs::Outcome::Run);
        EXPECT_EQ(r.options.always_on_top, c.expected) << (c.env ? c.env : "(unset)");
    }
}

// Each message is searched for within the full text, so a case may give just a part of it, as the
// 99999999999 one does.
TEST(ViewerOptions, BadCommandLinesGiveUsage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The flag named first in the conflict message is the later one on the command line. "--image
    // --width 5" must complain about --image, not take "--width" as its path. The two unknown
    // words are reported together, in order.
    for (const Case& c : std::vector<Case>{{{"--always-on-top", "--no-always-on-top"},
                                            "argument --no-always-on-top: not allowed with argument --always-on-top"},
                                           {{"--udp-port", "abc"}, "argument --udp-port: invalid int value: 'abc'"},
                                           {{"--width", "12.5"}, "argument --width: invalid int value: '12.5'"},
                                           {{"--width", "99999999999"}, "invalid int value"},
                                           {{"--image"}, "argument --image: expected one argument"},
                                           {{"--image", "--width", "5"}, "argument --image: expected one argument"},
                                           {{"extra", "--bogus"}, "unrecognized arguments: extra --bogus"}}) {
        const ParsedArgs r = parse(c.args);
        EXPECT_EQ(r.outcome, ParsedArgs::Outcome::Usage);
        // rfind with position 0 tests for a prefix, so the usage text has to come before the
        // error.
        EXPECT_EQ(r.text.rfind("usage: deckview", 0), 0u);
        EXPECT_NE(r.text.find(c.message), std::string::npos) << r.text;
    }
    // Help is given even after other valid options, and it includes the full option list.
    const ParsedArgs help = parse({"--width", "300", "-h"});
    EXPECT_EQ(help.outcome, ParsedArgs::Outcome::Help);
    EXPECT_NE(help.text.find("Standalone Trevlo LED board emulator (UDP viewer)"), std::string::npos);
    EXPECT_NE(help.text.find("Allow other windows to cover the emulator."), std::string::npos);
}

}  // namespace
}  // namespace vx::deckview

#include "plugin_script.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string& script() { return vx::app::vexbridge_plugin_script(); }

// The text of on_transition from one "case" label (or the "if" under it) to
// the next label, so that each transition's events can be told apart.
std::string case_section(const std::string& label) {
    const std::string& s = script();
    const auto fn = s.find("function on_transition");
    EXPECT_NE(fn, std::string::npos);
    const auto at = s.find("case " + label + ":", fn);
    EXPECT_NE(at, std::string::npos) << label;
    if (at == std::string::npos) return {};
    auto next = s.find("break;", at);
    return s.substr(at, next - at);
}

TEST(PluginScript, SettingsAndDefaultsAsTheFrontEndReadsThem) {
    const std::string& s = script();
    EXPECT_EQ(s.find('\r'), std::string::npos);
    for (unsigned char c : s) EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) << int(c);

    for (const char* needle : {
             "VexBridge - Vexilon Bridge for Attract-Mode\n",
             "Calls CuevaneV2.exe for Attract-Mode transitions",
             "class UserConfig </ help=\"VexBridge - Vexilon Bridge for Attract-Mode\" />",
             "</ label=\"Command\", help=\"Path to CuevaneV2.exe\", order=1 />\n"
             "\tcommand = \"F:\\\\Arcade\\\\Vexilon\\\\CuevaneV2.exe\";",
             "</ label=\"Log File\", help=\"Cuevane log file path (debug).\", order=2 />\n"
             "\tlog_file = \"F:\\\\Arcade\\\\Vexilon\\\\data\\\\logs\\\\cuevane-io.log\";",
             "</ label=\"Trace IO\", help=\"Enable --trace-io on every call (debug).\", order=3 />\n"
             "\ttrace_io = \"yes\";",
             "\"F:\\\\Arcade\\\\Vexilon\\\\data\\\\logs\\\\vexbridge-plugin.log\"",
             "fe.plugin[ \"VexBridge\" ] <- VexBridge();",
             "fe.add_transition_callback( this, \"on_transition\" );",
             "fe.plugin_command_bg( exe, full );",
             "fe.plugin_command( exe, full );",
             "log( \"INIT\" );",
             "log( \"DISPATCH exe=\" + exe + \" args=\" + full );",
             "\" --trace-io\"",
             "\" --log-file \" + quote( log_file )",
             "\" --system \" + quote( value )",
         })
        EXPECT_NE(s.find(needle), std::string::npos) << needle;
}

TEST(PluginScript, EachTransitionSendsItsEventsAndGameQuitIsNeverSent) {
    EXPECT_EQ(script().find("GAME_QUIT\""), std::string::npos);
    EXPECT_EQ(script().find("--event GAME_QUIT"), std::string::npos);

    // The creation sends FE_START and, in a game list, LIST_CHANGE.
    const auto ctor = script().substr(script().find("constructor()"), 600);
    EXPECT_NE(ctor.find("\"--event FE_START\" + system_part()"), std::string::npos);
    EXPECT_NE(ctor.find("quote( name ) + \" --event LIST_CHANGE\" + system_part()"), std::string::npos);

    EXPECT_NE(case_section("Transition.ToGame").find("quote( current_name() ) + \" --event GAME_START\" + system_part()"),
              std::string::npos);
    // The four list transitions share one handler.
    EXPECT_NE(case_section("Transition.FromGame").find("list_change();"), std::string::npos);
    for (const char* t : {"Transition.ToNewList", "Transition.ToNewSelection", "Transition.FromOldSelection"})
        EXPECT_NE(script().find(std::string("case ") + t + ":"), std::string::npos) << t;

    const std::string start = case_section("Transition.StartLayout");
    EXPECT_NE(start.find("var == FromTo.ScreenSaver"), std::string::npos);
    EXPECT_LT(start.find("--event SCREENSAVER_STOP"), start.find("--event LIST_CHANGE"));

    const std::string end = case_section("Transition.EndLayout");
    const auto saver = end.find("var == FromTo.ScreenSaver");
    const auto frontend = end.find("var == FromTo.Frontend");
    ASSERT_NE(saver, std::string::npos);
    ASSERT_NE(frontend, std::string::npos);
    EXPECT_NE(end.substr(saver, frontend - saver).find("--event SCREENSAVER_START"), std::string::npos);
    EXPECT_NE(end.substr(frontend).find("--event FE_QUIT"), std::string::npos);

    // Every transition waits while the screen saver runs and returns false.
    const auto fn = script().substr(script().find("function on_transition"));
    EXPECT_LT(fn.find("if ( screen_saver_active() )\n\t\t\treturn false;"), fn.find("switch ( ttype )"));
}

}  // namespace

/*
 * Pins the exact wording of the texts shown or logged when something fails at startup, plus a few
 * fixed entries of the help and preset tables. The log tests write real files in temporary folders
 * and follow the path returned by each append, first to the asked place, then to the fallback
 * folder, then to nowhere. The warning tests feed lists of failures to the text builders and
 * compare whole strings, so a changed line break or heading fails them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime_error_log.hpp"
#include "startup_tables.hpp"
#include "tab_build_report.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(RuntimeErrorLog, EntryForm) {
    // The indent inside the details stays, while the trailing spaces and blank lines are cut and
    // replaced by one newline.
    EXPECT_EQ(runtime_error_entry("2024-05-01 12:00:00", "Game Manager tab", "Traceback:\n  boom  \n\n"),
              "\n" + std::string(80, '=') +
                  "\n2024-05-01 12:00:00\nContext: Game Manager tab\n\nTraceback:\n  boom\n");
}

TEST(RuntimeErrorLog, AppendsAndFallsBackToTheTemporaryFolder) {
    TempDir dir;
    // The test never creates the config folder, so the first append has to make it.
    const auto log = dir / "config" / "vx_runtime_errors.log";
    EXPECT_EQ(append_runtime_error(log, "A", "one"), log);
    EXPECT_EQ(append_runtime_error(log, "B", "two"), log);
    const std::string text = read_text(log);
    EXPECT_NE(text.find("Context: A\n\none\n"), std::string::npos);
    EXPECT_LT(text.find("Context: A"), text.find("Context: B"));
    // A reverse search limited to position 0 is a starts-with check: the file opens with the first
    // entry's blank line and rule.
    EXPECT_EQ(text.rfind("\n=====", 0), 0u);

    // A config folder that cannot hold the file: the temporary folder does.
    TempDir tmp;
    const char* old = std::getenv("TMPDIR");
    // Copied at once, because the setenv below may invalidate the pointer; after that the pointer
    // only tells whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    // A plain file in the folder's place defeats both creating the folder and opening the log,
    // whatever rights the test runs with.
    write_text(dir / "blocked", "a file, not a folder");
    const auto written = append_runtime_error(dir / "blocked" / "vx_runtime_errors.log", "C", "three");
    EXPECT_EQ(written, tmp / "vx_runtime_errors.log");
    EXPECT_NE(read_text(tmp / "vx_runtime_errors.log").find("Context: C"), std::string::npos);

    // Neither can be written: nothing, and no path to name.
    setenv("TMPDIR", (dir / "blocked").c_str(), 1);
    EXPECT_TRUE(append_runtime_error(dir / "blocked" / "x.log", "D", "four").empty());
    // The variable belongs to the whole process, so later tests would otherwise inherit a folder
    // that is gone.
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(StartupWarning, TextOfTheBoxAndOfTheTab) {
    const std::vector<TabBuildError> four{{"Emulator/Designer tab", "e1", "/logs/a"},
                                          {"Game Manager tab", "e2", "/logs/b"},
                                          {"FX Editor tab", "e3", ""},
                                          {"Controller Config tab", "e4", "/logs/d"}};
    EXPECT_EQ(startup_warning_text(four),
              "Some tabs failed to load:\n- Emulator/Designer tab: e1\n- Game Manager tab: e2\n- FX Editor tab: e3\n"
              "- Controller Config tab: e4\n\nLog: /logs/d");

    std::vector<TabBuildError> many;
    // Only the seventh of eight entries has a log path. Six are listed, 8 - 6 = 2 are counted as
    // more, and the path still comes from an entry that is not listed: the last one that is not
    // empty.
    for (int i = 1; i <= 8; ++i) many.push_back({"T" + std::to_string(i), "x", i == 7 ? "/log7" : ""});
    const std::string text = startup_warning_text(many);
    EXPECT_NE(text.find("- T6: x\n...and 2 more\n\nLog: /log7"), std::string::npos);
    EXPECT_EQ(text.find("- T7"), std::string::npos);

    // With no path in the list the text ends after the last entry, without a Log line.
    EXPECT_EQ(startup_warning_text({{"FX Editor tab", "e", ""}}), "Some tabs failed to load:\n- FX Editor tab: e");

    // Files that could not be read while every tab loaded say so, not that a
    // tab failed; with both, each under its own heading.
    const TabBuildError db{"Game database", "games.json could not be read: broken", "", true};
    const TabBuildError fx{"FX library", "cannot write", "/logs/fx", true};
    EXPECT_EQ(startup_warning_text({db, fx}),
              "Some files could not be read or written:\n- Game database: games.json could not be read: broken\n"
              "- FX library: cannot write\n\nLog: /logs/fx");
    // The file problem is passed first, yet the tab heading leads: the order follows the kind, not
    // the input.
    EXPECT_EQ(startup_warning_text({db, {"FX Editor tab", "e", ""}}),
              "Some tabs failed to load:\n- FX Editor tab: e\n\n"
              "Some files could not be read or written:\n- Game database: games.json could not be read: broken");

    EXPECT_EQ(tab_failure_text({"Game Manager tab", "bad grid", "/x/vx_runtime_errors.log"}),
              "Game Manager tab failed to load.\nbad grid\n\nSee: /x/vx_runtime_errors.log");
    EXPECT_EQ(tab_failure_text({"Game Manager tab", "bad grid", ""}), "Game Manager tab failed to load.\nbad grid");
}

TEST(StartupTables, HelpTextsAndQuickPresets) {
    const auto& help = TAB_HELP_MAP();
    // Fatal on a mismatch, since the indexing below would otherwise run past the end.
    ASSERT_EQ(help.size(), 5u);
    EXPECT_EQ(help[2].first, "GAME MANAGER");
    EXPECT_EQ(help[3].second.full_text.substr(0, 9), "Purpose:\n");
    EXPECT_NE(help[3].second.full_text.find("\n\nNote:\nFX Editor does not overwrite"), std::string::npos);
    const json& presets = FX_PRESETS();
    ASSERT_EQ(presets.size(), 5u);
    EXPECT_EQ(presets[2]["name"], "Neon Rush");
    EXPECT_EQ(presets[2]["curve"], "Ease-In");  // the Curve box's own name, so APPLY shapes it
    EXPECT_EQ(presets[4]["colors"].size(), 4u);
}

}  // namespace
}  // namespace vx::app

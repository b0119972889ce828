/*
 * Checks the text edit behind the install as a plain string function: config text, dispatcher path
 * and log path go in, and the returned text is compared byte for byte. The expected text is built
 * with block(), so a change of the block's layout is made there. Fixture files carry the round of
 * install, reinstall and moved paths in both line-end styles, while a table of small before and
 * after texts covers the edges. The last test holds the splitting and joining of lines to losing
 * no byte.
 */
#include "attract_cfg.hpp"

#include "vx/text.hpp"
#include "vx_testing.hpp"

#include <gtest/gtest.h>

namespace {

using vx::app::install_vexbridge_block;
using vx::testing::read_text;

const std::string EXE = "C:\\Games\\Vexilon\\CuevaneV2.exe";
const std::string LOG = "C:\\Games\\Vexilon\\data\\logs\\cuevane-io.log";

std::string fixture(const char* name) { return read_text(std::string(VX_INSTALLER_FIXTURES) + "/" + name); }

// Our block as the front-end should read it, with the given line end.
std::string block(const std::string& eol, const std::string& exe = EXE, const std::string& log = LOG) {
    // The bare eol at the end is the blank line that closes the block; cases that put a section
    // straight after B rely on it.
    return "plugin\tVexBridge" + eol +                      //
           "\tenabled              yes" + eol +            //
           "\tparam                command " + exe + eol +  //
           "\tparam                log_file " + log + eol + //
           "\tparam                trace_io yes" + eol +    //
           eol;
}

// Replaces the first match only. A missing `from` fails the test but returns the text unchanged,
// because EXPECT_NE carries on and replace() at npos would throw.
std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(AttractCfgInstall, FrontEndFilesGetBlockAndLedBlinkyOffInTheirOwnLineEnd) {
    for (const std::string eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CRLF");
        const std::string original = fixture(eol == "\n" ? "attract.cfg" : "attract-crlf.cfg");
        ASSERT_FALSE(original.empty());

        const std::string once = install_vexbridge_block(original, EXE, LOG);
        // The block follows the old text directly, so the fixture must already end in a blank
        // line; otherwise a separator is added, as in LastLineWithoutLineEnd.
        const std::string expected =
            replaced_once(original, "plugin\tLEDBlinky" + eol + "\tenabled              yes" + eol,
                          "plugin\tLEDBlinky" + eol + "\tenabled              no" + eol) +
            block(eol);
        EXPECT_EQ(once, expected);

        // A second install finds its own block and changes nothing.
        EXPECT_EQ(install_vexbridge_block(once, EXE, LOG), once);
        // Other paths replace the block in place rather than adding another.
        const std::string moved = install_vexbridge_block(once, "/opt/vx/Cuevane", "/var/log/vx.log");
        // LEDBlinky is already off in `once`, so nothing but the block's own bytes may differ.
        EXPECT_EQ(moved, replaced_once(once, block(eol), block(eol, "/opt/vx/Cuevane", "/var/log/vx.log")));
    }
}

// One row of the table. The name becomes part of a test name, so it may hold letters, digits and
// underscores only.
struct EditCase {
    const char* name;
    std::string before;
    std::string after;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class AttractCfgEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(AttractCfgEdit, BytesAsExpected) {
    EXPECT_EQ(install_vexbridge_block(GetParam().before, EXE, LOG), GetParam().after);
}

// EXE and LOG must stay defined above: objects at namespace scope are initialised in order within
// a file, and block() reads both through its default arguments.
const std::string B = block("\n");
const std::string BCR = block("\r\n");

// In LastLineWithoutLineEnd two line feeds are added, one to end the last line and one as
// separator; a last line of blanks needs only the first. In the mixed file three lines end in CR
// LF and three in LF, and CR LF is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttractCfgEdit,
    ::testing::Values(
        EditCase{"EmptyFileGetsBlockAlone", "", B},
        EditCase{"LastLineWithoutLineEnd", "general\n\tlanguage             en", "general\n\tlanguage             en\n\n" + B},
        EditCase{"BlankLastLineNeedsNoSeparator", "sound\n  \t", "sound\n  \t\n" + B},
        EditCase{"LedBlinkyWithoutEnabledLineGetsOneAfterHeader",
                 "plugin\tLEDBlinky\n\tparam                command x\n\n",
                 "plugin\tLEDBlinky\n\tenabled              no\n\tparam                command x\n\n" + B},
        EditCase{"LedBlinkyHeaderOnLastLineWithoutLineEnd", "plugin\tLEDBlinky",
                 "plugin\tLEDBlinky\n\tenabled              no\n\n" + B},
        EditCase{"OnlyTheFirstEnabledLineOfLedBlinkyChanges",
                 "plugin  LEDBlinky\n  enabled yes\n\tenabled yes\n\n",
                 "plugin  LEDBlinky\n\tenabled              no\n\tenabled yes\n\n" + B},
        EditCase{"NamesAreMatchedExactly",
                 "plugin\tledblinky\n\tenabled              yes\n\nplugin\tVexBridgeOld\n\tenabled              yes\n\n",
                 "plugin\tledblinky\n\tenabled              yes\n\nplugin\tVexBridgeOld\n\tenabled              yes\n\n" + B},
        // A block ends where the next section begins, whatever its kind: the
        // display after ours must survive a reinstall.
        EditCase{"ReplacedBlockKeepsFollowingSection",
                 "plugin\tVexBridge\n\tenabled              yes\n\tparam                trace_io no\n"
                 "display\tMAME\n\tlayout               Basic\n\n",
                 B + "display\tMAME\n\tlayout               Basic\n\n"},
        EditCase{"ReplacedBlockKeepsFollowingComment",
                 "plugin\tVexBridge\n\tparam                command old\n\n# my notes\nplugin\tUtilMenu\n",
                 B + "# my notes\nplugin\tUtilMenu\n"},
        EditCase{"HandWrittenUnindentedSettingStaysInItsBlock",
                 "plugin\tLEDBlinky\nenabled yes\n\n", "plugin\tLEDBlinky\n\tenabled              no\n\n" + B},
        // Bytes that are not UTF-8, lone CRs and LF lines in a CR LF file pass
        // through untouched; what is written uses CR LF.
        EditCase{"ForeignBytesAndMixedLineEndsKept",
                 "display\tCaf\xE9 \xFF\xFE\r\n\tlayout               Basic\n\tromlist              M\rx\r\n"
                 "plugin\tLEDBlinky\n\tenabled              yes\n\tparam                command \xC3\x28\n",
                 "display\tCaf\xE9 \xFF\xFE\r\n\tlayout               Basic\n\tromlist              M\rx\r\n"
                 "plugin\tLEDBlinky\n\tenabled              no\r\n\tparam                command \xC3\x28\n\r\n" +
                     BCR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AttractCfgLines, SplitKeepsEveryByte) {
    const std::string text = "a\r\nb\nc\rd\r\r\ne";
    const auto lines = vx::app::split_lines_keep_ends(text);
    // CR LF counts as one line end, a lone CR or LF as one too. So "d\r\r\n" gives "d\r" and an
    // empty line "\r\n".
    EXPECT_EQ(lines, (vx::app::CfgLines{"a\r\n", "b\n", "c\r", "d\r", "\r\n", "e"}));
    EXPECT_EQ(vx::app::join_lines(lines), text);
}

}  // namespace

/*
 * Checks how colours from Colors.ini and game titles from controls.xml are parsed, loaded into the
 * application state and turned into LED colours for a game. Each parser takes the file's text and
 * returns data together with an error text. _reload_external_game_files reads both files by the
 * paths in the settings and fills the deck's record with colours, titles and a status line. The
 * lookups for a game answer from that record, so a reload must come before them, but they read the
 * switches in the settings at each call.
 */
#include <gtest/gtest.h>

#include "AppState.hpp"
#include "external_game_files.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using testing::TempDir;
using testing::write_text;

// Section names end up in lower case and entry names in upper case. An empty value is dropped from
// the result, yet it still blocks the DEFAULT entry of that name: with MENU=White in DEFAULT and
// an empty MENU in the section, no MENU is left.
TEST(ColorsIni, ReadsTheFrontEndsRules) {
    struct Case {
        const char* name;
        std::string text;
        json expected;
    };
    // A section long enough to be looked up through an index.
    const auto long_section = [] {
        // The section's own K5 wins over the Grey from DEFAULT. MENU exists only in DEFAULT, so it
        // is added after the section's own entries.
        Case c{"long section: a repeated entry replaces in place, DEFAULT fills in after",
               "[DEFAULT]\nMENU=White\nK5=Grey\n[long]\n", json::object()};
        json& entries = c.expected["long"];
        for (int i = 0; i < 40; ++i) {
            c.text += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
            entries["K" + std::to_string(i)] = "v" + std::to_string(i);
        }
        // One name is in upper case and one in lower, and both must hit the entries written above
        // as k5 and k39.
        c.text += "K5=again\nk39=last\n";
        // Assigning to a key that exists keeps its place, which is the order the parser has to
        // give too.
        entries["K5"] = "again";
        entries["K39"] = "last";
        entries["MENU"] = "White";
        return c;
    };
    // An empty entry holds its place, so in the case with DEFAULT last, MENU stands before A
    // although its value comes later. In the last case the literals are split after the hex
    // escapes, because the letter e that follows would otherwise be read as one more hex digit.
    const Case cases[] = {
        long_section(),
        {"plain", "[SF2]\np1_button3 = Red\n", {{"sf2", {{"P1_BUTTON3", "Red"}}}}},
        {"byte-order mark", "\xEF\xBB\xBF[SF2]\r\np1_button3 = Red\r\n", {{"sf2", {{"P1_BUTTON3", "Red"}}}}},
        {"colon, comments, no inline comment, no % expansion",
         "# head\n[mk]\n  ; note\nP1_START: #FF0000 ; kept\nMENU=50%\n",
         {{"mk", {{"P1_START", "#FF0000 ; kept"}, {"MENU", "50%"}}}}},
        {"continuation lines", "[a]\nP1_BUTTON1 = Red\n   Blue\n\nP1_BUTTON2=Green\n",
         {{"a", {{"P1_BUTTON1", "Red\nBlue"}, {"P1_BUTTON2", "Green"}}}}},
        {"DEFAULT gives its entries to every section and is no game",
         "[DEFAULT]\nMENU=White\nP1_START=Blue\n[sf2]\nP1_BUTTON1=Red\nP1_START=Green\n",
         {{"sf2", {{"P1_BUTTON1", "Red"}, {"P1_START", "Green"}, {"MENU", "White"}}}}},
        {"repeated section adds, repeated entry replaces in place",
         "[a]\nP1_BUTTON1=Red\nP1_BUTTON2=Blue\n[b]\nMENU=Red\n[a]\np1_button1=Yellow\n",
         {{"a", {{"P1_BUTTON1", "Yellow"}, {"P1_BUTTON2", "Blue"}}}, {"b", {{"MENU", "Red"}}}}},
        {"an empty value is no colour but still overrides DEFAULT", "[DEFAULT]\nMENU=White\n[x]\nMENU=\nA=1\n",
         {{"x", {{"A", "1"}}}}},
        {"DEFAULT after the sections; a later entry fills an empty one in its place, continued",
         "[x]\nMENU=\nA=1\n[DEFAULT]\nMENU=White\nB=2\n[x]\nmenu = Red\n  Blue\n",
         {{"x", {{"MENU", "Red\nBlue"}, {"A", "1"}, {"B", "2"}}}}},
        {"of SF2 and sf2 the later section wins whole", "[SF2]\nP1_BUTTON1=Red\n[sf2]\nP1_BUTTON2=Blue\n",
         {{"sf2", {{"P1_BUTTON2", "Blue"}}}}},
        {"empty names, values and sections dropped", "[ ]\nMENU=Red\n[empty]\n[x]\n = Red\nMENU =\nREWIND=Red\n",
         {{"x", {{"REWIND", "Red"}}}}},
        {"bytes that are not UTF-8 dropped", "[gam\xFF" "e]\nMENU=R\xC3" "ed\xC3\xA9\n", {{"game", {{"MENU", "R" "ed\xC3\xA9"}}}}},
    };
    for (const Case& c : cases) {
        const ExternalRead r = parse_colors_ini(c.text);
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_EQ(r.data, c.expected) << c.name;
    }
}

// A section given again goes on where its first left off, wherever it
// stands; a twin in other case is still a section of its own.
TEST(ColorsIni, ASectionGivenAgainJoinsItsFirst) {
    std::string many;
    json gathered = json::object();
    for (int i = 0; i < 300; ++i) {
        many += "[g" + std::to_string(i) + "]\nA=" + std::to_string(i) + "\n";
        gathered["g" + std::to_string(i)] = {{"A", std::to_string(i)}, {"B", std::to_string(i)}};
    }
    // The second pass runs backwards, so hardly any section stands next to its first part. Each
    // must still end with both entries, such as g7 with A and B both 7.
    for (int i = 299; i >= 0; --i) many += "[g" + std::to_string(i) + "]\nb=" + std::to_string(i) + "\n";
    // Between names that become equal, the section that first appeared later wins. In the second
    // case [a] gains C=3 after [A] but still counts from its first header, so [A] wins with B, and
    // MENU is added from DEFAULT. In the third, "[ a]" trims to the same name and started later,
    // so C alone is left.
    const std::pair<std::string, json> cases[] = {
        {many, gathered},
        {"[DEFAULT]\nMENU=White\n[a]\nA=1\n[A]\nB=2\n[a]\nC=3\n", {{"a", {{"B", "2"}, {"MENU", "White"}}}}},
        {"[a]\nA=1\nB=2\n[ a]\nC=3\n[a]\nB=\nA=4\n", {{"a", {{"C", "3"}}}}},
    };
    for (const auto& [text, expected] : cases) {
        const ExternalRead r = parse_colors_ini(text);
        EXPECT_EQ(r.error, "") << text.substr(0, 40);
        EXPECT_EQ(r.data, expected) << text.substr(0, 40);
    }
}

// Unlike the XML reader, this one gives no partial result: the well-formed [sf2] section is
// dropped too, whether the bad line stands before or after it.
TEST(ColorsIni, AnEntryBeforeTheFirstHeaderOrAStrayLineFailsTheWholeFile) {
    for (const std::string text : {"MENU=Red\n[sf2]\nP1_BUTTON1=Red\n", "[sf2]\nP1_BUTTON1=Red\njust words\n"}) {
        const ExternalRead r = parse_colors_ini(text);
        EXPECT_NE(r.error, "") << text;
        EXPECT_TRUE(r.data.empty()) << text;
    }
}

// A game counts at any depth, so the one inside <group> is taken. The rom name is trimmed and put
// in lower case, and the title is trimmed. A game with an empty rom name or without a title is
// skipped.
TEST(ControlsXml, TakesEveryGameAndNothingOutsideTheFile) {
    TempDir dir;
    // The file really exists, so a parser that followed the entity would have something to read
    // and the check at the end would find it.
    write_text(dir.path() / "secret.txt", "TOPSECRET");
    const std::string text = "<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE dat [<!ENTITY xxe SYSTEM \"file://" + (dir.path() / "secret.txt").string() +
                             "\">]>\n<dat>\n"
                             "  <game romname=\" SF2 \" gamename=\" Street Fighter II \"><player/></game>\n"
                             "  <game romname=\"x\" gamename=\"&xxe;\"/>\n"
                             "  <group><game romname=\"pacman\" gamename=\"Pac &amp; Man\"/></group>\n"
                             "  <game romname=\"\" gamename=\"No Key\"/><game romname=\"nokey\"/>\n"
                             "</dat>\n";
    const ExternalRead r = parse_controls_xml(text);
    EXPECT_EQ(r.error, "");
    // The declared entity stays as its literal text, while the predefined &amp; is still turned
    // into a plain ampersand.
    EXPECT_EQ(r.data, (json{{"sf2", "Street Fighter II"}, {"x", "&xxe;"}, {"pacman", "Pac & Man"}}));
    EXPECT_EQ(r.data.dump().find("TOPSECRET"), std::string::npos);
}

// A game is taken once its element has closed. The error is set along with the data, so a caller
// must not treat an error as having no titles.
TEST(ControlsXml, ACutOffFileKeepsTheGamesClosedBeforeTheBreak) {
    const std::string whole = "<dat><game romname=\"a\" gamename=\"A\"><p/></game><game romname=\"b\" gamename=\"B\"/>"
                              "<game romname=\"c\" gamename=\"C\"><player><control name=\"x\"/></player></game>";
    struct Case {
        // The number of characters kept from the start of the text.
        size_t cut;
        json expected;
    };
    const size_t c_open = whole.find("<game romname=\"c\"");
    const Case cases[] = {
        {c_open + 10, {{"a", "A"}, {"b", "B"}}},                   // inside c's start tag
        {whole.find("<control"), {{"a", "A"}, {"b", "B"}}},        // inside c
        {whole.size(), {{"a", "A"}, {"b", "B"}, {"c", "C"}}},      // c closed, </dat> missing
    };
    for (const Case& c : cases) {
        const ExternalRead r = parse_controls_xml(whole.substr(0, c.cut));
        // Even with all three games complete, the missing end tag of the root is reported.
        EXPECT_NE(r.error, "") << c.cut;
        EXPECT_EQ(r.data, c.expected) << c.cut;
    }
}

// Case and outer blanks do not matter. Players 1 and 2 have buttons 1 to 10, so 0, 11 and the
// padded "01" map to nothing, and neither do buttons of players 3 and 5. A trackball maps even for
// player 4. A null LED in the table means that no mapping is expected.
TEST(ExternalControls, ControlNamesMapToTheDecksLeds) {
    const std::pair<const char*, const char*> cases[] = {
        {"P1_BUTTON1", "P1_A"},   {"p1_button3", "P1_C"},   {" P1_BUTTON7 ", "P1_R1"}, {"P1_BUTTON10", "P1_L2"},
        {"P2_BUTTON4", "P2_X"},   {"P2_BUTTON9", "P2_R2"},  {"P1_START", "P1_START"},  {"ADMIN_MENU", "MENU"},
        {"P2_SERVICE", "MENU"},   {"COIN1", "REWIND"},      {"esc", "REWIND"},         {"P4_TRACKBALL", "TRACKBALL"},
        {"P1_BUTTON11", nullptr}, {"P3_BUTTON2", nullptr},  {"P1_BUTTON01", nullptr},  {"P1_BUTTON0", nullptr},
        {"P5_BUTTON1", nullptr},  {"P3_START", nullptr},    {"", nullptr},             {"P1_BUTTON", nullptr},
    };
    for (const auto& [name, led] : cases) {
        const auto got = _map_external_control_to_internal_led(name);
        // The placeholder makes a missing result show up as a mismatch instead of reading an empty
        // optional.
        if (led) EXPECT_EQ(got.value_or("<none>"), led) << name;
        else EXPECT_FALSE(got) << name << " -> " << *got;
    }
}

class ExternalFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaces all the settings, so a switch not named here is absent. Both paths point into
        // the test's folder, where no file exists until a test writes one.
        state_.settings.values = {{"external_game_files_enabled", true},
                                  {"external_colors_ini_path", (dir_.path() / "Colors.ini").string()},
                                  {"external_controls_xml_path", (dir_.path() / "controls.xml").string()}};
    }
    void write_xml_3() {
        write_text(dir_.path() / "controls.xml", "<dat><game romname=\"sf2\" gamename=\"Street Fighter II\"/>"
                                                 "<game romname=\"mk\" gamename=\"Mortal Kombat\"/>"
                                                 "<game romname=\"dkong\" gamename=\"Donkey Kong\"/></dat>");
    }
    // The state is const here, and json's [] on a const object needs the key to exist, so the
    // record must already hold a status.
    std::string status() const { return state_.deck.external_game_files["status"]; }

    TempDir dir_;
    AppState state_;
};

// The line puts files that were read before those with a problem, so Colors.ini comes second when
// it is missing or bad and first when it is the good one. A blank path is neither read nor
// reported as not found.
TEST_F(ExternalFiles, TheStatusLineTellsWhatWasRead) {
    write_xml_3();
    _reload_external_game_files(state_);
    EXPECT_EQ(status(), "controls.xml: 3 games | Colors.ini not found.");
    EXPECT_EQ(state_.deck.external_game_files["titles"].size(), 3u);

    // The entry before the first header fails the whole file, so no colours remain.
    write_text(dir_.path() / "Colors.ini", "MENU=Red\n[sf2]\nP1_BUTTON1=Red\n");
    _reload_external_game_files(state_);
    EXPECT_EQ(status().rfind("controls.xml: 3 games | Colors.ini failed: ", 0), 0u) << status();
    EXPECT_TRUE(state_.deck.external_game_files["colors"].empty());

    write_text(dir_.path() / "Colors.ini", "[sf2]\nP1_BUTTON1=Red\n");
    // Cut off after the first game has closed: the status says failed, yet that one title is kept
    // and used.
    write_text(dir_.path() / "controls.xml", "<dat><game romname=\"sf2\" gamename=\"SF\"/><game");
    _reload_external_game_files(state_);
    EXPECT_EQ(status().rfind("Colors.ini: 1 games | controls.xml failed: ", 0), 0u) << status();
    EXPECT_EQ(state_.deck.external_game_files["titles"], (json{{"sf2", "SF"}}));

    state_.settings.values["external_colors_ini_path"] = "  ";
    state_.settings.values["external_controls_xml_path"] = "";
    _reload_external_game_files(state_);
    // With both paths blank there is no file to report on, so the general text stands alone.
    EXPECT_EQ(status(), "External game files loaded.");

    // The number 0 counts as off. The colours path is set again to a good file, so the empty
    // colours below are due to the switch.
    state_.settings.values["external_game_files_enabled"] = 0;
    state_.settings.values["external_colors_ini_path"] = (dir_.path() / "Colors.ini").string();
    _reload_external_game_files(state_);
    EXPECT_EQ(status(), "External game files disabled.");
    EXPECT_TRUE(state_.deck.external_game_files["colors"].empty());
}

TEST_F(ExternalFiles, ARomsColoursComeFromTheDatabaseOrTheFileByTheSettings) {
    write_text(dir_.path() / "Colors.ini",
               "[SF2]\np1_button3 = Red\nP1_COIN=Blue\nREWIND=Green\n[mk]\nP1_BUTTON1=Red\n[odd]\nP9_THING=Red\n");
    _reload_external_game_files(state_);
    // The record keeps the names from the file; turning them into LED names happens at lookup.
    EXPECT_EQ(state_.deck.external_game_files["colors"]["sf2"]["P1_BUTTON3"], "Red");
    // P1_BUTTON3 becomes P1_C and REWIND keeps its name, while P1_COIN has no LED and is left out.
    // The rom name is trimmed and its case ignored.
    EXPECT_EQ(_external_controls_for_rom(state_, " SF2 ").value_or(json()),
              (json{{"P1_C", "Red"}, {"REWIND", "Green"}}));
    EXPECT_FALSE(_external_controls_for_rom(state_, "odd"));  // only unmapped names
    EXPECT_FALSE(_external_controls_for_rom(state_, ""));

    // Stored in upper case but looked up as "mk" below, so the case of the database key must not
    // matter.
    state_.games.replace({{"MK", {{"controls", {{"P1_A", "0,0,255|0,0,0|0,0,0|0,0,0"}}}}}});
    struct Case {
        const char* rom;
        bool prefer_external;
        const char* source;
    };
    // Only mk is in both sources, so only there does the preference decide. sf2 uses the file even
    // when it is not preferred, and odd gets the defaults although it is, because its one name
    // maps to no LED.
    for (const Case& c : {Case{"mk", false, SOURCE_DATABASE}, Case{"mk", true, SOURCE_EXTERNAL},
                          Case{"sf2", false, SOURCE_EXTERNAL}, Case{"odd", true, SOURCE_DEFAULTS},
                          Case{"none", false, SOURCE_DEFAULTS}}) {
        // Set without a reload, since the preference is read when the lookup runs.
        state_.settings.values["external_game_files_prefer_external"] = c.prefer_external;
        const auto [controls, source] = _effective_controls_for_rom(state_, c.rom);
        EXPECT_EQ(source, c.source) << c.rom << " " << c.prefer_external;
        // Controls are empty exactly when the source is the defaults. Wrapping one side in
        // std::string makes this a comparison of text.
        EXPECT_EQ(controls.empty(), std::string(c.source) == SOURCE_DEFAULTS) << c.rom;
    }

    // The colours read earlier are not reloaded, so the lookup itself has to respect the switch.
    state_.settings.values["external_game_files_enabled"] = false;
    EXPECT_FALSE(_external_controls_for_rom(state_, "sf2"));
}

}  // namespace
}  // namespace vx::app

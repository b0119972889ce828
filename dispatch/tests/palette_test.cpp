/*
 * Checks the path from loosely written colours to the "r,g,b" strings of a button map: normalizing
 * one colour value, choosing a pair of colours for a console name, and spreading that pair over
 * the buttons. Vendor colours come from a separate built-in table with exact names. The palette
 * tests write their own files to a temporary directory, so results depend only on the text shown
 * here and on the built-in fallbacks.
 */
#include <gtest/gtest.h>

#include "cuevane/colours.hpp"
#include "cuevane/console_palette.hpp"
#include "cuevane/vendor_palette.hpp"
#include "vx_testing.hpp"

using namespace vx;
using namespace vx::cuevane;
using vx::testing::TempDir;
using vx::testing::write_text;

// Only the part before the first "|" counts, so "|255,0,0" has no colour. Decimal parts lose
// leading zeros but are not limited to 255: "300, 007,1" gives "300,7,1". A nested list yields its
// first entry, while fractions and lists of strings are refused.
TEST(NormalizeColor, AcceptedAndRefusedForms) {
    const struct {
        const char* value;
        std::optional<std::string> colour;
    } cases[] = {
        {R"("255,0,0|0,0,255")", "255,0,0"}, {R"("[255, 0, 0]")", "255,0,0"}, {R"([255, 0, 0])", "255,0,0"},
        {R"("#ff0000")", "255,0,0"},         {R"(" #0B4EA2 ")", "11,78,162"}, {R"("300, 007,1")", "300,7,1"},
        {R"([[1, 2, 3]])", "1,2,3"},         {R"("#ff00")", std::nullopt},    {R"("red")", std::nullopt},
        {R"("#gg0000")", std::nullopt},      {R"("-1,0,0")", std::nullopt},   {R"("1,2,3,4")", std::nullopt},
        {R"([1.5, 2, 3])", std::nullopt},    {R"("")", std::nullopt},         {R"(null)", std::nullopt},
        {R"(0)", std::nullopt},              {R"([])", std::nullopt},         {R"(["1", "2", "3"])", std::nullopt},
        {R"({"r": 1})", std::nullopt},       {R"("|255,0,0")", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(_normalize_color(json::parse(c.value)), c.colour) << c.value;
}

TEST(ConsolePalette, LookupRules) {
    TempDir dir;
    write_text(dir / "palette.json", R"({
        "nes": {"primary": "#E60012", "secondary": [255, 255, 255]},
        "snes": {"p1": "1,1,1", "p2": "2,2,2"},
        "sega": {"primary": "3,3,3", "secondary": "3,3,3"},
        "genesis": {"primary": "4,4,4", "secondary": "4,4,4"},
        "MAME": {"primary": "5,5,5|0,0,0", "secondary": "nonsense"},
        "ab": {"primary": "6,6,6"}, "ba": {"primary": "7,7,7"},
        "odd": "not an entry",
        "default": {"primary": "9,9,9", "secondary": "8,8,8"}
    })");
    // The first path does not exist, so this also shows that a missing file is passed over for the
    // next one.
    ConsolePalette palette({dir / "missing.json", dir / "palette.json"});
    using P = std::pair<std::string, std::string>;
    // Names are reduced before the lookup: "Sega Genesis" contains both "sega" and "genesis", and
    // the longer key wins. "xbaab" contains "ba" and "ab", equally long, so file order decides,
    // not the position in the name. "!!!" has no letters or digits left and gets the default
    // entry, as does "odd", whose entry is not an object. An unusable secondary colour is replaced
    // alone: "MAME" keeps its 5,5,5 beside 0,229,255.
    const struct {
        const char* system;
        P colours;
    } cases[] = {
        {"Super Nintendo Entertainment System", {"1,1,1", "2,2,2"}},  // alias
        {"NES", {"230,0,18", "255,255,255"}},
        {"Sega Genesis", {"4,4,4", "4,4,4"}},                         // longest contained key
        {"MAME", {"5,5,5", "0,229,255"}},                             // capitals: containment only
        {"xbaab", {"6,6,6", "0,229,255"}},                            // equally long: the first in the file
        {"!!!", {"9,9,9", "8,8,8"}},
        {"", {"9,9,9", "8,8,8"}},
        {"odd", {"9,9,9", "8,8,8"}},
    };
    for (const auto& c : cases) EXPECT_EQ(palette._console_palette_for(c.system), c.colours) << c.system;

    // Read once per run: later changes to the file are not seen.
    write_text(dir / "palette.json", "{}");
    // The colours read earlier stay with this object; the palettes created below read their own
    // files afresh.
    EXPECT_EQ(palette._console_palette_for("NES"), P("230,0,18", "255,255,255"));

    write_text(dir / "list.json", "[1]");
    write_text(dir / "only_p1.json", R"({"x": {"p1": "#FF0000"}})");
    // A file whose outermost value is a list is skipped like a missing one, so the second file
    // supplies the primary colour and the built-in secondary fills the gap. With no usable file at
    // all, both colours are built in.
    ConsolePalette fallback({dir / "list.json", dir / "only_p1.json"});
    EXPECT_EQ(fallback._console_palette_for("x"), P("255,0,0", "0,229,255"));
    ConsolePalette none({dir / "list.json"});
    EXPECT_EQ(none._console_palette_for("nes"), P("57,255,20", "0,229,255"));
}

TEST(ConsolePalette, ButtonMapLayout) {
    const json m = _build_console_button_map("1,1,1", "2,2,2");
    // This must stop the test on failure: the walk below starts at entry 40 and takes 7 steps,
    // which stays inside the map only if it has 47 entries.
    ASSERT_EQ(m.size(), 47u);
    EXPECT_EQ(m.begin().key(), "P1_A");
    EXPECT_EQ(m["P1_L2"], "1,1,1");
    EXPECT_EQ(m["P2_A"], "2,2,2");
    EXPECT_EQ(m["P3_A"], "40,40,40");
    EXPECT_EQ(m["P4_L2"], "40,40,40");
    const json tail = json::parse(R"({"P1_START": "1,1,1", "P2_START": "2,2,2", "P3_START": "255,255,255",
        "P4_START": "255,255,255", "MENU": "1,1,1", "REWIND": "2,2,2", "TRACKBALL": "2,2,2"})");
    // Positions are compared as well as values, so the order in which the map is built is part of
    // what is checked.
    auto it = m.begin();
    std::advance(it, 40);
    for (auto t = tail.begin(); t != tail.end(); ++t, ++it) {
        EXPECT_EQ(it.key(), t.key());
        EXPECT_EQ(it.value(), t.value());
    }
}

TEST(VendorPalette, TableAndConversions) {
    const auto capcom = get_vendor_colors("Capcom");
    ASSERT_TRUE(capcom);
    EXPECT_EQ(capcom->p1, "11,78,162");
    EXPECT_EQ(capcom->p2, "255,209,0");
    EXPECT_EQ(capcom->system, "255,255,255");
    EXPECT_EQ(get_vendor_colors("Data East")->p2, "242,102,33");
    // Vendor names must match exactly, including case and trailing blanks, unlike console names.
    for (const char* unknown : {"capcom", "Capcom ", "", "Acme"}) EXPECT_FALSE(get_vendor_colors(unknown)) << unknown;
    for (const auto& v : VENDOR_PALETTES) EXPECT_TRUE(get_vendor_colors(v.name)) << v.name;

    EXPECT_EQ(hex_to_rgb_tuple(" #0a0B0c "), (Rgb{10, 11, 12}));
    EXPECT_FALSE(hex_to_rgb_tuple("#0a0B0"));
    // Seven characters, as many as in a valid "#0a0B0c", but without the "#", so the length alone
    // does not make a colour.
    EXPECT_FALSE(hex_to_rgb_tuple("0a0B0c0"));
    EXPECT_FALSE(hex_to_rgb_tuple("#0a0B0g"));
    EXPECT_EQ(rgb_tuple_to_str({1, 22, 255}), "1,22,255");
    // Products are cut, not rounded: 101 * 0.75 = 75.75 gives 75. Results are held within 0 to
    // 255, so 200 * 2.0 ends at 255 and a negative factor gives black.
    EXPECT_EQ(dim_rgb({255, 101, 3}, 0.75), (Rgb{191, 75, 2}));
    EXPECT_EQ(dim_rgb({200, 10, 0}, 2.0), (Rgb{255, 20, 0}));
    EXPECT_EQ(dim_rgb({200, 10, 0}, -1.0), (Rgb{0, 0, 0}));
}

TEST(ConsoleKey, LettersAndDigitsOnly) {
    EXPECT_EQ(_console_key("  Sony PlayStation 2 "), "sonyplaystation2");
    // Both bytes of the accented letter are dropped, not turned into a plain "e".
    EXPECT_EQ(_console_key("N\xc3\xa9o-Geo"), "nogeo");
    EXPECT_EQ(_console_key(""), "");
    EXPECT_EQ(console_alias("sonyplaystation2"), "ps2");
    // A key that is already the short form comes back unchanged.
    EXPECT_EQ(console_alias("ps2"), "ps2");
}

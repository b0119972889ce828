/*
 * Checks that usable theme input comes through and that unusable input ends in a defined fallback,
 * from a single JSON value up to a whole file. The value and section tests pass hand-built JSON
 * straight to the parsers and lookups, while the ThemeFile tests go through VX_THEME and real
 * files below a temporary root. Palette changes are made on local copies, so the shared COLORS
 * stays as it was. The last test pins exact colour arithmetic, including its rounding.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <numbers>

#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"
#include "widget_colours.hpp"

namespace vx::app {
namespace {

using testing::TempDir;
using testing::write_text;

// Accepted text loses its outer blanks but keeps its letter case; five or seven digits, a missing
// "#", and JSON that is not text all give nothing.
TEST(ThemeValues, ColourCheck) {
    const struct {
        json value;
        std::optional<std::string> colour;
    } cases[] = {
        {"#a1B2c3", "#a1B2c3"}, {"  #000000 ", "#000000"}, {"#12345", std::nullopt}, {"#1234567", std::nullopt},
        {"123456", std::nullopt}, {"#GG0000", std::nullopt}, {123456, std::nullopt}, {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // The cases share one expectation, so the dumped value is what tells a failing case apart.
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(theme_color_value(c.value), c.colour);
    }
}

// Position decides the meaning of a part: "big" in second place is dropped as a size and does not
// become a style word, while empty parts are removed before positions are counted.
TEST(ThemeValues, FontParsing) {
    const struct {
        json value;
        std::optional<FontSpec> font;
    } cases[] = {
        {"Consolas, 10", FontSpec{"Consolas", 10, ""}},
        {"Segoe UI, 11, bold, italic", FontSpec{"Segoe UI", 11, "bold italic"}},
        {"Segoe UI", FontSpec{"Segoe UI", std::nullopt, ""}},
        {"Segoe UI, big", FontSpec{"Segoe UI", std::nullopt, ""}},
        {"Segoe UI, big, bold", FontSpec{"Segoe UI", std::nullopt, "bold"}},
        {" , Arial ,, 12 ", FontSpec{"Arial", 12, ""}},
        {json::array({"Consolas", 9, "bold"}), FontSpec{"Consolas", 9, "bold"}},
        {"", std::nullopt},
        {" , ", std::nullopt},
        {12, std::nullopt},
        {json::array(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(theme_font_value(c.value), c.font);
    }
}

TEST(ThemeSections, GlobalColoursReplaceOnlyKnownNamesWithValidValues) {
    Palette palette = builtin_colors();
    const json section = {{"global", {{"BG", "#000000"}, {"NOT_IN_PALETTE", "#FFFFFF"}, {"P1", "blue"}}}};
    apply_global_colors_inplace(palette, section);
    EXPECT_EQ(palette["BG"], "#000000");
    EXPECT_EQ(palette["P1"], "#00E5FF");
    EXPECT_EQ(palette.count("NOT_IN_PALETTE"), 0u);
    // The size check catches a lookup that inserts names, as operator[] on the map would.
    EXPECT_EQ(palette.size(), builtin_colors().size());

    Palette untouched = builtin_colors();
    // A "global" entry that is a list is ignored as a whole, even though it holds a known name.
    apply_global_colors_inplace(untouched, json{{"global", json::array({"BG"})}});
    EXPECT_EQ(untouched, builtin_colors());
}

TEST(ThemeSections, TabLookupsFallBackOnAnythingUnusable) {
    // Holds one usable colour, one usable font, a number where text belongs, and a tab that is not
    // an object, so each lookup below fails at a different depth.
    const json section = {{"tabs",
                           {{"main", {{"card_bg", " #101010 "}, {"card_title_font", "Segoe UI, 12, bold"}, {"list_bg", 7}}},
                            {"gm", "not an object"}}}};
    const FontSpec fallback{"Segoe UI", 9, ""};
    EXPECT_EQ(tab_theme_color(section, "main", "card_bg", "#1A1A1A"), "#101010");
    EXPECT_EQ(tab_theme_color(section, "main", "list_bg", "#2C2C2C"), "#2C2C2C");
    EXPECT_EQ(tab_theme_color(section, "main", "missing", "#2C2C2C"), "#2C2C2C");
    EXPECT_EQ(tab_theme_color(section, "gm", "card_bg", "#2C2C2C"), "#2C2C2C");
    EXPECT_EQ(tab_theme_color(section, "vyra", "card_bg", "#2C2C2C"), "#2C2C2C");
    EXPECT_EQ(tab_theme_color(json::array(), "main", "card_bg", "#2C2C2C"), "#2C2C2C");
    EXPECT_EQ(tab_theme_font(section, "main", "card_title_font", fallback), (FontSpec{"Segoe UI", 12, "bold"}));
    // The key exists here, but 7 is neither a text nor a list, so the font parser rejects it and
    // the fallback is returned.
    EXPECT_EQ(tab_theme_font(section, "main", "list_bg", fallback), fallback);
    EXPECT_EQ(tab_theme_font(section, "gm", "list_font", fallback), fallback);
}

// Gives each test its own application root. VX_THEME belongs to the whole process, so it is
// cleared before and after each test; otherwise a value set by one test or by the calling shell
// would redirect the next.
class ThemeFile : public ::testing::Test {
protected:
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        unsetenv("VX_THEME");
    }
    void TearDown() override { unsetenv("VX_THEME"); }
    TempDir root_;
};

TEST_F(ThemeFile, PathFromTheEnvironment) {
    const auto config = root_.path() / "data" / "config";
    EXPECT_EQ(resolve_theme_path(), config / "vx_theme.json");
    // Only blanks count as unset, because the value is trimmed before it is tested for emptiness.
    setenv("VX_THEME", "   ", 1);
    EXPECT_EQ(resolve_theme_path(), config / "vx_theme.json");
    setenv("VX_THEME", " looks/dark.json ", 1);
    EXPECT_EQ(resolve_theme_path(), config / "looks" / "dark.json");
    setenv("VX_THEME", "/opt/themes/t.json", 1);
    EXPECT_EQ(resolve_theme_path(), std::filesystem::path("/opt/themes/t.json"));
}

TEST_F(ThemeFile, UnusableFilesGiveAnEmptyTheme) {
    const auto path = root_.path() / "data" / "config" / "vx_theme.json";
    // The first text is cut off and does not parse; the other two are valid JSON but not objects.
    for (const std::string& text : {std::string("{\"apps\": "), std::string("[1]"), std::string("\"text\"")}) {
        write_text(path, text);
        EXPECT_EQ(load_theme_json().first, json::object()) << text;
    }
    std::filesystem::remove(path);
    const auto [theme, used] = load_theme_json();
    EXPECT_EQ(theme, json::object());
    // The path is reported even though nothing could be read from it.
    EXPECT_EQ(used, path);

    write_text(path, R"({"apps": {"VexilonV2": {"global": {"BG": "#000000"}}, "VXGameManager": 3}})");
    const json loaded = load_theme_json().first;
    EXPECT_EQ(get_app_theme(loaded, "VexilonV2")["global"]["BG"], "#000000");
    EXPECT_EQ(get_app_theme(loaded, "VXGameManager"), json::object());
    EXPECT_EQ(get_app_theme(loaded, "Other"), json::object());
}

TEST(WidgetColours, BlendBrightnessAndTitleWave) {
    // Channels are truncated, not rounded: 255 * 0.5 = 127.5 becomes 127, which is 7f.
    EXPECT_EQ(_blend_hex("#000000", "#ffffff", 0.5), "#7f7f7f");
    EXPECT_EQ(_blend_hex("white", "#ffffff", 0.5), "#7f7f7f");  // names count as black
    EXPECT_EQ(_blend_hex("#FF8800", "#000000", 0.35), "#a55800");
    // Red 255 * 1.15 is capped at 255, green 136 * 1.15 = 156.4 becomes 156 (9c), and blue stays
    // 0.
    EXPECT_EQ(adjust_brightness("#ff8800", 1.15), "#ff9c00");
    EXPECT_EQ(adjust_brightness("#2C2C2C", 0.95), "#292929");
    // Text that is not "#" with six hexadecimal digits comes back unchanged.
    EXPECT_EQ(adjust_brightness("red", 1.15), "red");
    EXPECT_EQ(adjust_brightness("#fff", 1.15), "#fff");
    EXPECT_EQ(adjust_brightness("#12345G", 1.15), "#12345G");

    // At phase 0 the sine is 0, so the blend sits halfway: green is 229 * 0.5 = 114.5, cut to 114
    // (72). The glow is 30% of that, 34.2, cut to 34 (22).
    const auto first = title_letter_colours(0.0, 0);
    EXPECT_EQ(first.main, "#7f72aa");
    EXPECT_EQ(first.glow, "#262233");
    // A quarter turn later the first letter is fully magenta.
    const auto peak = title_letter_colours(std::numbers::pi / 2, 0);
    EXPECT_EQ(peak.main, "#ff0055");
}

}  // namespace
}  // namespace vx::app

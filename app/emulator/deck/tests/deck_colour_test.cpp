/*
 * Pins down how colour values and snapshot entries are read, as tables of input and expected
 * result. The first test covers the parsers for a single value and the conversions between hex
 * text and Rgb. The second sends whole JSON entries through paint to snapshot_entry_colour, where
 * pulses, modes and the phase decide the colour. A nullopt result means that no colour was found,
 * which is not the same as black.
 */
#include <gtest/gtest.h>

#include <vector>

#include "deck_colour.hpp"

namespace vx::app {
namespace {

// Malformed text makes json::parse throw, so a mistyped row fails the test and does not pass for
// an entry without a colour.
std::optional<Rgb> paint(const char* entry) {
    const json e = json::parse(entry);
    return snapshot_entry_colour(&e);
}

TEST(DeckColour, ParsesEveryColourForm) {
    // Comes before the cases because some of them, such as "DarkOrange", are colour names.
    install_qt_colour_names();
    // Out-of-range numbers are clamped one by one, so 300, -5, 7 gives ff, 00, 07. An array needs
    // exactly three numbers and cuts fractions, 1.9 becoming 01, while text with a fraction is
    // refused. Of "red|blue" the first name counts.
    const std::vector<std::pair<json, std::optional<std::string>>> cases{
        {"#ABCDEF", "#ABCDEF"},
        {"#zzzzzz", "#zzzzzz"},  // passed through untested, as the main window's reader does
        {" 300, -5 , 7 ", "#ff0007"},
        {"1,2", std::nullopt},
        {"1.5,2,3", std::nullopt},
        {"red|blue", "#ff0000"},
        {"DarkOrange", "#ff8c00"},
        {"notacolour", std::nullopt},
        {" OFF ", std::nullopt},
        {"n/a", std::nullopt},
        {json::array({1.9, 2, 300}), "#0102ff"},
        {json::array({1, 2}), std::nullopt},
        {json::array({1, 2, 3, 4}), std::nullopt},
        {json::array({1, "2", 3}), std::nullopt},
        {json(5), std::nullopt},
        {json(), std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(_parse_hw_color(in), out) << in.dump();

    // A doubled hash is accepted, but neither the three-digit short form nor a stray letter is.
    EXPECT_EQ(_hex_to_rgb(std::string("##00ff80")), (Rgb{0, 255, 128}));
    EXPECT_EQ(_hex_to_rgb(std::string("#fff")), std::nullopt);
    EXPECT_EQ(_hex_to_rgb(std::string("#00ff8g")), std::nullopt);
    // Fractions are cut here but the range is left alone; -20 and 300 become 00 and ff only in
    // _rgb_to_hex.
    EXPECT_EQ(_normalize_rgb(json::array({-20, 300, 4.7})), (Rgb{-20, 300, 4}));
    EXPECT_EQ(_rgb_to_hex(Rgb{-20, 300, 4}), "#00ff04");
}

// Mode names are matched in upper case, so "rainbow" falls back to the plain colour. STROBE goes
// by the phase cut toward zero: 0.9 and -0.5 count as 0 and are lit, 1.2 and -1.5 are odd and
// dark. Rounding -0.5 down to -1 would turn it dark.
TEST(DeckColour, SnapshotEntries) {
    const std::optional<Rgb> purple = Rgb{127, 0, 127};
    const std::optional<Rgb> red = Rgb{255, 0, 0};
    const std::optional<Rgb> green = Rgb{0, 255, 0};
    const std::optional<Rgb> off = Rgb{0, 0, 0};
    struct Case {
        const char* entry;
        std::optional<Rgb> colour;
    };
    // Phase 0.5 lies halfway from the first slot to the second, and 255 * 0.5 is cut to 127. Phase
    // 1.5 lies halfway back from the second to the first, hence the same purple, and -0.5 wraps
    // round to it. Slots that are not colours are dropped before blending, so "junk" takes no
    // share.
    const std::vector<Case> cases{
        // Bare colours.
        {R"("#00ff00")", green},
        {R"("0, 255, 0")", green},
        {R"([0, 255, 0])", green},
        {R"("none")", std::nullopt},
        {R"(17)", std::nullopt},
        // Pulse blends through the slots; one slot is still.
        {R"({"pulse": true, "colors": ["#ff0000", "#0000ff"], "phase": 0.5})", purple},
        {R"({"pulse": true, "colors": ["#ff0000", "#0000ff"], "phase": 1.5})", purple},
        {R"({"pulse": true, "colors": ["#ff0000", "#0000ff"], "phase": -0.5})", purple},
        {R"({"pulse": true, "colors": ["#ff0000", "#0000ff"], "phase": "2"})", red},
        {R"({"pulse": true, "colors": ["#ff0000", "#0000ff"], "phase": "fast"})", red},
        {R"({"pulse": 1, "colors": ["#ff0000"], "phase": 0.7})", red},
        {R"({"pulse": true, "color": "#00ff00", "colors": "not a list", "phase": 0.7})", green},
        {R"({"pulse": true, "colors": ["junk", [0, 0, 0], "#ff0000"], "phase": 0.5})", Rgb{127, 0, 0}},
        // Modes.
        {R"({"fx_mode": "RAINBOW", "phase": 0})", red},
        {R"({"fx_mode": "RAINBOW", "phase": 85})", green},
        {R"({"fx_mode": "RAINBOW", "phase": 255})", red},
        {R"({"fx_mode": "RAINBOW", "phase": -170})", green},
        {R"({"fx_mode": "BREATH", "phase": 0})", Rgb{0, 127, 127}},
        {R"({"fx_mode": "BREATH", "color": "#ff0000", "phase": 0})", Rgb{127, 0, 0}},
        {R"({"fx_mode": "STROBE", "phase": 0.9})", Rgb{255, 255, 255}},
        {R"({"fx_mode": "STROBE", "phase": -0.5})", Rgb{255, 255, 255}},
        {R"({"fx_mode": "STROBE", "phase": 1.2, "colors": ["#ff0000"]})", off},
        {R"({"fx_mode": "STROBE", "phase": -1.5})", off},
        {R"({"fx_mode": "FADE", "colors": ["#ff0000", "#0000ff"], "phase": 0.5})", purple},
        {R"({"fx_mode": "FADE"})", std::nullopt},
        {R"({"fx_mode": "PULSE", "pulse": false, "color": "#00ff00", "colors": ["#ff0000"]})", green},
        {R"({"fx_mode": "rainbow", "color": "#00ff00"})", green},
        {R"({"fx_mode": "", "colors": ["#00ff00"]})", green},
        {R"({"speed": 3})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(paint(c.entry), c.colour) << c.entry;
    // paint passes the address of a parsed value, so the null case needs a call of its own.
    EXPECT_EQ(snapshot_entry_colour(nullptr), std::nullopt);
}

}  // namespace
}  // namespace vx::app

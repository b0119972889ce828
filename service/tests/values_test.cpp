/*
 * Checks the small converters that turn loosely typed JSON and text into colours, port names and
 * integers, and values into trace text. They are called directly and share no state; unusable
 * input gives nullopt or an empty string, not an error.
 */
#include <gtest/gtest.h>

#include "lumora/request_colour.hpp"
#include "lumora/request_numbers.hpp"
#include "lumora/serial_port_text.hpp"
#include "lumora/service_env.hpp"
#include "lumora/trace_text.hpp"

using namespace vx;
using namespace vx::lumora;

TEST(Values, ColoursParseFromTextsAndTriples) {
    // Texts and three-element arrays are accepted. Of several colours split by "|" the first is
    // used, and fractions are cut, so 1.9 gives 1. A boolean is refused although it could convert
    // to a number.
    const struct {
        json value;
        std::optional<Rgb> colour;
    } cases[] = {
        {"#ff8000", Rgb{255, 128, 0}},
        {"#FF8000", Rgb{255, 128, 0}},
        {"  255 , 128 , 0 ", Rgb{255, 128, 0}},
        {"[255,128,0]", Rgb{255, 128, 0}},
        {"10,20,30|40,50,60", Rgb{10, 20, 30}},
        {"#FF0000|#00FF00", Rgb{255, 0, 0}},
        {json::array({1.9, 2, 3}), Rgb{1, 2, 3}},
        {json::array({"7", " 8 ", 9}), Rgb{7, 8, 9}},
        {"300,0,-5", Rgb{300, 0, -5}},  // not clamped
        {"#fff", std::nullopt},
        {"#gg0000", std::nullopt},
        {"1,2", std::nullopt},
        {json::array({1, 2, 3, 4}), std::nullopt},
        {json::array({1, "x", 3}), std::nullopt},
        {json::array({1, true, 3}), std::nullopt},
        {"red", std::nullopt},
        {nullptr, std::nullopt},
        {42, std::nullopt},
        {json::object({{"r", 1}}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_color(c.value), c.colour) << c.value.dump();
}

TEST(Values, DriverPortTextsNormalise) {
    // Blanks, quotes and a trailing colon are removed, and COM names are upper-cased under the
    // Windows rule alone: "com3:" gives "com3" or "COM3". Emulator names match in any case, but
    // the token itself must be in capitals.
    const struct {
        const char* text;
        const char* elsewhere;
        const char* windows;
    } cases[] = {
        {"", "", ""},
        {"  \"\"  ", "", ""},
        {"auto", "", ""},
        {"(AUTO)", "", ""},
        {"None", "", ""},
        {"com3:", "com3", "COM3"},
        {" \"COM7\" ", "COM7", "COM7"},
        {"Trevlo Emulator", EMULATOR_PORT_TOKEN, EMULATOR_PORT_TOKEN},
        {"EMULATOR", EMULATOR_PORT_TOKEN, EMULATOR_PORT_TOKEN},
        {"trevlo-emulator", EMULATOR_PORT_TOKEN, EMULATOR_PORT_TOKEN},
        {"__TREVLO_EMULATOR__", EMULATOR_PORT_TOKEN, EMULATOR_PORT_TOKEN},
        {"__trevlo_emulator__", "", ""},
        {"\\\\.\\COM12", "\\\\.\\COM12", "\\\\.\\COM12"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"ttyUSB0", "", ""},
        {"COM", "", ""},
        {"COM3x", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_normalize_serial_port(c.text, false), c.elsewhere) << c.text;
        EXPECT_EQ(_normalize_serial_port(c.text, true), c.windows) << c.text;
    }
    EXPECT_EQ(_normalize_serial_port(json(nullptr)), "");
    EXPECT_EQ(_normalize_serial_port(json(5)), "");
}

TEST(Values, IntegersReadOnlyFromDecimalText) {
    EXPECT_EQ(_maybe_int(json("115200")), 115200);
    EXPECT_EQ(_maybe_int(json(" -3 ")), -3);
    EXPECT_EQ(_maybe_int(json(115200)), 115200);
    // Refused for being a floating-point value, even though it is whole.
    EXPECT_EQ(_maybe_int(json(230400.0)), std::nullopt);
    EXPECT_EQ(_maybe_int(json(true)), std::nullopt);
    EXPECT_EQ(_maybe_int(json("12a")), std::nullopt);
    EXPECT_EQ(_maybe_int(json("99999999999")), std::nullopt);
    EXPECT_EQ(_maybe_int(json(nullptr)), std::nullopt);

    // The looser reader: it takes floating-point numbers and cuts the fraction, but still refuses
    // booleans.
    EXPECT_EQ(json_whole_number(json(20.7)), 20);
    EXPECT_EQ(json_whole_number(json(" 32 ")), 32);
    EXPECT_EQ(json_whole_number(json("x")), std::nullopt);
    EXPECT_EQ(json_whole_number(json(false)), std::nullopt);
}

TEST(Values, TraceFormsOfValues) {
    EXPECT_EQ(literal_form(json("GAME")), "'GAME'");
    EXPECT_EQ(literal_form(json("it's")), "\"it's\"");
    EXPECT_EQ(literal_form(json(nullptr)), "None");
    EXPECT_EQ(literal_form(json(true)), "True");
    EXPECT_EQ(literal_form(json::parse(R"({"a":[1,"b",null]})")), "{'a': [1, 'b', None]}");

    // Sorted keys, no blanks, non-ASCII kept.
    const json v = json::parse(R"({"b":1,"a":{"d":"\u00e9","c":[1,2]}})");
    EXPECT_EQ(_short_json(v, 2400), "{\"a\":{\"c\":[1,2],\"d\":\"\xC3\xA9\"},\"b\":1}");
    // The limit applies to the JSON text with its quotes: "abcdef" is 8 characters long, of which
    // the quote, a and b are kept.
    EXPECT_EQ(_short_json(json("abcdef"), 3), "\"ab...(8 chars)");

    // The cut counts characters, not bytes.
    EXPECT_EQ(shorten_text("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9...(3 chars)");
    // A text exactly at the limit is left uncut.
    EXPECT_EQ(shorten_text("abc", 3), "abc");
}

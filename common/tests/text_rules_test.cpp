// The shared rules for reading text: blanks at the ends, numbers in any
// locale, hexadecimal colours, UTF-8 repair, user-folder expansion.

#include <gtest/gtest.h>

#include "vx/number_text.hpp"
#include "vx/text.hpp"
#include "vx/hex_rgb.hpp"
#include "vx/json_io.hpp"
#include "vx/platform_info.hpp"
#include "vx/serial_port_text.hpp"
#include "vx/short_json.hpp"
#include "vx/user_path.hpp"
#include "vx/utf8.hpp"
#include "comma_locale.hpp"
#include "folder_names.hpp"
#include "vx_testing.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

using namespace vx;
using vx::testing::TempDir;
using vx::testing::use_comma_locale;
namespace fs = std::filesystem;

// Every reader takes the same blanks from the ends of a text, as a copy or
// as a view into it.
TEST(TextTrim, TheSixAsciiBlanksGoFromBothEndsOnly) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" \t\n\r\f\vRed Blue\v\f\r\n\t ", "Red Blue"},
        {"   ", ""},
        {"", ""},
        {"\xC2\xA0x\x1F", "\xC2\xA0x\x1F"},  // no-break space and control characters stay
        {std::string_view("\0x\0", 3), std::string_view("\0x\0", 3)},
    };
    for (const auto& [text, kept] : cases) {
        EXPECT_EQ(trim(text), kept);
        const std::string_view view = trim_view(text);
        EXPECT_EQ(view, kept);
        EXPECT_TRUE(view.empty() || (view.data() >= text.data() && view.end() <= text.end()));  // not a copy
    }
}

TEST(NumberText, DecimalsAndWholeNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        std::optional<double> finite;   // DecimalForms::Finite
        std::optional<double> special;  // DecimalForms::Special
    } decimals[] = {
        {" 0.5 ", 0.5, 0.5},    {"-2", -2.0, -2.0},         {"+1e2", 100.0, 100.0}, {".25", 0.25, 0.25},
        {"3.", 3.0, 3.0},       {"0,5", {}, {}},            {"0x10", {}, {}},       {"1.2.3", {}, {}},
        {"", {}, {}},           {"e5", {}, {}},             {"1e", {}, {}},         {"+-1", {}, {}},
        {"inf", {}, inf},       {"-Infinity", {}, -inf},    {"1e999", {}, inf},     {"1e-999", {}, 0.0},
    };
    for (const auto& c : decimals) {
        EXPECT_EQ(read_decimal(c.text), c.finite) << c.text;
        EXPECT_EQ(read_decimal(c.text, DecimalForms::Special), c.special) << c.text;
    }
    const auto nan = read_decimal("nan", DecimalForms::Special);
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));

    const struct {
        const char* text;
        std::optional<long long> value;
    } wholes[] = {
        {" 42 ", 42},  {"-7", -7},  {"+7", 7},   {"9223372036854775807", std::numeric_limits<long long>::max()},
        {"-9223372036854775808", std::numeric_limits<long long>::min()},
        {"9223372036854775808", {}}, {"7.0", {}}, {"1e3", {}}, {"", {}}, {"- 1", {}}, {"0x1", {}},
    };
    for (const auto& c : wholes) EXPECT_EQ(read_whole(c.text), c.value) << c.text;
}

// A GUI toolkit makes the C library follow the operator's locale; "0.5" must
// still read as a half there, and "0,5" not at all.
TEST(NumberText, DecimalPointIsAPointInACommaLocale) {
    TempDir dir;
    if (!use_comma_locale(dir)) GTEST_SKIP() << "no German locale could be built here";
    ASSERT_EQ(std::strtod("0,5", nullptr), 0.5);  // the locale is in effect
    EXPECT_EQ(read_decimal("0.5"), 0.5);
    EXPECT_EQ(read_decimal("0,5"), std::nullopt);
    EXPECT_EQ(read_decimal("1.5e1", DecimalForms::Special), 15.0);
    std::setlocale(LC_ALL, "C");
}

TEST(HexRgb, SixDigitsOfEitherCaseAndNothingElse) {
    const struct {
        const char* text;
        std::optional<Rgb> rgb;
    } cases[] = {
        {"ff8000", Rgb{255, 128, 0}}, {"0A0b0C", Rgb{10, 11, 12}}, {"000000", Rgb{0, 0, 0}},
        {"ff800", std::nullopt},      {"ff80000", std::nullopt},   {"ff80g0", std::nullopt},
        {"#ff800", std::nullopt},     {" ff800", std::nullopt},    {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_hex_rgb(c.text), c.rgb) << c.text;
}

// Peers read a colour list as [r, g, b]: the struct must keep that form on the
// wire, read lists as the array it replaced did, and index the named channels.
TEST(Rgb, ThreeNumberListOnTheWireAndChannelsByIndex) {
    EXPECT_EQ(json(Rgb{255, 0, 7}).dump(), "[255,0,7]");
    EXPECT_EQ(nlohmann::json(Rgb{1, 2, 3}).dump(), "[1,2,3]");
    EXPECT_EQ(json::parse("[4, 5.9, 6, 7]").get<Rgb>(), (Rgb{4, 5, 6}));
    for (const char* bad : {"[4, 5]", "{}", "\"#010203\"", "[1, \"2\", 3]"})
        EXPECT_THROW(json::parse(bad).get<Rgb>(), json::exception) << bad;

    Rgb c;
    c[1] = 9;
    c[2] = c[1] + 1;
    EXPECT_EQ(c, (Rgb{0, 9, 10}));
    EXPECT_EQ(rgb_text(c), "0,9,10");
}

TEST(SerialPortName, CleanedThenAutomaticComOrDevice) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"\"\"", ""},
        {" (Auto) ", ""},
        {"NONE:", ""},
        {"com3::", "com3"},
        {" \" com7 \" ", "com7"},  // blanks inside the quotes go too
        {"\"COM3\":", ""},         // a colon outside the quotes is not trailing once they go
        {"\\\\.\\com12", "\\\\.\\com12"},
        {"\\\\.\\COM", ""},
        {"/dev/ttyACM0:", "/dev/ttyACM0"},
        {"COM", ""},
        {"COM1a", ""},
        {"ttyUSB0", ""},
        {"emulator", ""},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(serial_port_name(text, false), name) << text;
    // Windows upper-cases a bare COM name only.
    EXPECT_EQ(serial_port_name(" \" com7 \" ", true), "COM7");
    EXPECT_EQ(serial_port_name("\\\\.\\com12", true), "\\\\.\\com12");
    EXPECT_EQ(serial_port_cleaned(" \"Trevlo Emulator:\" "), "Trevlo Emulator");
}

TEST(ShortJson, SortedCompactRepairedAndCutByCharacters) {
    json v = json::object();
    v["z"] = json::array({1, 2.5, nullptr, true});
    v["a"] = json::object({{"y", "\xC3\xA9"}, {"b", "x\xFFy"}});
    EXPECT_EQ(_short_json(v), "{\"a\":{\"b\":\"x\xEF\xBF\xBDy\",\"y\":\"\xC3\xA9\"},\"z\":[1,2.5,null,true]}");
    // 1205 characters of JSON, 2 bytes each inside the quotes.
    std::string long_text;
    for (int i = 0; i < 1203; ++i) long_text += "\xC3\xA9";
    const std::string cut = _short_json(json(long_text));
    EXPECT_EQ(cut, "\"" + long_text.substr(0, 2 * 1199) + "...(1205 chars)");
    EXPECT_EQ(_short_json(json("abc"), 5), "\"abc\"");
}

TEST(WslSigns, EitherVariableOrAMicrosoftKernel) {
    const struct {
        const char *interop, *distro, *release;
        bool wsl;
    } cases[] = {
        {"", "", "6.1.0-18-amd64", false},
        {"/run/WSL/1_interop", "", "6.1.0", true},
        {"", "Ubuntu", "6.1.0", true},
        {"", "", "5.15.90.1-microsoft-standard-WSL2", true},
        {"", "", "4.4.0-19041-Microsoft", true},
        {"", "", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(wsl_signs(c.interop, c.distro, c.release), c.wsl) << c.release;
}

TEST(Utf8, InvalidSequencesAreReplacedNotDropped) {
    const std::string rep = "\xEF\xBF\xBD";
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\xFF" "b", "a" + rep + "b"},
        {"\xE2\x82", rep},                        // cut short at the end
        {"\xE2\x82" "A", rep + "A"},              // broken by an ASCII byte, which survives
        {"\xED\xA0\x80", rep + rep + rep},        // surrogate half
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four-byte form
        {"\xC0\xAF", rep + rep},                  // over-long form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_repaired(c.in), c.out);
        // Valid exactly when nothing is replaced.
        EXPECT_EQ(utf8_valid(c.in), c.in == c.out) << c.out;
    }
}

TEST(UserPath, HomeAndVariablesExpand) {
    ::setenv("HOME", "/home/op", 1);
    ::setenv("VX_TEXT_RULES_DIR", "/var/x", 1);
    ::unsetenv("VX_TEXT_RULES_UNSET");
    const std::pair<const char*, const char*> cases[] = {
        {"~", "/home/op"},
        {"~/a", "/home/op/a"},
        {"~other/a", "~other/a"},
        {"${VX_TEXT_RULES_DIR}/b", "/var/x/b"},
        {"$VX_TEXT_RULES_DIR/c", "/var/x/c"},
        {"$VX_TEXT_RULES_UNSET/d", "$VX_TEXT_RULES_UNSET/d"},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(expand_vars(expand_user(raw)), expected) << raw;
    EXPECT_EQ(expand_user_path("~/logs//x/../y/"), fs::path("/home/op/logs/y"));
}

// A folder of any name, given as itself, through the home folder or through
// a variable, is the folder the file lands in: no other folder appears, and
// the path reads back as the same text.
TEST(UserPath, FoldersOfAnyNameAreTheFoldersFilesLandIn) {
    using vx::testing::SEP;
    for (const std::string& name : vx::testing::folder_names()) {
        TempDir dir;
        const std::string folder = path_to_utf8(dir.path()) + SEP + name;
        const std::string want = folder + SEP + "logs" + SEP + "a.log";
        ::setenv(vx::testing::HOME_VAR, folder.c_str(), 1);
        ::setenv("VX_FOLDER_TEST", folder.c_str(), 1);
        std::vector<std::string> forms = {folder + "/logs/a.log", "~/logs/a.log", "$VX_FOLDER_TEST/logs/./a.log",
                                          "${VX_FOLDER_TEST}/x/../logs/a.log"};
#ifdef _WIN32
        forms.push_back("%VX_FOLDER_TEST%\\logs\\a.log");
#endif
        for (const std::string& form : forms) {
            const fs::path p = expand_user_path(form);
            EXPECT_EQ(path_to_utf8(p), want) << form;
            EXPECT_EQ(path_to_utf8(path_from_utf8(path_to_utf8(p))), want) << form;
            fs::create_directories(p.parent_path());
            std::FILE* f = open_file(p, "ab");
            ASSERT_NE(f, nullptr) << form;
            std::fputs("x\n", f);
            std::fclose(f);
        }
        std::vector<std::string> made;
        for (const auto& e : fs::directory_iterator(dir.path())) made.push_back(path_to_utf8(e.path().filename()));
        EXPECT_EQ(made, std::vector<std::string>{name});
        EXPECT_EQ(vx::testing::read_text(path_from_utf8(want)).size(), 2 * forms.size()) << name;
    }
    ::unsetenv("VX_FOLDER_TEST");
}

// parse_json_text (the library's parser into the one builder of values) must
// take exactly the texts the library takes and build exactly its value; the
// game database's load hands back each member's text where it is already in
// the file form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vx/json_file_form.hpp"
#include "vx/json_io.hpp"
#include "json_texts.hpp"
#include "vx_testing.hpp"

using namespace vx;
using vx::testing::library_read;
using vx::testing::TempDir;
using vx::testing::write_text;

namespace {

// Same members in the same order, the same kind of value at every place
// (operator== takes 1, 1u and 1.0 for one another).
void expect_same(const json& a, const json& b, const std::string& at = "$") {
    ASSERT_EQ(a.type(), b.type()) << at;
    if (a.is_object()) {
        ASSERT_EQ(a.size(), b.size()) << at;
        auto i = a.begin();
        auto j = b.begin();
        for (; i != a.end(); ++i, ++j) {
            ASSERT_EQ(i.key(), j.key()) << at;
            expect_same(i.value(), j.value(), at + "." + i.key());
        }
    } else if (a.is_array()) {
        ASSERT_EQ(a.size(), b.size()) << at;
        for (std::size_t k = 0; k < a.size(); ++k) expect_same(a[k], b[k], at + "[" + std::to_string(k) + "]");
    } else {
        EXPECT_EQ(a.dump(), b.dump()) << at;
        if (a.is_number_float()) {
            EXPECT_EQ(std::signbit(a.get<double>()), std::signbit(b.get<double>())) << at;
        }
    }
}

std::string file_form_object(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string text = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        text += "    \"" + members[i].first + "\": " + members[i].second;
        text += i + 1 < members.size() ? ",\n" : "\n";
    }
    return text + "}";
}

}  // namespace

TEST(JsonQuickRead, TakesWhatTheLibraryTakesAndBuildsTheSameValue) {
    const std::vector<std::string> texts = {
        "0", "-0", "7", "-7", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "1.5", "-0.0", "1e2", "1E+2", "2.5e-3", "123456789012345678901234567890",
        "0.1000000000000000055511151231257827", "true", "false", "null", "\"\"", " \t\r\n\"x\" \n",
        "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"\\u0000\\u001f\\u007f\\u00e9\\u00E9\\u20ac\\ud83d\\ude00\"",
        "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F\"", "[]", "{}", "[ ]", "{ }", "[1,[2,[3,{}]],\"x\"]",
        "{\"b\": 1, \"a\": {\"z\": [], \"y\": null}}",
        // A key given again keeps its first place and takes the last value, at any depth.
        "{\"a\": 1, \"b\": 2, \"a\": {\"c\": 1, \"c\": [2]}}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const JsonLoad mine = parse_json_text(text);
        const JsonLoad theirs = library_read(text);
        ASSERT_TRUE(theirs.ok) << theirs.error;
        ASSERT_TRUE(mine.ok) << mine.error;
        expect_same(mine.value, theirs.value);
    }
    // Deeper than any file, but within the readers' limit.
    const std::string deep = std::string(999, '[') + std::string(999, ']');
    EXPECT_TRUE(parse_json_text(deep).ok);
}

TEST(JsonQuickRead, RefusesWhatTheLibraryRefusesWithTheLibrarysText) {
    const std::vector<std::string> texts = {
        "", " ", "[1,]", "{\"a\": 1,}", "[1 2]", "{\"a\" 1}", "{\"a\": }", "{1: 2}", "01", "-", "-01", "1.", ".5",
        "+1", "1e", "1e+", "tru", "nul", "True", "1 2", "[", "{", "\"abc", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"",
        "\"\t\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"\xC0\x80\"", "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"", "\"\x80\"", "1e999", "[1]]", "{\"a\": 1}}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const JsonLoad mine = parse_json_text(text);
        const JsonLoad theirs = library_read(text);
        ASSERT_FALSE(theirs.ok);
        EXPECT_FALSE(mine.ok);
        EXPECT_TRUE(mine.value.is_null());
        EXPECT_EQ(mine.error, theirs.error);
    }
}

TEST(JsonQuickRead, AMemberAlreadyInTheFileFormHandsBackItsText) {
    const std::string record = "{\n        \"controls\": {\n            \"P1_A\": \"255,0,0\"\n        },\n"
                               "        \"events\": {},\n        \"list\": [\n            1,\n            -2,\n"
                               "            0.5,\n            1e+20,\n            null\n        ],\n"
                               "        \"title\": \"Caf\\u00e9 \\\"x\\\" \\n\\u0001\\u007f\\ud83d\\ude00\"\n    }";
    // Objects of many keys are told apart from one with a key given twice
    // another way than small ones: one of each kind, with the repeat last.
    const auto many_keys = [](bool again) {
        std::string o = "{";
        for (int k = 0; k < 40; ++k) o += "\n        \"m" + std::to_string(k) + "\": " + std::to_string(k) + ",";
        return o + "\n        \"" + (again ? "m7" : "m40") + "\": 0\n    }";
    };
    const std::string unique_keys = many_keys(false), repeated_key = many_keys(true);
    const struct {
        const char* value;
        bool file_form;
    } cases[] = {
        {record.c_str(), true},
        {"\"plain\"", true},
        {"[]", true},
        {"12", true},
        {"18446744073709551615", true},
        {"-9223372036854775808", true},
        {"18446744073709551616", false},   // beyond 64 bits: a double
        {"-9223372036854775809", false},
        {"-0", false},                                  // written "0"
        {"1.50", false},                                // written "1.5"
        {"1E+20", false},                               // written "1e+20"
        {"\"\\u0041\"", false},                         // written "A"
        {"\"\\u00E9\"", false},                         // written in small letters
        {"\"\\u000a\"", false},                         // written "\n"
        {"\"a\\/b\"", false},                           // written "a/b"
        {"\"caf\xC3\xA9\"", false},                     // written escaped
        {"{\n      \"a\": 1\n    }", false},            // another indent
        {"{\"a\": 1}", false},                          // on one line
        {"{\n        \"a\" : 1\n    }", false},         // a blank before the colon
        {"{\n        \"a\": 1,\n        \"a\": 2\n    }", false},  // a key given twice
        {"[ ]", false},
        {"0", true},
        {"-1", true},
        {"true", true},
        {"false", true},
        {"null", true},
        {"1.0", true},
        {"1e5", false},                                 // written "100000.0"
        {"[\n        [\n            \"a\",\n            [],\n            {}\n        ],\n        true\n    ]", true},
        {"[\n        1,\n        2\n]", false},          // the closing bracket a level out
        {"[\n        1, 2\n    ]", false},              // two elements on one line
        {"{\n        \"\\u00e9\": 1\n    }", true},       // a key escaped as the writer escapes it
        {"{\n        \"\\u00E9\": 1\n    }", false},
        {"{\n        \"a\": 1,\n        \"\\u0061\": 2\n    }", false},  // "a" twice, once escaped
        {unique_keys.c_str(), true},
        {repeated_key.c_str(), false},
        {"{\n        \"a\": {\n            \"a\": {}\n        },\n        \"b\": [\n            {},\n            []\n        ]\n    }",
         true},  // a key again one level down, empty ones inside
        {"{\n        \"skipped\": {\n            \"x\": 1,\n            \"x\": 1\n        }\n    }",
         false},  // a key given twice inside a member no part reads
    };
    std::vector<std::pair<std::string, std::string>> members;
    for (std::size_t i = 0; i < std::size(cases); ++i) members.emplace_back("k" + std::to_string(i), cases[i].value);
    TempDir dir;
    const std::string text = file_form_object(members);
    write_text(dir / "db.json", text);
    const JsonObjectFile file = load_json_object_file(dir / "db.json", 4);
    ASSERT_TRUE(file.load.ok) << file.load.error;
    expect_same(file.load.value, library_read(text).value);
    ASSERT_EQ(file.member_forms.size(), std::size(cases));
    std::size_t i = 0;
    for (auto it = file.load.value.begin(); it != file.load.value.end(); ++it, ++i) {
        SCOPED_TRACE(cases[i].value);
        EXPECT_EQ(!file.member_forms[i].empty(), cases[i].file_form);
        std::string written;
        append_file_form(written, it.value(), 4, 1);
        if (cases[i].file_form) {
            EXPECT_EQ(file.member_forms[i], written);
        }
    }
    // Built only in the parts asked for, each member's text is kept where it
    // was kept whole, and of an object only those parts are built.
    KeptOfMember kept;
    using B = JsonParts::Build;
    kept.parts.members = {{"controls", B::first_key, {}},
                          {"title", B::whole, {}},
                          {"events", B::parts, {{"GAME_START", B::whole, {}}}},
                          {"a", B::parts, {{"a", B::whole, {}}}},
                          {"skipped", B::parts, {}}};
    kept.make = [](json&& parts) { return std::move(parts); };
    const JsonObjectFile partial = load_json_object_file(dir / "db.json", 4, kept);
    ASSERT_TRUE(partial.load.ok) << partial.load.error;
    ASSERT_EQ(partial.member_forms, file.member_forms);
    i = 0;
    for (auto it = file.load.value.begin(); it != file.load.value.end(); ++it, ++i) {
        SCOPED_TRACE(cases[i].value);
        const json& built = partial.load.value.at(it.key());
        if (i == 0) {
            json expected = json::parse(R"({"controls": {"P1_A": null}, "events": {}})");
            expected["title"] = it->at("title");
            EXPECT_EQ(built, expected);
        } else if (std::string_view(cases[i].value).find("\"b\"") != std::string_view::npos) {
            EXPECT_EQ(built, json::parse(R"({"a": {"a": {}}})"));
        } else if (!file.member_forms[i].empty() && it->is_object()) {
            EXPECT_EQ(built, json::object());  // kept, and none of its keys asked for
        } else {
            EXPECT_EQ(built, it.value());  // not kept as text, or not an object: whole
        }
    }
    // A file that does not read gives the library's error and no texts; one
    // that holds no object gives its value and no texts.
    write_text(dir / "bad.json", "{\"a\": [1,]}");
    const JsonObjectFile bad = load_json_object_file(dir / "bad.json", 4);
    EXPECT_FALSE(bad.load.ok);
    EXPECT_EQ(bad.load.error, library_read("{\"a\": [1,]}").error);
    EXPECT_TRUE(bad.member_forms.empty());
    write_text(dir / "list.json", "[1, 2]");
    const JsonObjectFile list = load_json_object_file(dir / "list.json", 4);
    EXPECT_TRUE(list.load.ok);
    EXPECT_TRUE(list.member_forms.empty());
}

// A large object is read in parts on several threads: the parts must join in
// the file's order, a key given in two parts must keep its first place and its
// last value, and a text whose member lines are not where the file form puts
// them must still read right.
TEST(JsonQuickRead, ALargeObjectReadInPartsIsTheLibrarysValue) {
    const std::string filler(2000, 'x');
    const auto records = [&](int n, const std::string& indent) {
        std::string text = "{\n";
        for (int i = 0; i < n; ++i) {
            const std::string key = i == n - 1 ? "rom_7" : "rom_" + std::to_string((i * 7919) % n);
            text += indent + "\"" + key + "\": {\n" + indent + indent + "\"n\": " + std::to_string(i) + ",\n" +
                    indent + indent + "\"text\": \"" + filler + "\"\n" + indent + "}";
            text += i + 1 < n ? ",\n" : "\n";
        }
        return text + "}";
    };
    TempDir dir;
    for (const std::string& indent : {std::string(4, ' '), std::string(2, ' ')}) {
        SCOPED_TRACE(indent.size());
        const std::string text = records(4500, indent);  // about 9 MB, two parts
        write_text(dir / "big.json", text);
        const JsonObjectFile file = load_json_object_file(dir / "big.json", 4);
        ASSERT_TRUE(file.load.ok) << file.load.error;
        expect_same(file.load.value, library_read(text).value);
        EXPECT_EQ(file.load.value.at("rom_7").at("n"), 4499);
        ASSERT_EQ(file.member_forms.size(), file.load.value.size());
        std::size_t forms = 0;
        for (const auto& f : file.member_forms) forms += !f.empty();
        EXPECT_EQ(forms, indent.size() == 4 ? file.load.value.size() : 0u);
    }
}

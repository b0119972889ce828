// The game database is found by the skim and each member's value read by the
// library alone: the skim must find exactly the library's members (keys in
// text order, a key given twice both times, each value's bytes), whole or in
// parts and read in chunks, and the skim with the library on each value must
// refuse exactly what the library refuses of the whole text. The database's
// load built on it must give the library's value and error texts, keeping a
// member's text only where it is the member's file form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "json_texts.hpp"
#include "vx/json_file_form.hpp"
#include "vx/json_io.hpp"
#include "vx/json_parts.hpp"
#include "vx/json_skim.hpp"
#include "vx_testing.hpp"

using namespace vx;
using vx::testing::JsonTexts;
using vx::testing::library_read;
using vx::testing::TempDir;
using vx::testing::write_text;

namespace {

// Same members in the same order, the same kind of value at every place
// (operator== takes 1, 1u and 1.0 for one another).
bool same(const json& a, const json& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !same(i.value(), j.value())) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!same(a[k], b[k])) return false;
        return true;
    }
    if (a.is_number_float() && std::signbit(a.get<double>()) != std::signbit(b.get<double>())) return false;
    return a.dump() == b.dump();
}

// The top-level keys in text order, each time it is given, as the library reads them.
std::vector<std::string> library_keys(const std::string& text) {
    std::vector<std::string> keys;
    [[maybe_unused]] const json read = json::parse(text, [&](int depth, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::key && depth == 1) keys.push_back(parsed.get<std::string>());
        return true;
    }, false);
    return keys;
}

// What `skim` found in `text`, checked against the library: a whole object
// gives its keys and values, anything else is refused by the skim or by the
// library reading one of the values found.
void expect_skim_as_library(const Skim& skim, const std::string& text, const std::string& what) {
    const JsonLoad theirs = library_read(text);
    const auto value_of = [&](const SkimMember& m) { return parse_json_text(text.substr(m.from, m.to - m.from)); };
    if (!theirs.ok || !theirs.value.is_object()) {
        bool refused = skim.stop != Skim::Stop::closed;
        for (const SkimMember& m : skim.members)
            refused = refused || text[m.from] == '\xEF' || !value_of(m).ok;
        EXPECT_TRUE(refused) << what;
        return;
    }
    ASSERT_EQ(skim.stop, Skim::Stop::closed) << what;
    std::vector<std::string> keys;
    for (const SkimMember& m : skim.members) keys.push_back(m.key);
    ASSERT_EQ(keys, library_keys(text)) << what;
    for (std::size_t i = 0; i < skim.members.size(); ++i) {
        const SkimMember& m = skim.members[i];
        const JsonLoad value = value_of(m);
        ASSERT_TRUE(value.ok) << what << " " << m.key;
        const bool last = std::none_of(skim.members.begin() + static_cast<std::ptrdiff_t>(i) + 1, skim.members.end(),
                                       [&](const SkimMember& later) { return later.key == m.key; });
        if (last) {
            EXPECT_TRUE(same(value.value, theirs.value.at(m.key))) << what << " " << m.key;
        }
    }
}

// Every way of skimming: whole, in parts, and read through windows in small
// chunks with every member wanted (which hands out the bytes themselves).
void expect_skims_as_library(const std::string& text, unsigned most_parts = 4) {
    const Skim whole = skim_object(TextWindows(text), {}, 1);
    expect_skim_as_library(whole, text, text.size() < 400 ? text : text.substr(0, 200) + "...");
    for (unsigned parts = 2; parts <= most_parts; ++parts) {
        const Skim split = skim_object(TextWindows(text), {}, parts);
        ASSERT_EQ(split.stop, whole.stop) << parts;
        ASSERT_EQ(split.members.size(), whole.members.size()) << parts;
        for (std::size_t i = 0; i < split.members.size(); ++i) {
            ASSERT_EQ(split.members[i].key, whole.members[i].key) << parts;
            ASSERT_EQ(split.members[i].from, whole.members[i].from) << parts;
            ASSERT_EQ(split.members[i].to, whole.members[i].to) << parts;
        }
    }
    const TextWindows windows([&](char* dst, std::size_t max, std::size_t offset) {
        return TextWindows(text).read(dst, max, offset);
    }, text.size());
    const Skim chunked = skim_object(windows, [](const std::string&) { return true; }, 2, 7);
    ASSERT_EQ(chunked.stop, whole.stop);
    ASSERT_EQ(chunked.members.size(), whole.members.size());
    for (const SkimMember& m : chunked.members) ASSERT_EQ(m.text, text.substr(m.from, m.to - m.from)) << m.key;
}

void expect_as_library(const JsonLoad& mine, const JsonLoad& theirs, const std::string& text) {
    ASSERT_EQ(mine.ok, theirs.ok) << text << "\n" << mine.error << "\n" << theirs.error;
    EXPECT_EQ(mine.error, theirs.error) << text;
    EXPECT_TRUE(same(mine.value, theirs.value)) << text;
}

using Build = JsonParts::Build;
const std::vector<JsonParts::Member> ASKED = {
    {"k0", Build::whole, {}},
    {"k1", Build::parts, {{"k0", Build::whole, {}}, {"k2", Build::first_key, {}}}},
    {"k2", Build::first_key, {}},
    {"k3", Build::parts, {{"k3", Build::parts, {{"k1", Build::whole, {}}}}}},
    {"title", Build::whole, {}},
    {"controls", Build::first_key, {}},
};

// What a reader that asks for `asked` gets of `value`: of an object only the
// members named, as they ask; anything else whole.
json asked_parts(const json& value, Build build, const std::vector<JsonParts::Member>& asked) {
    if (!value.is_object() || build == Build::whole) return value;
    json out = json::object();
    if (build == Build::first_key) {
        if (!value.empty()) out[value.begin().key()] = nullptr;
        return out;
    }
    for (auto it = value.begin(); it != value.end(); ++it)
        for (const JsonParts::Member& m : asked)
            if (m.key == it.key()) out[it.key()] = asked_parts(it.value(), m.build, m.members);
    return out;
}

// The database's reading of `text` against the library's, with each kept
// member text being the member's file form; a reading that builds only some
// parts of each kept member keeps the same texts and builds those parts.
void expect_database_as_library(const std::string& text, const fs::path& file) {
    write_text(file, text);
    KeptOfMember kept{{ASKED}, [](json&& parts) { return std::move(parts); }};
    const JsonObjectFile partial = load_json_object_file(file, 4, kept);
    const JsonObjectFile got = load_json_object_file(file, 4);
    ASSERT_EQ(partial.load.ok, got.load.ok);
    EXPECT_EQ(partial.load.error, got.load.error);
    ASSERT_EQ(partial.member_forms, got.member_forms);
    if (got.load.ok && got.load.value.is_object()) {
        std::size_t i = 0;
        for (auto it = got.load.value.begin(); it != got.load.value.end(); ++it, ++i) {
            const json& built = partial.load.value.at(it.key());
            const json expected = got.member_forms[i].empty() ? it.value() : asked_parts(it.value(), Build::parts, ASKED);
            ASSERT_TRUE(same(built, expected)) << it.key() << ": " << built.dump() << " against " << expected.dump();
        }
    }
    const JsonLoad theirs = library_read(text);
    expect_as_library(got.load, theirs, text.size() < 2000 ? text : text.substr(0, 200) + "...");
    if (!got.load.ok || !got.load.value.is_object()) {
        EXPECT_TRUE(got.member_forms.empty());
        return;
    }
    ASSERT_EQ(got.member_forms.size(), got.load.value.size());
    std::size_t i = 0;
    std::string written;
    for (auto it = got.load.value.begin(); it != got.load.value.end(); ++it, ++i) {
        if (got.member_forms[i].empty()) continue;
        written.clear();
        append_file_form(written, it.value(), 4, 1);
        ASSERT_EQ(got.member_forms[i], written) << it.key();
    }
}

}  // namespace

TEST(JsonDifferential, RandomAndEditedTextsReadAsTheLibraryReadsThem) {
    JsonTexts texts(65);
    TempDir dir;
    for (int round = 0; round < 2000; ++round) {
        const json v = round % 4 == 0 ? json(texts.value(4)) : [&] {
            json o = json::object();
            for (unsigned n = texts.pick(6); n > 0; --n) o["k" + std::to_string(texts.pick(5))] = texts.value(3);
            return o;
        }();
        std::string text = texts.layout(v);
        for (unsigned edits = round % 3; edits > 0; --edits) text = texts.mutate(text);
        if (texts.pick(8) == 0) text = "\xEF\xBB\xBF" + text;
        SCOPED_TRACE(text);
        expect_as_library(parse_json_text(text), library_read(text), text);
        expect_skims_as_library(text);
        expect_database_as_library(text, dir / "db.json");
        if (HasFatalFailure()) return;
    }
}

TEST(JsonDifferential, ByteOrderMarksAndNestingAtTheLimit) {
    TempDir dir;
    const std::string deep_array = std::string(999, '[') + std::string(999, ']');
    const std::string deep_object = "{\"a\": " + std::string(998, '[') + std::string(998, ']') + "}";
    // One mark is taken; a second one, a broken one, or one after blanks is
    // refused with the library's text, and the positions count the mark.
    for (const std::string& text :
         {std::string("\xEF\xBB\xBF{}"), std::string("\xEF\xBB\xBF\xEF\xBB\xBF{}"), std::string("\xEF\xBB{}"),
          std::string(" \xEF\xBB\xBF{}"), std::string("\xEF\xBB\xBF{\"a\": tru}"), std::string("\xEF\xBB\xBF[1,]"),
          deep_array, deep_object}) {
        SCOPED_TRACE(text.substr(0, 40));
        expect_as_library(parse_json_text(text), library_read(text), text.substr(0, 40));
        expect_database_as_library(text, dir / "db.json");
    }
    const JsonLoad twice = parse_json_text("\xEF\xBB\xBF\xEF\xBB\xBF{}");
    EXPECT_FALSE(twice.ok);
    EXPECT_NE(twice.error.find("at line 1, column 4"), std::string::npos) << twice.error;
    // One level deeper than any reader takes: both refuse with one text.
    const std::string too_deep = "{\"a\": " + std::string(1000, '[') + std::string(1000, ']') + "}";
    write_text(dir / "deep.json", too_deep);
    const JsonLoad refused = parse_json_text(too_deep);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "JSON nested deeper than 1000 levels");
    EXPECT_EQ(load_json_object_file(dir / "deep.json", 4).load.error, refused.error);
}

// Large enough to be read in parts, with traps for the split: members laid
// out by hand with keys at the split indentation, keys given again in later
// parts, CRLF line ends, and edits near the places where parts begin.
TEST(JsonDifferential, LargeDatabasesReadInPartsAsTheLibraryReadsThem) {
    JsonTexts texts(6);
    TempDir dir;
    for (const bool crlf : {false, true}) {
        const std::string text = texts.database(2 * PART_BYTES + 1000, crlf);
        ASSERT_GE(part_count(text.size()), 2u);
        expect_skims_as_library(text, 3);
        expect_database_as_library(text, dir / "db.json");
        for (int edit = 0; edit < 3; ++edit) {
            // Near the middle, where the second part is looked for.
            const std::size_t at = text.size() / 2 + texts.pick(8000);
            std::string edited = text.substr(0, at) + texts.mutate(text.substr(at, 200)) + text.substr(at + 200);
            expect_database_as_library(edited, dir / "db.json");
        }
    }
}

// A part begins at a line that looks like a member's start: a line break, the
// first key's indentation and a quote. Inside a value laid out by hand such a
// line may stand in a list or a nested object, next to strings that hold
// braces, quotes and escapes; wherever the parts begin, the skim finds the
// members one reading from the start finds, and the load keeps the library's value.
TEST(JsonDifferential, PartsThatBeginInsideAValueAreReadAgainFromTheStart) {
    const std::vector<std::string> texts = {
        "{\n    \"a\": [\n    \"}\", \"{\\\"\",\n    \"\\\\\"\n    ],\n    \"b\": {\"c\": \"]\"}\n}",
        "{\n    \"a\": {\n    \"x\": \"}\\\",\\n    \\\"\",\n    \"y\": 2\n    },\n    \"b\": 3,\n    \"a\": 4\n}",
        "{\n    \"k\\\"{\": \"\\\\\",\n    \"\\u0041\": [\"\\\"\", \"}\", {}],\n    \"k\\\"{\": \"again\"\n}",
        "{\r\n    \"a\": \"[\",\r\n    \"b\": [\r\n    \"c\": 1\r\n    ],\r\n    \"d\": null\r\n}",
        // A byte-order mark where a value begins is no JSON.
        "{\n    \"a\": \xEF\xBB\xBF" "1,\n    \"b\": 2\n}",
    };
    TempDir dir;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        expect_skims_as_library(text, 8);
        expect_database_as_library(text, dir / "db.json");
    }
}

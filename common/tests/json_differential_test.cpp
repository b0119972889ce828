// Every JSON text is read by the library, but for the game database, which
// the reader of our own reads (in parts on threads when it is large): both
// must take exactly what the library takes, build exactly its value and give
// exactly its error texts, and a member's text is kept only where it is the
// member's file form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json_texts.hpp"
#include "vx/json_file_form.hpp"
#include "vx/json_io.hpp"
#include "vx/json_parts.hpp"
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

void expect_as_library(const JsonLoad& mine, const JsonLoad& theirs, const std::string& text) {
    ASSERT_EQ(mine.ok, theirs.ok) << text << "\n" << mine.error << "\n" << theirs.error;
    EXPECT_EQ(mine.error, theirs.error) << text;
    EXPECT_TRUE(same(mine.value, theirs.value)) << text;
}

// The database's reading of `text` against the library's, with each kept
// member text being the member's file form.
void expect_database_as_library(const std::string& text, const fs::path& file) {
    write_text(file, text);
    const JsonObjectFile got = load_json_object_file(file, 4);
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
        expect_database_as_library(text, dir / "db.json");
        for (int edit = 0; edit < 3; ++edit) {
            // Near the middle, where the second part is looked for.
            const std::size_t at = text.size() / 2 + texts.pick(8000);
            std::string edited = text.substr(0, at) + texts.mutate(text.substr(at, 200)) + text.substr(at + 200);
            expect_database_as_library(edited, dir / "db.json");
        }
    }
}

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#ifdef __linux__
#include <fcntl.h>
#endif

#include "../../common/src/nested_skip.hpp"
#include "cuevane/game_records.hpp"
#include "cuevane/resolve.hpp"
#include "json_texts.hpp"
#include "vx/json_parts.hpp"
#include "recording_listener.hpp"
#include "vx_testing.hpp"

using namespace vx;
using namespace vx::cuevane;

namespace {

// Strings that test the scanner's string rules: quotes, brackets and runs
// of backslashes at every offset of a 64-byte block.
std::string tricky_text(std::mt19937& rng) {
    static const char* pieces[] = {"\"", "\\", "{", "}", "[", "]", "a", " ", ",", ":", "\xc3\xa9", "\n", "\\\\\\"};
    std::string s;
    const int n = static_cast<int>(rng() % 90);
    for (int i = 0; i < n; ++i) s += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    return s;
}

json random_value(std::mt19937& rng, int depth) {
    switch (rng() % (depth > 3 ? 3 : 6)) {
    case 0: return tricky_text(rng);
    case 1: return static_cast<int>(rng() % 1000) - 500;
    case 2: return rng() % 2 ? json(nullptr) : json(true);
    case 3: {
        json a = json::array();
        for (int i = static_cast<int>(rng() % 5); i > 0; --i) a.push_back(random_value(rng, depth + 1));
        return a;
    }
    default: {
        json o = json::object();
        for (int i = static_cast<int>(rng() % 6); i > 0; --i) o[tricky_text(rng)] = random_value(rng, depth + 1);
        return o;
    }
    }
}

using Kernel = bool (*)(const char*, std::size_t, std::size_t&, vx::detail::NestedScan&);

// A kernel over a whole text: the blanks after it complete the last block.
bool skip_with(Kernel kernel, std::string text, size_t& pos) {
    text.append(64, ' ');
    vx::detail::NestedScan st;
    size_t p = pos;
    if (!kernel(text.data(), text.size(), p, st)) return false;
    pos = p;
    return true;
}

}  // namespace

TEST(GameRecordScan, AgreesWithAFullParse) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        json db = json::object();
        std::vector<std::string> keys;
        for (int i = static_cast<int>(rng() % 12); i >= 0; --i) {
            const std::string key = (rng() % 4 == 0) ? tricky_text(rng) : "rom" + std::to_string(i);
            db[key] = random_value(rng, 0);
            keys.push_back(key);
        }
        keys.push_back("absent");
        const int indent = static_cast<int>(rng() % 3) * 2 - 1;  // -1 (one line), 1 or 3
        const std::string text = db.dump(indent, ' ', rng() % 2 == 0);
        // Small pieces put every byte at a piece boundary some time.
        const size_t chunk = round % 3 == 0 ? 0 : static_cast<size_t>(1 + rng() % 100);
        const GameRecords got = scan_game_records(text, keys, chunk);
        ASSERT_TRUE(got.readable) << text;
        for (const std::string& k : keys) {
            const auto it = db.find(k);
            const json* found = got.get(k);
            if (it == db.end()) {
                EXPECT_EQ(found, nullptr) << k;
                continue;
            }
            ASSERT_NE(found, nullptr) << k << "\n" << text;
            EXPECT_EQ(*found, *it) << k;
        }
    }
}

TEST(GameRecordScan, KernelsFindTheSameEnd) {
    std::mt19937 rng(11);
    for (int round = 0; round < 500; ++round) {
        json v = json::object();
        for (int i = 0; i < 4; ++i) v[tricky_text(rng)] = random_value(rng, 1);
        const std::string inner = v.dump(static_cast<int>(rng() % 3) - 1);
        // Shift the value across block boundaries and follow it with more text.
        const std::string text = std::string(rng() % 70, ' ') + inner + ", \"next\": [1]}";
        const size_t start = text.find_first_not_of(' ');
        size_t pos = start;
        ASSERT_TRUE(skip_with(vx::detail::scan_blocks_generic, text, pos)) << text;
        EXPECT_EQ(pos, start + inner.size()) << text;
#if VX_HAVE_AVX2_SKIP
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
            size_t fast = start;
            ASSERT_TRUE(skip_with(vx::detail::scan_blocks_avx2, text, fast));
            EXPECT_EQ(fast, pos) << text;
        }
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
            size_t fast = start;
            ASSERT_TRUE(skip_with(vx::detail::scan_blocks_avx512, text, fast));
            EXPECT_EQ(fast, pos) << text;
        }
#endif
        // Cut short, the value has no end.
        size_t cut = start;
        EXPECT_FALSE(skip_with(vx::detail::scan_blocks_generic, text.substr(0, start + inner.size() - 1), cut));
    }
}

TEST(GameRecordScan, TopLevelRulesAndBrokenFiles) {
    const std::vector<std::string> want = {"want", "default"};
    const struct {
        const char* text;
        bool readable;
        const char* want_value;  // nullptr: not found
    } cases[] = {
        {R"({"want": {"a": [1, {"b": "}"}]}})", true, R"({"a": [1, {"b": "}"}]})"},
        {"\xEF\xBB\xBF{\"want\": 1}", true, "1"},
        {R"({"w\u0061nt": "escaped key"})", true, R"("escaped key")"},
        {R"({"want": 1, "x": [], "want": 2})", true, "2"},
        {R"({"n": -1.5e3, "t": true, "z": null, "s": "a\"b", "want": "str"})", true, R"("str")"},
        {"{}", true, nullptr},
        {R"({"other": {"x": tru}, "want": 1})", true, "1"},  // records nobody asked for are only skipped
        {"", false, nullptr},
        {"  \n ", false, nullptr},
        {"[]", false, nullptr},
        {R"("want")", false, nullptr},
        {R"({"want": 1)", false, nullptr},
        {R"({"want": 1,})", false, nullptr},
        {R"({"want": 1} x)", false, nullptr},
        {R"({want: 1})", false, nullptr},
        {R"({"want" 1})", false, nullptr},
        {R"({"want": "open})", false, nullptr},
        {R"({"want": {"x": tru}})", false, nullptr},
        {R"({"want": {"a": [1, 2})", false, nullptr},
        {"{\"wa\x01nt\": 1}", false, nullptr},
        {R"({"other": {"x": "\"}"}, "want": 3 })", true, "3"},
    };
    for (const auto& c : cases) {
        const GameRecords r = scan_game_records(c.text, want, 3);
        EXPECT_EQ(r.readable, c.readable) << c.text;
        const json* v = r.get("want");
        if (!c.want_value) {
            EXPECT_EQ(v, nullptr) << c.text;
        } else {
            ASSERT_NE(v, nullptr) << c.text;
            EXPECT_EQ(*v, json::parse(c.want_value)) << c.text;
        }
    }
    EXPECT_FALSE(read_game_records("/nonexistent/db.json", want).readable);
}

namespace {

void expect_same_records(const GameRecords& got, const GameRecords& want, const std::string& text) {
    EXPECT_EQ(got.readable, want.readable) << text;
    EXPECT_EQ(got.found, want.found) << text;
}

}  // namespace

// Read in parts, each from a line that looks like a key of the outermost
// object, a text gives what one reading from its start gives: also where such
// a line lies deeper, a key repeats in a later part, or the text is broken.
TEST(GameRecordParts, AgreeWithOneReadingFromTheStart) {
    const std::vector<std::string> fixed = {
        "{\n    \"a\": {\n    \"want\": 1\n    },\n    \"want\": 2\n}",
        "{\n    \"want\": {\n    \"b\": [\n    \"c\"]\n    },\n    \"d\": 0\n}",
        "{\n    \"want\": \"x\n    \\\"\", \"e\": 1\n}",  // a raw line break in a string
        "{\n    \"want\": 1,\n    \"want\": 2,\n    \"z\": 3,\n    \"want\": 4\n}",
        "{\n    \"want\": 1,\n    \"z\": 3\n}\n    \"y\": 1",
        "{\n    \"want\": 1,\n    \"z\": {\n}",
        "{\n\t\"want\": [1],\n\t\"z\": {\"q\": \"}\"},\n\t\"want\": [2]\n}",
    };
    std::vector<std::string> texts = fixed;
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        json db = json::object();
        for (int i = static_cast<int>(rng() % 10); i >= 0; --i) db["rom" + std::to_string(i)] = random_value(rng, 1);
        std::string text = db.dump(static_cast<int>(rng() % 2) * 2 + 2);
        if (rng() % 3 == 0 && text.size() > 2) {
            // The first key again, later on.
            text.insert(text.size() - 2, ",\n" + std::string(text.find('"') - 2, ' ') + "\"rom0\": 7");
        }
        if (rng() % 3 == 0) {
            static const char marks[] = {'"', '\n', '{', '}', ',', ' ', '\\'};
            const size_t at = rng() % text.size();
            if (rng() % 2) text.erase(at, 1);
            else text.insert(at, 1, marks[rng() % sizeof marks]);
        }
        texts.push_back(text);
    }
    // Every reading in parts starts a thread per part, which is slow under
    // wine: the fixed texts go through every part count in both chunk sizes,
    // each random text through one part count and chunk size drawn for it.
    const std::vector<std::string> keys = {"want", "rom0", "rom3", "rom7", "absent"};
    for (size_t t = 0; t < texts.size(); ++t) {
        const std::string& text = texts[t];
        const GameRecords once = scan_game_records(text, keys, 5);
        const bool random_text = t >= fixed.size();
        const unsigned drawn = 2 + static_cast<unsigned>(rng() % 5);
        const bool small_chunks = rng() % 2 == 0;
        for (unsigned parts = 2; parts <= 6; ++parts) {
            if (random_text && parts != drawn) continue;
            if (!random_text || !small_chunks)
                expect_same_records(cuevane::detail::scan_game_records_in_parts(text, keys, parts), once, text);
            if (!random_text || small_chunks)
                expect_same_records(cuevane::detail::scan_game_records_in_parts(text, keys, parts, 3), once, text);
        }
    }
    // The fixed texts, as one reading gives them.
    const GameRecords nested = cuevane::detail::scan_game_records_in_parts(fixed[0], {"want"}, 4);
    ASSERT_TRUE(nested.readable);
    EXPECT_EQ(*nested.get("want"), json(2));
    const GameRecords repeated = cuevane::detail::scan_game_records_in_parts(fixed[3], {"want"}, 4);
    ASSERT_TRUE(repeated.readable);
    EXPECT_EQ(*repeated.get("want"), json(4));
    EXPECT_FALSE(cuevane::detail::scan_game_records_in_parts(fixed[4], {"want"}, 4).readable);
    EXPECT_FALSE(cuevane::detail::scan_game_records_in_parts(fixed[5], {"want"}, 4).readable);
}

// The texts of the JSON readers' differential test, small ones and large
// databases with traps for the split (keys at the split indentation inside
// members, keys given again in later parts, CRLF ends), edited near where the
// parts begin: read in parts, each gives what one reading from its start gives.
TEST(GameRecordParts, TheDifferentialTextsAgreeWithOneReadingFromTheStart) {
    vx::testing::JsonTexts texts(9);
    const std::vector<std::string> keys = {"want", "k1", "game0", "game10", "game5000", "absent"};
    for (int round = 0; round < 300; ++round) {
        json db = json::object();
        for (unsigned n = texts.pick(8); n > 0; --n) db["k" + std::to_string(texts.pick(4))] = texts.value(3);
        std::string text = texts.layout(db);
        if (round % 2) text = texts.mutate(text);
        const GameRecords once = scan_game_records(text, keys, 7);
        for (unsigned parts = 2; parts <= 4; ++parts)
            expect_same_records(cuevane::detail::scan_game_records_in_parts(text, keys, parts), once, text);
    }
    for (const bool crlf : {false, true}) {
        const std::string text = texts.database(2 * vx::PART_BYTES + 1000, crlf);
        for (int edit = 0; edit < 4; ++edit) {
            const std::size_t at = text.size() / 2 + texts.pick(8000);
            const std::string edited =
                edit == 0 ? text : text.substr(0, at) + texts.mutate(text.substr(at, 200)) + text.substr(at + 200);
            const GameRecords once = scan_game_records(edited, keys);
            if (edit == 0) {
                EXPECT_TRUE(once.readable);
            }
            expect_same_records(cuevane::detail::scan_game_records_in_parts(edited, keys, vx::MAX_PARTS), once, "database");
            expect_same_records(cuevane::detail::scan_game_records_in_parts(edited, keys, 2, 4096), once, "database in chunks");
        }
    }
}

// A database large enough to be read in parts, and read in chunks while
// another program holds it open for writing.
TEST(GameRecordParts, LargeFileGivesTheRecordsOfOneReading) {
    std::string text = "\xEF\xBB\xBF{\n";
    for (int i = 0; i < 75000; ++i) {
        text += "    \"game" + std::to_string(i) + "\": {\n        \"profile\": {\"title\": \"Game " +
                std::to_string(i) + " \\\"}{\\\"\", \"events\": [1, 2, {\"x\": \"]\"}]},\n" +
                "        \"controls\": {}\n    },\n";
    }
    text += "    \"game7\": \"again\"\n}\n";
    ASSERT_GT(text.size(), 9u << 20);
    const std::vector<std::string> keys = {"game0", "game7", "game40000", "game74999", "absent"};
    const GameRecords once = scan_game_records(text, keys);
    ASSERT_TRUE(once.readable);
    ASSERT_EQ(once.found.size(), 4u);
    EXPECT_EQ(*once.get("game7"), json("again"));

    vx::testing::TempDir dir;
    const fs::path db = dir / "VX_GameData_V3.json";
    vx::testing::write_text(db, text);
    expect_same_records(read_game_records(db, keys), once, "read with pread");
    {
        std::ofstream writer(db, std::ios::app);
        ASSERT_TRUE(writer.is_open());
        expect_same_records(read_game_records(db, keys), once, "read while open for writing");
    }
    // Cut short for good, the file breaks once the pauses between its
    // readings reach their bound.
    vx::testing::write_text(db, text.substr(0, text.size() / 2));
    std::chrono::milliseconds paused{0};
    EXPECT_FALSE(read_game_records(db, keys, [&](std::chrono::milliseconds d) { paused += d; }).readable);
    EXPECT_EQ(paused, REREAD_BOUND);
}

// A file that is empty or ends inside its object is read again after a
// pause (a program may be rewriting it in place, and start again at once),
// until one reading is whole; a broken one is not.
TEST(GameRecordFile, AFileCaughtMidRewriteIsReadAgainUntilItIsWhole) {
    const std::string whole = R"({"default": {}, "want": {"controls": {"P1_A": "1,2,3"}}})";
    const struct {
        std::string first;
        int cut_readings;  // readings that meet the file cut short
    } cases[] = {{"", 1}, {"  \n", 1}, {whole.substr(0, 20), 1}, {whole.substr(0, 20), 4},
                 {"{\"default\": {}} x", 0}, {whole, 0}};
    vx::testing::TempDir dir;
    const fs::path db = dir / "db.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " x" + std::to_string(c.cut_readings));
        vx::testing::write_text(db, c.first);
        int pauses = 0;
        const GameRecords r = read_game_records(db, {"want"}, [&](std::chrono::milliseconds d) {
            EXPECT_EQ(d, pauses == 0 ? REREAD_PAUSE : REREAD_PAUSE * (1 << pauses));
            // The writer is done after the last cut reading.
            if (++pauses == c.cut_readings) vx::testing::write_text(db, whole);
        });
        EXPECT_EQ(pauses, c.cut_readings);
        EXPECT_EQ(r.readable, c.cut_readings > 0 || c.first == whole);
        if (r.readable && c.first != "{\"default\": {}} x") EXPECT_NE(r.get("want"), nullptr);
    }
}


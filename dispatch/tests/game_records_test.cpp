#include <gtest/gtest.h>

#include <random>

#include "../src/nested_skip.hpp"
#include "cuevane/game_records.hpp"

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

using Kernel = bool (*)(const char*, std::size_t, std::size_t&, detail::NestedScan&);

// A kernel over a whole text: the blanks after it complete the last block.
bool skip_with(Kernel kernel, std::string text, size_t& pos) {
    text.append(64, ' ');
    detail::NestedScan st;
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
        ASSERT_TRUE(skip_with(detail::scan_blocks_generic, text, pos)) << text;
        EXPECT_EQ(pos, start + inner.size()) << text;
#if VX_HAVE_AVX2_SKIP
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
            size_t fast = start;
            ASSERT_TRUE(skip_with(detail::scan_blocks_avx2, text, fast));
            EXPECT_EQ(fast, pos) << text;
        }
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
            size_t fast = start;
            ASSERT_TRUE(skip_with(detail::scan_blocks_avx512, text, fast));
            EXPECT_EQ(fast, pos) << text;
        }
#endif
        // Cut short, the value has no end.
        size_t cut = start;
        EXPECT_FALSE(skip_with(detail::scan_blocks_generic, text.substr(0, start + inner.size() - 1), cut));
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

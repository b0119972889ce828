#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vx/json_io.hpp"
#include "vx_testing.hpp"

using namespace vx;
using vx::testing::read_text;
using vx::testing::TempDir;
using vx::testing::write_text;

TEST(JsonFile, ExactBytesWithNonAsciiKeyOrderAndNoTrailingNewline) {
    TempDir dir;
    json v = json::object();
    v["zeta"] = "Caf\xC3\xA9 \xF0\x9F\x8E\xAE";  // é and a game controller (outside the BMP)
    v["alpha"] = json::array({1, 2.5, true, nullptr});
    v["empty"] = json::object();
    const auto path = dir / "sub" / "x.json";
    _safe_write_json(path, v);
    EXPECT_EQ(read_text(path),
              "{\n  \"zeta\": \"Caf\\u00e9 \\ud83c\\udfae\",\n  \"alpha\": [\n    1,\n    2.5,\n    true,\n    null\n  ],\n"
              "  \"empty\": {}\n}");
    write_json_file(path, json{{"a", 1}}, 4);
    EXPECT_EQ(read_text(path), "{\n    \"a\": 1\n}");
    // No temporary file is left beside the target, only its writer lock
    // under a hidden name (the folder lies outside any data folder).
    std::set<std::string> files;
    for (auto& e : fs::directory_iterator(dir / "sub")) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"x.json", ".x.json.lock"}));
}

// A database save hands the writer one piece per record text and key head:
// thousands of them, empty ones, and one longer than any buffer, all of
// which must land whole and in order.
TEST(JsonFile, ThousandsOfPiecesLandWholeAndInOrder) {
    TempDir dir;
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) texts.push_back(i % 7 == 0 ? std::string() : std::to_string(i) + std::string(i % 13, 'x'));
    texts[2500] = std::string(3u << 20, 'L');
    const std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::string whole;
    for (const std::string& t : texts) whole += t;
    const auto path = dir / "pieces.json";
    write_file_atomic(path, pieces);
    EXPECT_EQ(read_text(path), whole);
    write_file_atomic(path, std::vector<std::string_view>{"", ""});
    EXPECT_EQ(read_text(path), "");
}

TEST(JsonFile, WireAndTightForms) {
    json v = json::object();
    v["command"] = "STATE_UPDATE";
    v["data"] = json{{"P1_A", "255,0,0"}, {"N\xC3\xA9", json::array({1, 2})}};
    EXPECT_EQ(dump_wire(v), "{\"command\": \"STATE_UPDATE\", \"data\": {\"P1_A\": \"255,0,0\", \"N\\u00e9\": [1, 2]}}");
    EXPECT_EQ(dump_tight(json{{"pixels", json::array({json::array({1, 2, 3}), json::array({0, 0, 0})})}}),
              "{\"pixels\":[[1,2,3],[0,0,0]]}");
}

TEST(JsonFile, BadInputGivesErrorTextNotACrash) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"malformed", "{\"a\": "},
        {"binary", std::string("\x00\xff\xfe\x01", 4)},
        {"bad_utf8", "{\"a\": \"\xff\"}"},
        // A NUL byte is no end of text: what follows it must not be ignored.
        {"nul_then_junk", std::string("{\"command\": \"PING\"}\0junk", 24)},
        {"nul_at_end", std::string("{\"a\": 1}\0", 9)},
        {"nul_in_string", std::string("{\"a\": \"x\0y\"}", 12)},
    };
    for (const auto& c : cases) {
        write_text(dir / c.name, c.bytes);
        const JsonLoad r = _safe_load_json(dir / c.name);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.value.is_null()) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
    const JsonLoad missing = _safe_load_json(dir / "nope.json");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
    const JsonLoad folder = _safe_load_json(dir.path());
    EXPECT_FALSE(folder.ok);
    // Nesting far beyond any real file is refused rather than crashing a copy.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(parse_json_text(deep).ok);
    const std::string fine = std::string(200, '[') + std::string(200, ']');
    const JsonLoad ok = parse_json_text(fine);
    EXPECT_TRUE(ok.ok) << ok.error;
    json copy = ok.value;
    EXPECT_EQ(copy, ok.value);
    // A byte-order mark is tolerated.
    write_text(dir / "bom.json", "\xEF\xBB\xBF{\"a\": 1}");
    EXPECT_TRUE(_safe_load_json(dir / "bom.json").ok);
}

TEST(JsonFile, MergeWriteKeepsOtherKeysAndBacksUpAnUnreadableFile) {
    TempDir dir;
    const auto path = dir / "vx_settings.json";
    write_text(path, "{\"keep\": \"me\", \"n\": 1}");
    merge_write_json_object(path, json{{"n", 2}, {"added", true}}, 2);
    EXPECT_EQ(read_text(path), "{\n  \"keep\": \"me\",\n  \"n\": 2,\n  \"added\": true\n}");

    write_text(path, "{ not json");
    merge_write_json_object(path, json{{"n", 3}}, 2);
    EXPECT_EQ(read_text(path), "{\n  \"n\": 3\n}");
    int backups = 0;
    for (auto& e : fs::directory_iterator(dir.path())) {
        const auto name = e.path().filename().string();
        if (name.rfind("vx_settings.json.bak-", 0) == 0) {
            ++backups;
            EXPECT_EQ(read_text(e.path()), "{ not json");
            EXPECT_EQ(name.size(), std::string("vx_settings.json.bak-").size() + 15);  // %Y%m%d-%H%M%S
        }
    }
    EXPECT_EQ(backups, 1);
}

TEST(JsonFile, AFileKnownAsJsonIsBackedUpOnceSomethingElseReplacesIt) {
    TempDir dir;
    const auto path = dir / "VX_GameData_V3.json";
    const auto backups = [&] {
        int n = 0;
        for (auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("VX_GameData_V3.json.bak-", 0) == 0) ++n;
        return n;
    };
    // Written and read by this process: no backup before the next write.
    write_json_file(path, json{{"sf2", {{"title", "x"}}}}, 4);
    EXPECT_FALSE(backup_if_unparseable(path));
    ASSERT_TRUE(_safe_load_json(path).ok);
    EXPECT_FALSE(backup_if_unparseable(path));
    EXPECT_EQ(backups(), 0);

    // Another program puts text of the same size there: it is checked again.
    const auto size = fs::file_size(path);
    const auto before = fs::last_write_time(path);
    write_text(path, std::string(size, '{'));
    fs::last_write_time(path, before + std::chrono::seconds(2));
    ASSERT_EQ(fs::file_size(path), size);
    EXPECT_TRUE(backup_if_unparseable(path));
    EXPECT_EQ(backups(), 1);
}

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"

using namespace vx;

namespace {

// Keys in an order that is neither sorted nor the order of their numbers.
std::string scrambled_key(int i, int n) { return "rom_" + std::to_string((static_cast<long long>(i) * 7919) % n); }

std::vector<std::pair<std::string, json>> members_of(const json& obj) {
    std::vector<std::pair<std::string, json>> out;
    for (auto it = obj.begin(); it != obj.end(); ++it) out.emplace_back(it.key(), it.value());
    return out;
}

// A key that counts how often it is compared, so that a test bounds the work
// of a look-up instead of timing it.
struct CountedKey {
    std::string text;
    static inline std::size_t compares = 0;
    operator std::string_view() const { return text; }
    friend bool operator==(const CountedKey& a, const CountedKey& b) {
        ++compares;
        return a.text == b.text;
    }
};

}  // namespace

// Every record and colour map is an object: a small one carries no more than a
// plain member list and one pointer.
static_assert(sizeof(json::object_t) <= sizeof(std::vector<std::pair<const std::string, json>>) + sizeof(void*));

TEST(JsonObjectMap, HundredThousandKeyObjectReadsBackInOrderByteForByte) {
    constexpr int N = 100000;
    std::string text = "{\n";
    for (int i = 0; i < N; ++i) {
        text += "    \"" + scrambled_key(i, N) + "\": ";
        switch (i % 3) {
            case 0: text += std::to_string(i); break;
            case 1: text += "\"Caf\\u00e9 " + std::to_string(i) + "\""; break;
            default: text += "{\n        \"events\": {},\n        \"title\": \"t\"\n    }"; break;
        }
        text += i + 1 < N ? ",\n" : "\n";
    }
    text += "}";

    const JsonLoad loaded = parse_json_text(text);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    ASSERT_EQ(loaded.value.size(), static_cast<size_t>(N));
    EXPECT_EQ(dump_file_form(loaded.value, 4), text);
    EXPECT_EQ(loaded.value.at(scrambled_key(3, N)), 3);
    EXPECT_EQ(loaded.value.at(scrambled_key(N - 2, N)).at("title"), "t");
    EXPECT_FALSE(loaded.value.contains("rom_" + std::to_string(N)));
}

// Filling an object of 100,000 keys and finding each of them once costs about
// one compare per key: walking the members, as the library's ordered map
// does, costs about n * n / 2 = 5e9.
TEST(JsonObjectMap, LargeObjectIsFilledAndSearchedInAboutOneCompareAKey) {
    constexpr int N = 100000;
    IndexedOrderedMap<CountedKey, int> map;
    CountedKey::compares = 0;
    for (int i = 0; i < N; ++i) EXPECT_TRUE(map.emplace(CountedKey{scrambled_key(i, N)}, int{i}).second);
    EXPECT_FALSE(map.emplace(CountedKey{scrambled_key(7, N)}, -1).second);
    for (int i = 0; i < N; ++i) {
        const auto it = map.find(CountedKey{scrambled_key(i, N)});
        ASSERT_NE(it, map.end());
        ASSERT_EQ(it->second, i);
    }
    EXPECT_EQ(map.find(CountedKey{"absent"}), map.end());
    EXPECT_LT(CountedKey::compares, std::size_t{2} * N);
    int at = 0;
    for (const auto& [key, value] : map) ASSERT_EQ(key.text, scrambled_key(at++, N));
}

// Every edit the library offers must leave order and look-ups as a plain list
// of members would, below and above the size where the index starts.
TEST(JsonObjectMap, EditsKeepOrderAndLookupsBelowAndAboveTheIndexSize) {
    for (const int n : {5, 63, 64, 65, 300}) {
        SCOPED_TRACE(n);
        json obj = json::object();
        std::vector<std::pair<std::string, json>> expect;
        for (int i = 0; i < n; ++i) {
            obj[scrambled_key(i, n)] = i;
            expect.emplace_back(scrambled_key(i, n), i);
        }
        EXPECT_EQ(obj.get_ref<const json::object_t&>().indexed(), n >= 64);
        // Setting an existing key keeps its place.
        obj[expect[n / 2].first] = "changed";
        expect[n / 2].second = "changed";
        // Erasing by key and by iterator closes the gap in order.
        const std::vector<std::string> erased = {expect[1].first, expect[0].first};
        EXPECT_EQ(obj.erase(expect[1].first), 1u);
        expect.erase(expect.begin() + 1);
        obj.erase(obj.find(expect[0].first));
        expect.erase(expect.begin());
        EXPECT_EQ(obj.erase("absent"), 0u);
        // A key added after the erasures goes to the end and is found.
        obj["new"] = true;
        expect.emplace_back("new", true);
        obj.emplace("new", false);  // an existing key is not replaced by emplace

        EXPECT_EQ(members_of(obj), expect);
        for (const auto& [key, value] : expect) {
            ASSERT_TRUE(obj.contains(key)) << key;
            EXPECT_EQ(obj.at(key), value) << key;
            EXPECT_EQ(obj.find(key).key(), key);
        }
        for (const auto& key : erased) EXPECT_FALSE(obj.contains(key)) << key;

        // A copy and the original are independent, and the copy finds its keys.
        json copy = obj;
        copy.erase(expect.back().first);
        EXPECT_TRUE(obj.contains(expect.back().first));
        EXPECT_FALSE(copy.contains(expect.back().first));
        EXPECT_EQ(copy.at(expect.front().first), expect.front().second);
        // Copies share one index until they differ: each may then add a key
        // of its own, which the other does not find, and still finds the rest.
        json twin = obj;
        twin["twin's own"] = 1;
        obj["the original's own"] = 2;
        EXPECT_FALSE(obj.contains("twin's own"));
        EXPECT_FALSE(twin.contains("the original's own"));
        EXPECT_EQ(twin.at("twin's own"), 1);
        EXPECT_EQ(obj.at("the original's own"), 2);
        for (const auto& [key, value] : expect) {
            EXPECT_EQ(twin.at(key), value) << key;
            EXPECT_EQ(obj.at(key), value) << key;
        }

        obj.clear();
        EXPECT_TRUE(obj.empty());
        EXPECT_FALSE(obj.contains(expect.front().first));
        obj["again"] = 1;
        EXPECT_EQ(obj.size(), 1u);
    }
}

TEST(JsonObjectMap, DuplicateKeyInTextKeepsFirstPlaceAndLastValue) {
    for (const int n : {3, 80}) {
        SCOPED_TRACE(n);
        std::string text = "{", expect = "{";
        for (int i = 0; i < n; ++i) {
            text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
            expect += "\"k" + std::to_string(i) + "\":" + (i == 0 || i == 2 ? "\"late\"" : std::to_string(i)) + ",";
        }
        text += "\"k2\":\"late\",\"k0\":\"late\",\"tail\":1}";
        expect += "\"tail\":1}";
        const JsonLoad loaded = parse_json_text(text);
        ASSERT_TRUE(loaded.ok) << loaded.error;
        EXPECT_EQ(loaded.value.dump(), expect);
        EXPECT_EQ(loaded.value.at("k2"), "late");
    }
}

// The reader gathers each object's members before making it; a key given
// again, at any depth and whatever its values hold, still takes the first
// one's place with the last one's value.
TEST(JsonObjectMap, DuplicateKeysAtEveryDepthKeepFirstPlaceAndLastValue) {
    const struct {
        const char* text;
        const char* expect;
    } cases[] = {
        {R"({"k":1,"k":2,"k":3})", R"({"k":3})"},
        {R"({"a":{"x":1,"y":2,"x":[3,{"x":4,"x":5}]},"b":0,"a":{"z":1}})", R"({"a":{"z":1},"b":0})"},
        {R"({"a":{"x":1,"y":2,"x":[3,{"x":4,"x":5}]},"b":0})", R"({"a":{"x":[3,{"x":5}],"y":2},"b":0})"},
        {R"([{"p":1,"q":null,"p":{"r":[]}},{"p":2}])", R"([{"p":{"r":[]},"q":null},{"p":2}])"},
        {R"({"":1,"e":{},"":{"":2,"":3}})", R"({"":{"":3},"e":{}})"},
    };
    for (const auto& c : cases) {
        const JsonLoad loaded = parse_json_text(c.text);
        ASSERT_TRUE(loaded.ok) << c.text << ": " << loaded.error;
        EXPECT_EQ(loaded.value.dump(), c.expect) << c.text;
    }
}

// The members' values are moved when an object grows: copying them, as the
// vector's own growth does for a const key, copied a whole database at each
// doubling while it was read.
TEST(JsonObjectMap, GrowingAnObjectMovesTheValuesItHolds) {
    json db = json::object();
    db["first"]["colours"] = json::array({1, 2, 3});
    const json* colours = &db["first"]["colours"];
    for (int i = 0; i < 5000; ++i) db[scrambled_key(i, 5000)]["players"] = i;
    EXPECT_EQ(&db["first"]["colours"], colours);
    EXPECT_EQ(db.begin().key(), "first");
    EXPECT_EQ(db.size(), 5001u);
    json small = json::parse(R"({"b": {"x": [1]}, "a": 2})");
    const json* x = &small["b"]["x"];
    small.emplace("c", 3);
    small["d"] = 4;
    EXPECT_EQ(&small["b"]["x"], x);
    EXPECT_EQ(small.dump(), R"({"b":{"x":[1]},"a":2,"c":3,"d":4})");
}

/*
 * Holds the project's own JSON writers to the library's output, byte for byte. The file form is
 * compared with the library's dump directly; the wire form is compared with a one-line text
 * derived from that dump. Hand-picked edge cases come first, then random documents.
 */
#include "vx/json_file_form.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace vx {
namespace {

// Escapes everything outside ASCII and puts the replacement character for bytes that are not
// UTF-8, where the library's default would throw.
std::string library_form(const json& v, int indent) { return v.dump(indent, ' ', true, json::error_handler_t::replace); }

std::string file_form(const json& v, int indent) {
    std::string out;
    append_file_form(out, v, indent, 0);
    return out;
}

// The wire form from the library's dump at indent 0: its only raw line breaks
// are the layout's, since every text is escaped.
std::string library_wire_form(const json& v) {
    std::string out;
    // At indent 0 the library still breaks lines. A break after a comma becomes a blank and the
    // others vanish, so an array dumped as "[", "1,", "2", "]" on four lines becomes [1, 2].
    for (const char c : library_form(v, 0)) {
        if (c != '\n') out.push_back(c);
        else if (!out.empty() && out.back() == ',') out.push_back(' ');
    }
    return out;
}

TEST(JsonFileForm, ByteForByteTheLibrarysDump) {
    json doc = json::object();
    doc["texts"] = json::array({"", "plain", "quote \" back \\ slash /", "\b\f\n\r\t\x01\x1f\x7f", "caf\xC3\xA9 \xE2\x82\xAC",
                                "\xF0\x9F\x8E\xAE emoji", "bad \xFF byte", "cut \xE2\x82", "overlong \xC0\xAF",
                                "surrogate \xED\xA0\x80", "\xF4\x90\x80\x80 too high"});
    // Not-a-number and infinity have no JSON form and the library writes them as null; -0.0 must
    // keep its sign.
    doc["numbers"] = json::array({0, -1, 1.0, -0.0, 0.1, 1.5, 1e300, 5e-324, 123456789.125,
                                  std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max(),
                                  std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()});
    doc["empty"] = json::object({{"o", json::object()}, {"a", json::array()}, {"n", nullptr}, {"t", true}, {"f", false}});
    doc["k\xC3\xA9y \"q\""] = json::array({json::array({json::array()}), json::object({{"x", json::array({1})}})});
    for (int indent : {0, 2, 4}) EXPECT_EQ(file_form(doc, indent), library_form(doc, indent)) << indent;
    for (const json& v : {json(nullptr), json(3), json("x"), json::object(), json::array()})
        EXPECT_EQ(file_form(v, 4), library_form(v, 4));
    // Binary values must be refused, not written in some form of their own.
    EXPECT_THROW(file_form(json::binary({1, 2}), 4), std::runtime_error);
    EXPECT_EQ(dump_wire(doc), library_wire_form(doc));
}

TEST(JsonFileForm, RandomDocumentsMatch) {
    // A fixed seed gives the same documents on each run, so a failing index can be reproduced.
    std::mt19937 rng(7);
    std::function<json(int)> make = [&](int depth) -> json {
        // Below depth 3 just the five plain kinds can be drawn, which ends the recursion.
        switch (depth > 3 ? rng() % 5 : rng() % 7) {
            case 0: return json(static_cast<std::int64_t>(rng()) - 2000000000LL);
            case 1: return json(std::ldexp(static_cast<double>(rng()), static_cast<int>(rng() % 80) - 40));
            case 2: {
                std::string s;
                // Random bytes are mostly broken UTF-8, which exercises the replacement rule.
                for (unsigned n = rng() % 12; n > 0; --n) s.push_back(static_cast<char>(rng() % 256));
                return json(s);
            }
            case 3: return json(rng() % 2 == 0);
            case 4: return json(nullptr);
            case 5: {
                json a = json::array();
                for (unsigned n = rng() % 4; n > 0; --n) a.push_back(make(depth + 1));
                return a;
            }
            default: {
                json o = json::object();
                // The two bytes after the number make each key need escaping; a number drawn twice
                // overwrites the earlier member.
                for (unsigned n = rng() % 4; n > 0; --n) o["k" + std::to_string(rng() % 100) + "\xC3\xA9"] = make(depth + 1);
                return o;
            }
        }
    };
    for (int i = 0; i < 300; ++i) {
        const json doc = make(0);
        ASSERT_EQ(file_form(doc, 4), library_form(doc, 4)) << i;
        ASSERT_EQ(dump_wire(doc), library_wire_form(doc)) << i;
    }
}

}  // namespace
}  // namespace vx

/*
 * Checks how layout and design files are merged over the built-in values. Each table case writes
 * its text to a fresh temporary folder, loads it and compares the result, with a null text meaning
 * that no path is passed at all. Broken input is expected to fall back quietly, so the cases
 * mainly settle how much is lost: one field, one LED's entry, or the whole file.
 */
#include "deckview/viewer_layout.hpp"

#include <gtest/gtest.h>

#include "vx_testing.hpp"

namespace vx::deckview {
namespace {

using testing::TempDir;
using testing::write_text;

// "led" names the one LED whose entry is compared with "expected"; the test holds the others to
// their built-in entries.
struct LayoutCase {
    const char* name;
    const char* file;  // nullptr: no file at all
    int led;
    LedLayoutEntry expected;
};

// Returns a copy, because the layout it is taken from is a temporary.
LedLayoutEntry builtin(int led) { return _fallback_layout().at(led); }

LedLayoutEntry with(int led, double x, double y, double r, std::string label, std::string type) {
    return {x, y, r, std::move(label), std::move(type)};
}

// Declared ahead so that the test can stand before its long table.
const std::vector<LayoutCase>& layout_cases();

TEST(LayoutFile, MergesOverBuiltInPositions) {
    for (const LayoutCase& c : layout_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Stays empty for a case without a file, which takes the early return in the loader rather
        // than a failed read.
        std::optional<fs::path> path;
        if (c.file) {
            path = dir / "layout.json";
            write_text(*path, c.file);
        }
        const ViewerLayout layout = _load_layout(path);
        // Even a file that names one LED, or none, must give all twenty entries.
        ASSERT_EQ(layout.size(), 20u);
        EXPECT_EQ(layout.at(c.led), c.expected);
        // Every other LED keeps its built-in place.
        for (int n = 1; n <= 20; ++n)
            if (n != c.led) {
                EXPECT_EQ(layout.at(n), builtin(n)) << "LED " << n;
            }
    }
}

const std::vector<LayoutCase>& layout_cases() {
    // Expected positions repeat the built-in division, such as 1297 / 2638.0, so fields absent
    // from the file come out as the very same double. In the clamping case -1 becomes 0.0, 2
    // becomes 1.0 and a radius of 0.5 becomes 0.2. A bad number costs the entry its good label as
    // well, while a bad label_type costs nothing else.
    static const std::vector<LayoutCase> cases = {
        LayoutCase{"only_out05_moves_led5",
                   R"({"OUT_05": {"rel_x": 0.5, "rel_y": 0.25, "rel_r": 0.05, "label": "P1", "label_type": "NONE"}})",
                   5, with(5, 0.5, 0.25, 0.05, "P1", "NONE")},
        LayoutCase{"ranges_are_clamped", R"({"OUT_02": {"rel_x": -1, "rel_y": 2, "rel_r": 0.5}})", 2,
                   with(2, 0.0, 1.0, 0.2, "2", "BELOW")},
        LayoutCase{"radius_zero_becomes_minimum", R"({"OUT_03": {"rel_r": 0}})", 3,
                   with(3, 1297 / 2638.0, 647 / 1600.0, 0.002, "3", "BELOW")},
        LayoutCase{"number_texts_are_read", R"({"OUT_07": {"rel_x": " 0.25 ", "rel_y": "+0.5", "label": 7}})", 7,
                   with(7, 0.25, 0.5, 51 / 2638.0, "7", "ABOVE")},
        LayoutCase{"a_word_costs_the_whole_entry",
                   R"({"OUT_09": {"rel_x": 0.1, "rel_y": "middle", "label": "X", "label_type": "INSIDE"}})", 9,
                   builtin(9)},
        LayoutCase{"null_number_costs_the_whole_entry", R"({"OUT_09": {"rel_x": null, "label": "X"}})", 9, builtin(9)},
        LayoutCase{"label_type_is_upper_cased", R"({"OUT_17": {"label_type": " below ", "label": "  "}})", 17,
                   with(17, 221 / 2638.0, 122 / 1600.0, 56 / 2638.0, "17", "BELOW")},
        LayoutCase{"unknown_label_type_keeps_builtin", R"({"OUT_17": {"label_type": "LEFT", "label": " A1 "}})", 17,
                   with(17, 221 / 2638.0, 122 / 1600.0, 56 / 2638.0, "A1", "INSIDE")},
        LayoutCase{"entry_that_is_no_object_is_ignored", R"({"OUT_04": [0.1, 0.2], "P1_A": {"rel_x": 0.9}})", 4,
                   builtin(4)},
        LayoutCase{"a_list_gives_the_builtin_layout", R"([{"rel_x": 0.9}])", 1, builtin(1)},
        LayoutCase{"not_json_gives_the_builtin_layout", "{not json", 1, builtin(1)},
        LayoutCase{"no_file_gives_the_builtin_layout", nullptr, 1, builtin(1)}};
    return cases;
}

// Ties the shipped file to the table in the code: a position changed in one must be changed in the
// other. The file's numbers must also survive parsing and clamping unaltered.
TEST(LayoutFile, ShippedTrevloLayoutMatchesBuiltInPositions) {
    const fs::path shipped = testing::build_root() / "assets" / "decks" / "Trevlo" / "layout.json";
    // A file that cannot be loaded gives the built-in layout too, so without this check a missing
    // file could pass the comparison.
    ASSERT_TRUE(fs::exists(shipped));
    EXPECT_EQ(_load_layout(shipped), _fallback_layout());
}

// As in the layout cases, a null "file" means that no path is given.
struct DesignCase {
    const char* name;
    const char* file;
    BoardSize expected;
};

// Width and height stand or fall together: a zero, negative or unreadable one brings back 2638 by
// 1600 even when the other is good. An absent one just takes its own default, so width 1000 gives
// 1000 by 1600. Text is read as a number and 550.9 is cut to 550.
TEST(DesignFile, ReadsNativeSize) {
    const std::vector<DesignCase> cases = {
        DesignCase{"given_size", R"({"native_size": {"width": 1320, "height": 550}})", {1320, 550}},
        DesignCase{"texts_and_fractions", R"({"native_size": {"width": "1320", "height": 550.9}})", {1320, 550}},
        DesignCase{"missing_height_is_default", R"({"native_size": {"width": 1000}})", {1000, 1600}},
        DesignCase{"zero_width", R"({"native_size": {"width": 0, "height": 550}})", {2638, 1600}},
        DesignCase{"negative_height", R"({"native_size": {"width": 10, "height": -5}})", {2638, 1600}},
        DesignCase{"word_width", R"({"native_size": {"width": "wide", "height": 550}})", {2638, 1600}},
        DesignCase{"size_not_object", R"({"native_size": [1320, 550]})", {2638, 1600}},
        DesignCase{"list_file", R"([1320, 550])", {2638, 1600}},
        DesignCase{"no_file", nullptr, {2638, 1600}}};
    for (const DesignCase& c : cases) {
        TempDir dir;
        std::optional<fs::path> path;
        if (c.file) {
            path = dir / "design.json";
            write_text(*path, c.file);
        }
        EXPECT_EQ(_load_design_native_size(path), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace vx::deckview

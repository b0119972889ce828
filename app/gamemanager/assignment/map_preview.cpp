/*
 * Computes where each preview circle and title goes and which colour fills it, without drawing
 * anything. The canvas size picks one of two sets of measures, the deck's names and the map's keys
 * together decide which buttons exist, and one shared routine lays out the three groups in centred
 * rows. The trackball is placed last, below the ADMIN rows.
 */
#include "map_preview.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "colour_text.hpp"

namespace vx::app {

std::string map_preview_label(const std::string& name) {
    // The start buttons must be tested before the prefix rule, which would label both of them
    // START.
    if (name == "P1_START") return "P1";
    if (name == "P2_START") return "P2";
    if (name == "REWIND") return "RWD";
    if (name == "TRACKBALL") return "TB";
    if (name.rfind("P1_", 0) == 0 || name.rfind("P2_", 0) == 0) return name.substr(name.find('_') + 1);
    return name;
}

MapPreviewPlan map_preview_plan(const json& given, int canvas_width, int canvas_height,
                                const std::vector<std::string>& canonical) {
    const json controls = given.is_object() ? given : json::object();
    MapPreviewPlan plan;
    // A smaller canvas, such as one reporting width 0, is planned at these minimums, so the plan
    // can be larger than the size passed in.
    const int w = std::max(canvas_width, 720);
    const int h = std::max(canvas_height, 104);
    plan.width = w;
    plan.height = h;
    plan.compact = h < 120;
    const int title_y = plan.compact ? 10 : 14;
    const int first_row = plan.compact ? 34 : 48;
    // A row's labels reach 8 pixels and half a line below its circles: 34
    // put the next row's circles over them, 40 leaves them clear.
    const int row_gap = plan.compact ? 24 : 40;
    const int col_gap = plan.compact ? 22 : 32;
    const int radius = plan.compact ? 8 : 12;
    const int tb_radius = plan.compact ? 12 : 18;

    // Used only to test membership; the drawing order comes from the fixed name lists below.
    std::set<std::string> available(canonical.begin(), canonical.end());
    for (const auto& [key, _] : controls.items()) available.insert(key);
    const auto fill = [&](const std::string& name) {
        const auto it = controls.find(name);
        if (it == controls.end()) return std::string(PREVIEW_NO_COLOUR);
        // A value that does not parse as a colour gets the same dark fill as a missing one.
        return led::_vyra_parse_color(*it).value_or(PREVIEW_NO_COLOUR);
    };

    const auto group = [&](const char* title, int centre, int columns, const std::vector<std::string>& names) {
        plan.titles.push_back({title, centre, title_y});
        std::vector<std::string> present;
        // Absent names are dropped before placing, so the remaining buttons close up and leave no
        // gaps.
        for (const auto& n : names)
            if (available.count(n)) present.push_back(n);
        const int count = static_cast<int>(present.size());
        for (int i = 0; i < count; ++i) {
            const int row = i / columns;
            const int col = i % columns;
            const int in_row = std::min(columns, count - row * columns);
            // Centres each row on its own number of buttons, so a short last row sits in the
            // middle. Four buttons 22 apart get offsets -33, -11, 11 and 33; dividing by 2.0 keeps
            // the half step.
            const double dx = (col - (in_row - 1) / 2.0) * col_gap;
            PreviewCircle c;
            c.name = present[static_cast<size_t>(i)];
            c.label = map_preview_label(c.name);
            c.fill = fill(c.name);
            c.x = static_cast<int>(centre + dx);
            c.y = first_row + row * row_gap;
            c.r = radius;
            plan.buttons.push_back(std::move(c));
        }
    };
    const auto player = [](const char* prefix) {
        std::vector<std::string> names;
        for (const char* s : {"A", "B", "C", "X", "Y", "Z", "R1", "L1", "R2", "L2"}) names.push_back(std::string(prefix) + s);
        return names;
    };
    group("PLAYER 1", static_cast<int>(std::floor(0.16 * w)), 5, player("P1_"));
    group("ADMIN", static_cast<int>(std::floor(0.5 * w)), 4,
          {"P1_START", "P2_START", "REWIND", "MENU", "COIN", "COIN1", "COIN2"});
    group("PLAYER 2", static_cast<int>(std::floor(0.84 * w)), 5, player("P2_"));

    if (available.count("TRACKBALL")) {
        PreviewCircle tb;
        tb.name = "TRACKBALL";
        tb.label = "TB";
        tb.fill = fill("TRACKBALL");
        tb.x = static_cast<int>(std::floor(0.5 * w));
        // At 2.25 gaps the ball clears the two rows a group can have. Compact, the second row ends
        // at 58 + 8 = 66 and the ball spans 76 to 100, within the least height of 104.
        tb.y = static_cast<int>(std::floor(first_row + 2.25 * row_gap));
        tb.r = tb_radius;
        plan.trackball = std::move(tb);
    }
    return plan;
}

}  // namespace vx::app

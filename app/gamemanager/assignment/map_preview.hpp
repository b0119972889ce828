#pragma once
// The MAP PREVIEW's drawing plan: the PLAYER 1, ADMIN and PLAYER 2 groups of
// round buttons and the trackball, placed for the canvas size (compact below
// 120 pixels of height), each filled with the map's colour for its LED or
// "#1b1b1b" without one. Widget-free; the canvas paints the plan.

#include <optional>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

// The least canvas that shows the full-size plan whole: its trackball
// reaches down to 156 pixels, PLAYER 2 to 0.84 of 720.
inline constexpr int MAP_PREVIEW_MIN_WIDTH = 720;
inline constexpr int MAP_PREVIEW_MIN_HEIGHT = 160;

inline constexpr const char* PREVIEW_NO_COLOUR = "#1b1b1b";
inline constexpr const char* PREVIEW_OUTLINE = "#4a4a4a";

struct PreviewCircle {
    std::string name, label, fill;
    int x = 0, y = 0, r = 0;
};
struct PreviewTitle {
    std::string text;
    int x = 0, y = 0;
};
struct MapPreviewPlan {
    int width = 0, height = 0;  // the size the canvas asks for
    bool compact = false;
    std::vector<PreviewTitle> titles;
    std::vector<PreviewCircle> buttons;  // labels drawn at y + r + 8
    std::optional<PreviewCircle> trackball;  // label "TB" at its centre
};

// P1_START "P1", P2_START "P2", REWIND "RWD", TRACKBALL "TB", other player
// names the part after the first underscore, any other name itself.
std::string map_preview_label(const std::string& name);

// `canonical`: the deck's LED names; the map's keys are available too.
MapPreviewPlan map_preview_plan(const json& controls, int canvas_width, int canvas_height,
                                const std::vector<std::string>& canonical);

}  // namespace vx::app

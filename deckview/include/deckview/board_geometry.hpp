#pragma once
// Window and board arithmetic of the viewer, and its status texts. Integer
// parts are taken exactly where the drawing rules take them, so that the
// window, the tests and the board picture agree to the pixel.

#include <array>
#include <optional>
#include <string>

#include "deckview/viewer_frame.hpp"
#include "deckview/viewer_layout.hpp"

namespace vx::deckview {

inline constexpr int MIN_TARGET_WIDTH = 260;
inline constexpr int EDGE_OVERLAP = 5;
inline constexpr int BOARD_INSET = 11;

struct IntRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const IntRect&) const = default;
};

// Window height for a target width, from the board's aspect.
int _recommended_height(int width, const BoardSize& board);

struct BoardPlacement {
    IntRect board;  // the framed board rectangle
    IntRect area;   // the board widened by the edge overlap; LEDs and picture live here
};

// Fits the board into a canvas of w by h pixels.
BoardPlacement place_board(int canvas_w, int canvas_h, const BoardSize& board);

struct LedCircle {
    int cx = 0, cy = 0, r = 0;
    bool operator==(const LedCircle&) const = default;
};
inline constexpr int GLOW_EXTRA = 7;

LedCircle place_led(const IntRect& area, const LedLayoutEntry& entry);

// How one LED is drawn for a colour: near-black counts as off.
struct LedLook {
    bool lit = false;
    std::string fill;     // "#rrggbb"
    std::string outline;  // "#rrggbb"
};
LedLook led_look(const Rgb& rgb);

struct StatusTexts {
    std::string status;
    std::string detail;
};
// age: seconds since the last applied frame; nothing before the first one.
StatusTexts status_texts(const std::string& host, int port, long long applied, std::optional<double> age);

}  // namespace vx::deckview

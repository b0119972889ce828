/*
 * Works out the viewer's sizes, positions, LED colours and status wording from plain values, with
 * no window involved. The window takes its height from here, then fits the board into its canvas;
 * LED circles are placed within the resulting area. All the functions are stateless, so a call
 * depends on nothing but its arguments.
 */
#include "deckview/board_geometry.hpp"

#include <algorithm>
#include <cstdio>

namespace vx::deckview {

// Width 400 gives a board 384 wide and, at 2638 by 1600, 232 high, so the window is 304 high.
int _recommended_height(int width, const BoardSize& board) {
    const int w = std::max(MIN_TARGET_WIDTH, width);
    const int board_w = std::max(180, w - 16);
    const int board_h = static_cast<int>(board_w / board.aspect());
    return std::max(246, board_h + 72);
}

BoardPlacement place_board(int canvas_w, int canvas_h, const BoardSize& board) {
    const int w = std::max(1, canvas_w);
    const int h = std::max(1, canvas_h);
    const int space_w = std::max(1, w - 2 * BOARD_INSET);
    const int space_h = std::max(1, h - 2 * BOARD_INSET);
    const double aspect = board.aspect();

    int bw = space_w;
    int bh = static_cast<int>(bw / aspect);
    // Width leads until the height overflows: a space of 384 by 200 first gives 384 by 232, then
    // 329 by 200.
    if (bh > space_h) {
        bh = space_h;
        bw = static_cast<int>(bh * aspect);
    }
    bw = std::max(1, bw);
    bh = std::max(1, bh);
    // Floor division as the layout rules use it (the difference can be negative).
    auto half = [](int d) { return d >= 0 ? d / 2 : -((-d + 1) / 2); };
    const int x = BOARD_INSET + half(space_w - bw);
    const int y = BOARD_INSET + half(space_h - bh);

    BoardPlacement p;
    p.board = {x, y, bw, bh};
    p.area = {x - EDGE_OVERLAP, y - EDGE_OVERLAP, bw + 2 * EDGE_OVERLAP, bh + 2 * EDGE_OVERLAP};
    return p;
}

LedCircle place_led(const IntRect& area, const LedLayoutEntry& e) {
    LedCircle c;
    c.cx = area.x + static_cast<int>(e.rel_x * area.w);
    c.cy = area.y + static_cast<int>(e.rel_y * area.h);
    c.r = std::max(4, static_cast<int>(e.rel_r * area.w));
    return c;
}

LedLook led_look(const Rgb& rgb) {
    // (2, 2, 2) still counts as dark, while (0, 0, 7) is lit.
    if (rgb[0] + rgb[1] + rgb[2] <= 6) return {false, "#1a1a1a", "#3a3a3a"};
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", rgb[0] & 0xff, rgb[1] & 0xff, rgb[2] & 0xff);
    return {true, hex, "#f0f0f0"};
}

StatusTexts status_texts(const std::string& host, int port, long long applied, std::optional<double> age) {
    const std::string udp = "UDP " + host + ":" + std::to_string(port);
    if (!age) return {"WAITING FOR LUMORA FRAMES", udp + " | no frames yet"};
    char last[64];
    std::snprintf(last, sizeof last, "%.2f", *age);
    // The unrounded age decides: 1.004 prints as 1.00 but is already STALE.
    return {std::string(*age <= 1.0 ? "LIVE" : "STALE") + " FEED FROM LUMORA",
            udp + " | frames=" + std::to_string(applied) + " | last=" + last + "s"};
}

}  // namespace vx::deckview

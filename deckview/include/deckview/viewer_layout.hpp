#pragma once
// The viewer's LED positions and board size: the built-in table, the layout
// file (keys OUT_01 .. OUT_20) and the design file's "native_size".

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "vx/json_io.hpp"

namespace vx::deckview {

namespace fs = std::filesystem;

inline constexpr int NATIVE_W = 2638;
inline constexpr int NATIVE_H = 1600;
inline constexpr int LED_COUNT = 20;

struct LedLayoutEntry {
    double rel_x = 0;  // centre x, fraction of the board area's width
    double rel_y = 0;  // centre y, fraction of the board area's height
    double rel_r = 0;  // radius, fraction of the board area's width
    std::string label;
    std::string label_type;  // "NONE", "ABOVE", "BELOW" or "INSIDE"

    bool operator==(const LedLayoutEntry&) const = default;
};

// LED number (1..20) to its entry; always holds all 20 numbers.
using ViewerLayout = std::map<int, LedLayoutEntry>;

struct BoardSize {
    int width = NATIVE_W;
    int height = NATIVE_H;
    double aspect() const { return static_cast<double>(width) / static_cast<double>(height); }
    bool operator==(const BoardSize&) const = default;
};

// One row of the built-in table, in pixels of a 2638 by 1600 board.
struct FallbackLed {
    int x, y, r;
    const char* label_type;
};
extern const std::array<FallbackLed, LED_COUNT> FALLBACK_LAYOUT;

ViewerLayout _fallback_layout();

// Missing, unreadable or non-object files give the built-in layout; entries
// are merged LED by LED over it.
ViewerLayout _load_layout(const std::optional<fs::path>& path);

// Any failure or a non-positive value gives 2638 by 1600.
BoardSize _load_design_native_size(const std::optional<fs::path>& path);

// "OUT_" and the LED number in two digits.
std::string layout_key(int led);

// Readers shared with the frame parser: a JSON number, or text that reads as
// one. Booleans, null and non-finite values do not count.
std::optional<double> read_real_number(const json& v);
// Whole numbers: a number is cut towards zero; text must be an integer.
std::optional<long long> read_whole_number(const json& v);

}  // namespace vx::deckview

#pragma once
// Module-level pieces of the standalone game manager window (VXGameManager):
// its palette, its fixed tables, where it finds its files and the text rules
// it applies to titles and stored colours. No widgets here.

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app::vxgm {

namespace fs = std::filesystem;

// Colour name -> "#rrggbb". This window has its own palette, separate from the
// main window's, because its theme section is "VXGameManager".
using Palette = std::map<std::string, std::string>;

const Palette& builtin_colors();
extern Palette COLORS;

// COLORS[key], or black for a name the palette lacks.
std::string color(const std::string& key);

// The palette the theme's "VXGameManager" section gives over the built-in one
// (global colours only, keys of the palette only, "#rrggbb" values only).
Palette palette_from_theme(const json& theme_root);

// Reads the theme file once per process and applies it to COLORS; any failure
// leaves the built-in palette.
void load_module_theme();

// The window's 17 LEDs, in the order every list and the controls map use.
inline constexpr std::array<std::string_view, 17> LED_NAMES = {
    "P1_A", "P1_B", "P1_C", "P1_X", "P1_Y", "P1_Z", "P1_START", "P2_A",     "P2_B",
    "P2_C", "P2_X", "P2_Y", "P2_Z", "P2_START", "TRACKBALL", "REWIND", "MENU"};
inline constexpr std::size_t PLAYER_LED_COUNT = 14;  // the first 14 have a secondary swatch

// Index into LED_NAMES, or nothing for a name outside the window's set.
std::optional<std::size_t> led_index(std::string_view name);

inline constexpr std::array<std::string_view, 5> CONTROLLER_MODES = {"ARCADE_PANEL", "GAMEPAD_GENERIC",
                                                                     "XINPUT_XBOX", "LIGHTGUN", "UNKNOWN"};
inline constexpr std::array<std::string_view, 4> LIGHTING_POLICIES = {"AUTO", "ARCADE_ONLY", "FX_ONLY", "OFF"};
inline constexpr std::array<std::string_view, 5> SUPPORTED_ANIMATIONS = {"RAINBOW", "PULSE_RED", "PULSE_GREEN",
                                                                         "PULSE_BLUE", "HYPER_STROBE"};

struct BadgeEntry {
    std::string_view mode;
    std::string_view badge;
    std::string_view tooltip;
};
inline constexpr std::array<BadgeEntry, 4> CONTROLLER_BADGE_MAP = {{
    {"ARCADE_PANEL", "VX", "Arcade panel controls expected; map and light arcade buttons."},
    {"GAMEPAD_GENERIC", "GP", "Gamepad controls expected; arcade mapping may not apply."},
    {"XINPUT_XBOX", "XB", "Xbox/XInput expected; arcade mapping may not apply."},
    {"LIGHTGUN", "LG", "Lightgun controls expected; arcade mapping may not apply."},
}};
inline constexpr std::string_view UNKNOWN_BADGE = "??";
inline constexpr std::string_view UNKNOWN_TOOLTIP = "Unknown input mode.";

// Badge of a controller mode ("??" for any mode the table lacks).
std::string_view badge_for_mode(std::string_view mode);
// Tooltip of a badge text (CONTROLLER_TOOLTIP_MAP; the "??" sentence otherwise).
std::string_view CONTROLLER_TOOLTIP_MAP(std::string_view badge);

struct FxRow {
    std::string_view label;
    std::string_view key;
    std::string_view animation;  // what the service plays for it
};
inline constexpr std::array<FxRow, 4> FX_ROWS = {{
    {"RAINBOW", "rainbow", "RAINBOW"},
    {"BREATH", "breath", "PULSE_RED"},
    {"STROBE", "strobe", "HYPER_STROBE"},
    {"FADE", "fade", "PULSE_BLUE"},
}};

struct ListColumn {
    std::string_view id;
    std::string_view heading;
    int width;
    bool centred;
};
inline constexpr std::array<ListColumn, 8> LIST_COLUMNS = {{
    {"title", "Game Name", 420, false},
    {"developer", "Developer", 120, false},
    {"platforms", "Platforms", 110, false},
    {"genres", "Genres", 100, false},
    {"rec_platform", "Recommended", 100, false},
    {"rank", "Rank", 50, true},
    {"rom_key", "ROM_KEY", 90, false},
    {"profile", "STATUS", 60, true},
}};

// Locations, fixed when the window opens. The resource folder is the
// application root: the catalog is read and exports are made there.
fs::path _base_dir();
// Runs the legacy migration, then gives game_db_file(). A failed migration is
// recorded and the path is still given.
fs::path _db_path();
fs::path _csv_path();

// Lower case, every run of characters other than a-z and 0-9 removed.
std::string _rom_key_from_title(std::string_view title);
// Lower case, other characters than a-z, 0-9 and white space blanked, white
// space collapsed, trimmed.
std::string _normalize_title(std::string_view title);

// The unset colour: the palette's SURFACE.
std::string unset_color();

// Stored colour text to swatch colour: a hash text unchanged, "r,g,b" (whole
// numbers 0..255, blanks allowed) as "#rrggbb", anything else the unset colour.
std::string _ensure_hex(std::string_view stored);

}  // namespace vx::app::vxgm

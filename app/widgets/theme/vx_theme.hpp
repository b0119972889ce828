#pragma once
// The optional theme file vx_theme.json: colours and fonts per application
// and per tab. The program only reads it.
//
//   {"apps": {
//      "VexilonV2": {
//        "global": {"BG": "#000000", "P1": "#00FFAA"},
//        "tabs": {"main": {"card_bg": "#101010", "card_title_font": "Segoe UI, 12, bold"},
//                 "gm":   {"list_font": ["Consolas", 9]}}},
//      "VXGameManager": {"global": {"SURFACE": "#202020"}}}}
//
// Every lookup has a fallback, so the file may be missing, partial or wrong
// in places: a value of the wrong form is skipped on its own.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "vx/json_io.hpp"

namespace vx::app {

// Colour name -> "#rrggbb".
using Palette = std::map<std::string, std::string>;

// The built-in values of the application's palette.
const Palette& builtin_colors();

// The palette every window takes its colours from: the built-in values with
// the theme's global colours over them (applied once, before any window).
extern Palette COLORS;

// COLORS[key], or black for a name the palette lacks.
std::string color(const std::string& key);

struct FontSpec {
    std::string family;
    std::optional<int> size;
    std::string style;  // style words joined by blanks, e.g. "bold italic"
    bool operator==(const FontSpec&) const = default;
};

// VX_THEME (trimmed): empty gives theme_file(), an absolute path is used as
// is, a relative one lies below the config folder. Creates the data folders.
std::filesystem::path resolve_theme_path();

// The theme object and the path read; an empty object when the file is
// missing, unreadable, malformed or holds something else than an object.
std::pair<json, std::filesystem::path> load_theme_json(std::optional<std::filesystem::path> path = std::nullopt);

json get_app_theme(const json& theme, const std::string& app_id);

// "#" and six hexadecimal digits once surrounding blanks are removed; the
// trimmed text, or nothing.
std::optional<std::string> theme_color_value(const json& value);

// A list (family, size, style words...) or a text "family, size, style...".
std::optional<FontSpec> theme_font_value(const json& value);

void apply_global_colors_inplace(Palette& palette, const json& app_section);

std::string tab_theme_color(const json& app_section, const std::string& tab_id, const std::string& key,
                            const std::string& fallback);
FontSpec tab_theme_font(const json& app_section, const std::string& tab_id, const std::string& key,
                        const FontSpec& fallback);

// Reads the theme once per process: returns the section of `app_id` and
// applies its global colours to COLORS. Any failure leaves the built-in
// palette and an empty section.
const json& load_process_theme(const std::string& app_id = "VexilonV2");

}  // namespace vx::app

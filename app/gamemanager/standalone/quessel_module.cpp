/*
 * Supplies the window's colours, the lookups over its fixed tables, its file locations and its
 * text rules for titles and stored colours. COLORS is the shared state: it starts as the built-in
 * palette, load_module_theme may replace it once, and color() reads it at each call. Colours
 * fetched before the theme is loaded are therefore the built-in ones. The title and colour
 * converters work byte by byte and give a fallback or shorter text for input they can't use.
 */
#include "quessel_module.hpp"

#include <cctype>
#include <mutex>

#include "guarded.hpp"
#include "vx/app_paths.hpp"
#include "vx/number_text.hpp"
#include "vx/rgb.hpp"
#include "vx/text.hpp"
#include "vx_theme.hpp"

namespace vx::app::vxgm {

// Built on the first call, so COLORS can be initialised from it during static start-up.
const Palette& builtin_colors() {
    static const Palette p = {
        {"BG", "#0A0A0A"},      {"SURFACE", "#161616"}, {"SURFACE_LIGHT", "#252525"}, {"P1", "#39FF14"},
        {"P2", "#FF5F1F"},      {"SYS", "#00E5FF"},     {"FX", "#BC13FE"},            {"TEXT", "#E0E0E0"},
        {"TEXT_DIM", "#888888"}, {"SUCCESS", "#00FF41"}, {"DANGER", "#D50000"},
    };
    return p;
}

Palette COLORS = builtin_colors();

std::string color(const std::string& key) {
    // find() rather than operator[], which would add an empty entry for an unknown name.
    const auto it = COLORS.find(key);
    return it == COLORS.end() ? "#000000" : it->second;
}

Palette palette_from_theme(const json& theme_root) {
    Palette p = builtin_colors();
    apply_global_colors_inplace(p, get_app_theme(theme_root, "VXGameManager"));
    return p;
}

void load_module_theme() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The exception must be caught inside the lambda: if it left call_once, the flag would
        // stay unset and the next call would try again.
        try {
            COLORS = palette_from_theme(load_theme_json().first);
        } catch (...) {
            COLORS = builtin_colors();
            record_current_failure("Game Manager window: theme");
        }
    });
}

std::optional<std::size_t> led_index(std::string_view name) {
    for (std::size_t i = 0; i < LED_NAMES.size(); ++i)
        if (LED_NAMES[i] == name) return i;
    return std::nullopt;
}

std::string_view badge_for_mode(std::string_view mode) {
    for (const auto& e : CONTROLLER_BADGE_MAP)
        if (e.mode == mode) return e.badge;
    return UNKNOWN_BADGE;
}

std::string_view CONTROLLER_TOOLTIP_MAP(std::string_view badge) {
    for (const auto& e : CONTROLLER_BADGE_MAP)
        if (e.badge == badge) return e.tooltip;
    return UNKNOWN_TOOLTIP;
}

fs::path _base_dir() { return app_root(); }

fs::path _db_path() {
    try {
        migrate_legacy_runtime_files();
    } catch (...) {
        record_current_failure("Game Manager window: data folder migration");
    }
    return game_db_file();
}

fs::path _csv_path() { return _base_dir() / "Top100_Games.csv"; }


namespace {

bool is_key_char(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Reads a whole number 0..255 with blanks around it.
std::optional<int> component(std::string_view s) {
    const std::string t = trim(s);
    // The length limit counts leading zeros: "007" reads as 7, "0255" is refused.
    if (!all_digits(t) || t.size() > 3) return std::nullopt;
    const auto v = read_whole(t);
    if (!v || *v > 255) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace

// Bytes outside ASCII are dropped too. "Pac-Man" becomes "pacman".
std::string _rom_key_from_title(std::string_view title) {
    std::string out;
    for (unsigned char c : title) {
        c = lower(c);
        if (is_key_char(c)) out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string _normalize_title(std::string_view title) {
    std::string out;
    bool pending_blank = false;
    for (unsigned char c : title) {
        c = lower(c);
        if (is_key_char(c)) {
            // A blank is written only ahead of a later key character, so none leads or trails: "
            // Pac--Man!" becomes "pac man".
            if (pending_blank && !out.empty()) out.push_back(' ');
            pending_blank = false;
            out.push_back(static_cast<char>(c));
        } else {
            pending_blank = true;
        }
    }
    return out;
}

std::string unset_color() { return color("SURFACE"); }

std::string _ensure_hex(std::string_view stored) {
    if (stored.empty()) return unset_color();
    if (stored.front() == '#') return std::string(stored);
    const auto parts = split(stored, ',');
    if (parts.size() != 3) return unset_color();
    Rgb rgb{};
    for (int i = 0; i < 3; ++i) {
        const auto v = component(parts[static_cast<std::size_t>(i)]);
        if (!v) return unset_color();
        rgb[static_cast<std::size_t>(i)] = *v;
    }
    static const char* digits = "0123456789abcdef";
    std::string out = "#";
    for (const int v : {rgb.r, rgb.g, rgb.b}) {
        // High four bits first, then the low four: 48 is 3 * 16 + 0, so "16,32,48" becomes
        // "#102030".
        out.push_back(digits[v >> 4]);
        out.push_back(digits[v & 15]);
    }
    return out;
}

}  // namespace vx::app::vxgm

/*
 * Finds a vendor's fixed colours by name and returns them as decimal text. Hex strings become
 * channel triples first, so that a missing colour can be computed by dimming the primary one
 * before everything is formatted.
 */
#include "cuevane/vendor_palette.hpp"

#include <algorithm>
#include <cmath>

#include "vx/hex_rgb.hpp"
#include "vx/text.hpp"

namespace vx::cuevane {

const std::array<VendorPalette, 11> VENDOR_PALETTES = {{
    {"Nintendo", "#E60012", "#00A0E9", "#FFFFFF"},
    {"Capcom", "#0B4EA2", "#FFD100", "#FFFFFF"},
    {"Sega", "#0055A4", "#E6002D", "#FFFFFF"},
    {"Konami", "#E4002B", "#0072CE", "#FFFFFF"},
    {"Atari", "#D52B1E", "#4B4F54", "#FFFFFF"},
    {"Namco", "#E60012", "#FFB81C", "#FFFFFF"},
    {"Midway", "#0057B8", "#E2231A", "#FFFFFF"},
    {"Williams", "#003DA5", "#E03C31", "#FFFFFF"},
    {"SNK", "#00A4E4", "#FF5F1F", "#FFFFFF"},
    {"Taito", "#005BAC", "#E4002B", "#FFFFFF"},
    {"Data East", "#1B5EAA", "#F26621", "#FFFFFF"},
}};


std::optional<Rgb> hex_to_rgb_tuple(std::string_view text) {
    const std::string t = trim(text);
    // After trimming, exactly seven characters are accepted, so a short form like "#FFF" gives no
    // colour.
    if (t.size() != 7 || t[0] != '#') return std::nullopt;
    return read_hex_rgb(std::string_view(t).substr(1));
}

std::string rgb_tuple_to_str(const Rgb& rgb) { return rgb_text(rgb); }

// Fractions are cut, not rounded: at 0.75, 230 gives 172.5 and becomes 172.
Rgb dim_rgb(const Rgb& rgb, double factor) {
    Rgb out;
    for (std::size_t i = 0; i < Rgb::size(); ++i)
        out[i] = static_cast<int>(std::clamp(std::trunc(rgb[i] * factor), 0.0, 255.0));
    return out;
}

std::optional<VendorColors> get_vendor_colors(std::string_view name) {
    if (name.empty()) return std::nullopt;
    // The match is exact, including case: "capcom" finds nothing.
    const auto row = std::find_if(VENDOR_PALETTES.begin(), VENDOR_PALETTES.end(),
                                  [&](const VendorPalette& v) { return v.name == name; });
    if (row == VENDOR_PALETTES.end()) return std::nullopt;
    const auto p1 = hex_to_rgb_tuple(row->p1);
    // Both fallbacks below derive from the primary, so without it the lookup yields nothing.
    if (!p1) return std::nullopt;
    auto p2 = row->p2.empty() ? std::nullopt : hex_to_rgb_tuple(row->p2);
    if (!p2) p2 = dim_rgb(*p1, 0.75);
    auto system = row->system.empty() ? std::nullopt : hex_to_rgb_tuple(row->system);
    // For a primary of 11,78,162 this fallback gives 6,46,97.
    if (!system) system = dim_rgb(*p1, 0.6);
    return VendorColors{rgb_tuple_to_str(*p1), rgb_tuple_to_str(*p2), rgb_tuple_to_str(*system)};
}

}  // namespace vx::cuevane

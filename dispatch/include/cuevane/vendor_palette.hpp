#pragma once
// Publisher colours for games that name their maker but bring no colours.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "vx/rgb.hpp"

namespace vx::cuevane {

struct VendorPalette {
    std::string_view name;
    std::string_view p1;      // "#RRGGBB"
    std::string_view p2;      // empty: p1 dimmed by 0.75
    std::string_view system;  // empty: p1 dimmed by 0.6
};

extern const std::array<VendorPalette, 11> VENDOR_PALETTES;

// "#rrggbb" (trimmed, exactly seven characters) to its three components.
std::optional<Rgb> hex_to_rgb_tuple(std::string_view text);

// "r,g,b".
std::string rgb_tuple_to_str(const Rgb& rgb);

// Each part times the factor, truncated toward zero, clamped to 0..255.
Rgb dim_rgb(const Rgb& rgb, double factor);

struct VendorColors {
    std::string p1, p2, system;  // "r,g,b"
};

// The colours of a publisher, looked up exactly as written.
std::optional<VendorColors> get_vendor_colors(std::string_view name);

}  // namespace vx::cuevane

/*
 * Turns loosely typed JSON colour values into integer triples or "#rrggbb" text, and works out the
 * single colour a snapshot entry shows at its phase. Text passes through the colour reader to hex
 * and then to components, while arrays are read number by number; what cannot be read becomes an
 * empty optional. snapshot_entry_colour gathers the entry's fields first and then picks one
 * effect, with pulse ahead of the named modes.
 */
#include "deck_colour.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <QColor>
#include <QString>

#include "colour_text.hpp"
#include "value_read.hpp"
#include "vx/hex_rgb.hpp"

namespace vx::app {

namespace {

// Numbers only: a JSON true or false is not a colour component.
std::optional<double> component(const json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    // A NaN would pass through the later clamp unchanged, and its conversion to int is undefined.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// One bad element rejects the whole list. Components may leave here outside 0..255: [300, -5, 1.9]
// gives 300, -5, 1.
std::optional<Rgb> three_numbers(const json& v) {
    if (!v.is_array() || v.size() != 3) return std::nullopt;
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        const auto c = component(v[i]);
        if (!c) return std::nullopt;
        // Truncated toward zero; kept in int range before the clamp.
        out[i] = static_cast<int>(std::clamp(std::trunc(*c), -1.0e9, 1.0e9));
    }
    return out;
}

// The remainder of a floor division: in 0 up to m, also for a negative x.
double floor_mod(double x, double m) {
    // fmod keeps the sign of x: for x = -0.5 and m = 3 it gives -0.5, which the next line lifts to
    // 2.5.
    double r = std::fmod(x, m);
    if (r < 0) r += m;
    // A tiny negative remainder plus m can round to m itself, which is outside the range.
    if (r >= m) r = 0.0;
    return r;
}

// Null is false, and so are zero and empty text, lists or objects; the text "false" is not empty
// and so counts as true.
bool truthy(const json& v) {
    switch (v.type()) {
        case json::value_t::boolean: return v.get<bool>();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return v.get<double>() != 0.0;
        case json::value_t::string: return !v.get_ref<const std::string&>().empty();
        case json::value_t::array:
        case json::value_t::object: return !v.empty();
        default: return false;
    }
}

double phase_of(const json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    return any_number(v).value_or(0.0);
}

// The whole part of the phase picks a colour and the fraction mixes it towards the next, the last
// running back into the first. With three colours, phase 2.5 is halfway from colours[2] to
// colours[0]. The list must not be empty, since its size is a divisor.
std::optional<Rgb> blend(const std::vector<Rgb>& colours, double phase) {
    const int n = static_cast<int>(colours.size());
    const double t = floor_mod(phase, n);
    const int i = static_cast<int>(std::floor(t)) % n;
    const double f = t - std::floor(t);
    const Rgb& c1 = colours[i];
    const Rgb& c2 = colours[(i + 1) % n];
    Rgb out{};
    for (int k = 0; k < 3; ++k) out[k] = static_cast<int>(std::trunc(c1[k] + (c2[k] - c1[k]) * f));
    return out;
}

// One colour stays still whatever the phase; the base counts only when the list is empty.
std::optional<Rgb> pulse_colour(const std::vector<Rgb>& colours, double phase,
                                    const std::optional<Rgb>& base) {
    if (colours.size() == 1) return colours.front();
    if (colours.size() > 1) return blend(colours, phase);
    return base;
}

}  // namespace

std::optional<Rgb> _hex_to_rgb(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view s = *text;
    while (!s.empty() && s.front() == '#') s.remove_prefix(1);
    // Short forms such as "#fff" are refused; "##ff8000" gives 255, 128, 0.
    if (s.size() != 6) return std::nullopt;
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(s[2 * i]), lo = hex_digit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = hi * 16 + lo;
    }
    return out;
}

std::string _rgb_to_hex(const Rgb& rgb) {
    // Room for "#", six digits and the terminator; the clamp keeps each component to two digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", std::clamp(rgb[0], 0, 255), std::clamp(rgb[1], 0, 255),
                  std::clamp(rgb[2], 0, 255));
    return buf;
}

std::optional<std::string> _rgb_to_hex(const json& triple) {
    const auto rgb = three_numbers(triple);
    if (!rgb) return std::nullopt;
    return _rgb_to_hex(*rgb);
}

std::optional<std::string> _parse_hw_color(const json& value) {
    if (value.is_string()) return led::_vyra_parse_color(value);
    if (value.is_array()) return _rgb_to_hex(value);
    return std::nullopt;
}

std::optional<Rgb> _normalize_rgb(const json& value) {
    if (value.is_string()) return _hex_to_rgb(_parse_hw_color(value));
    return three_numbers(value);
}

void install_qt_colour_names() {
    led::set_colour_name_resolver([](std::string_view name) -> std::optional<led::Rgb> {
        // The length is passed along because a string_view need not end in a null character.
        const QColor c = QColor::fromString(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        if (!c.isValid()) return std::nullopt;
        // 16-bit components reduced the way the colour names were measured.
        const QRgba64 wide = c.rgba64();
        // An 8-bit value v is held as v * 257, so 128 is stored as 32896 and comes back as 128.
        return led::Rgb{wide.red() / 256, wide.green() / 256, wide.blue() / 256};
    });
}

// The colour wheel has six sectors; in each, one channel is full, one is zero and one ramps with
// f. Hue 0.5 gives sector 3 with f = 0, which is 0, 255, 255.
Rgb hue_rgb(double hue) {
    const double h6 = hue * 6.0;
    int i = static_cast<int>(std::floor(h6));
    // Taken before the sector is wrapped: hue 1.0 has i = 6 and f = 0, then wraps to sector 0, red
    // again.
    const double f = h6 - i;
    i = ((i % 6) + 6) % 6;
    const double q = 1.0 - f, t = f;
    double r = 0, g = 0, b = 0;
    switch (i) {
        case 0: r = 1, g = t, b = 0; break;
        case 1: r = q, g = 1, b = 0; break;
        case 2: r = 0, g = 1, b = t; break;
        case 3: r = 0, g = q, b = 1; break;
        case 4: r = t, g = 0, b = 1; break;
        default: r = 1, g = 0, b = q; break;
    }
    return {static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(b * 255)};
}

std::optional<Rgb> snapshot_entry_colour(const json* entry) {
    std::optional<Rgb> base;
    bool pulse = false;
    double phase = 0.0;
    std::string mode;
    std::vector<Rgb> colours;
    if (entry && entry->is_object()) {
        if (const auto it = entry->find("color"); it != entry->end()) base = _hex_to_rgb(_parse_hw_color(*it));
        if (const auto it = entry->find("pulse"); it != entry->end()) pulse = truthy(*it);
        if (const auto it = entry->find("phase"); it != entry->end()) phase = phase_of(*it);
        if (const auto it = entry->find("fx_mode"); it != entry->end() && it->is_string()) mode = it->get<std::string>();
        // Unreadable colours are dropped, so the cycle gets shorter instead of showing a gap.
        if (const auto it = entry->find("colors"); it != entry->end() && it->is_array()) {
            colours.reserve(it->size());
            for (const auto& c : *it)
                if (const auto rgb = _normalize_rgb(c)) colours.push_back(*rgb);
        }
    } else if (entry) {
        base = _hex_to_rgb(_parse_hw_color(*entry));
    }
    // The effects read the list, so a lone base colour stands in as its only member.
    if (colours.empty() && base) colours.push_back(*base);

    if (pulse) return pulse_colour(colours, phase, base);
    // One turn of the wheel takes 255 units of phase: 127.5 gives hue 0.5.
    if (mode == "RAINBOW") return hue_rgb(floor_mod(phase, 255.0) / 255.0);
    if (mode == "BREATH") {
        const Rgb c = colours.empty() ? Rgb{0, 255, 255} : colours.front();
        // Moves the sine from -1..1 to 0..1; at phase 0 the factor is 0.5 and a channel of 255
        // shows 127.
        const double factor = (std::sin(phase) + 1.0) / 2.0;
        return Rgb{static_cast<int>(c[0] * factor), static_cast<int>(c[1] * factor),
                       static_cast<int>(c[2] * factor)};
    }
    if (mode == "STROBE") {
        const Rgb c = colours.empty() ? Rgb{255, 255, 255} : colours.front();
        // Even whole phases are lit and odd ones black: 2.7 shows the colour, 3.2 does not.
        const double whole = std::trunc(phase);
        const bool on = floor_mod(whole, 2.0) == 0.0;
        return on ? c : Rgb{0, 0, 0};
    }
    if (mode == "FADE") return pulse_colour(colours, phase, base);
    // A mode not handled above paints the base only, even if that is nothing and the list has
    // colours.
    if (!mode.empty()) return base;
    if (base) return base;
    if (!colours.empty()) return colours.front();
    return std::nullopt;
}

}  // namespace vx::app

/*
 * Converts colours between text, JSON values and three components from 0 to 255. _coerce_rgb_slot
 * reads hex, comma lists and arrays, while _vyra_parse_color reads only text but also accepts
 * colour names through an installed resolver. That resolver is the one piece of shared state, and
 * a mutex guards each access to it.
 */
#include "colour_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "value_read.hpp"
#include "vx/text.hpp"
#include "vx/hex_rgb.hpp"

namespace vx::app::led {

namespace {

// Three hexadecimal pairs at the start of `s`.
std::optional<Rgb> hex_pairs(std::string_view s) {
    // Characters after the sixth are ignored, so a caller that wants an exact length checks it
    // first.
    if (s.size() < 6) return std::nullopt;
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(s[2 * i]), lo = hex_digit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit is the high half: "1a" gives 1 * 16 + 10 = 26.
        out[i] = hi * 16 + lo;
    }
    return out;
}

// Clamping comes before the cast because converting a double outside the range of int is
// undefined. 254.9 gives 254 and -3 gives 0.
int clamp_byte(double v) { return static_cast<int>(std::clamp(std::trunc(v), 0.0, 255.0)); }

std::optional<int> slot_component(const json& v) {
    // Refused first, so true is not taken for the number 1.
    if (v.is_boolean()) return std::nullopt;
    const auto d = any_number(v);
    if (!d) return std::nullopt;
    return clamp_byte(*d);
}

// Created on first use, so it is ready even for a call made during static initialisation.
std::mutex& resolver_mutex() {
    static std::mutex m;
    return m;
}
ColourNameResolver& resolver() {
    static ColourNameResolver r;
    return r;
}

}  // namespace

std::string _rgb_to_hex(int r, int g, int b) {
    // Seven characters and the terminator fill the buffer exactly; clamping keeps each component
    // at two digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", std::clamp(r, 0, 255), std::clamp(g, 0, 255),
                  std::clamp(b, 0, 255));
    return buf;
}

std::string _rgb_to_hex(const Rgb& rgb) { return _rgb_to_hex(rgb[0], rgb[1], rgb[2]); }

// Drops all leading # signs. Black stands for failure too, so the result cannot tell unreadable
// text from a real black.
Rgb _hex_to_rgb(const json& text) {
    if (!text.is_string()) return BLACK;
    std::string_view s = text.get_ref<const std::string&>();
    while (!s.empty() && s.front() == '#') s.remove_prefix(1);
    return hex_pairs(s).value_or(BLACK);
}

std::optional<Rgb> _coerce_rgb_slot(const json& value) {
    if (value.is_string()) {
        const std::string t = trim(value.get<std::string>());
        // Text of this shape is settled here: a bad digit gives nothing and the comma form is not
        // tried.
        if (t.size() == 7 && t[0] == '#') return hex_pairs(std::string_view(t).substr(1));
        if (t.find(',') == std::string::npos) return std::nullopt;
        const auto fields = split(t, ',');
        if (fields.size() < 3) return std::nullopt;
        Rgb out{};
        for (int i = 0; i < 3; ++i) {
            const auto d = decimal_from_text(fields[i]);
            if (!d) return std::nullopt;
            // Out-of-range fields are clamped, not refused: 300 becomes 255 and 12.7 becomes 12.
            // Fields after the third are ignored.
            out[i] = clamp_byte(*d);
        }
        return out;
    }
    if (value.is_array() && value.size() >= 3) {
        Rgb out{};
        for (int i = 0; i < 3; ++i) {
            const auto c = slot_component(value[i]);
            if (!c) return std::nullopt;
            out[i] = *c;
        }
        return out;
    }
    return std::nullopt;
}

std::string _format_rgb_slot(const Rgb& c) { return rgb_text(c); }

std::string _format_rgb_slot(const json& value) { return _format_rgb_slot(_coerce_rgb_slot(value).value_or(BLACK)); }

void set_colour_name_resolver(ColourNameResolver r) {
    std::scoped_lock lock(resolver_mutex());
    resolver() = std::move(r);
}

std::optional<std::string> _vyra_parse_color(const json& value) {
    if (!value.is_string()) return std::nullopt;
    std::string text = value.get<std::string>();
    // Only the part before the first bar counts, so "red|blue" is read as "red".
    if (const auto bar = text.find('|'); bar != std::string::npos) text.resize(bar);
    text = trim(text);
    const std::string lower = to_lower(text);
    if (lower.empty() || lower == "-" || lower == "none" || lower == "off" || lower == "null" || lower == "n/a")
        return std::nullopt;
    // Handed back as written with its letter case kept, whereas the other forms come out of
    // _rgb_to_hex in lower case.
    if (text.size() == 7 && text[0] == '#') return text;
    if (text.find(',') != std::string::npos) {
        const auto fields = split(text, ',');
        if (fields.size() < 3) return std::nullopt;
        Rgb out{};
        for (int i = 0; i < 3; ++i) {
            const auto n = whole_number(json(trim(fields[i])));
            if (!n) return std::nullopt;
            // "300,0,0" therefore gives "#ff0000".
            out[i] = static_cast<int>(std::clamp<long long>(*n, 0, 255));
        }
        return _rgb_to_hex(out);
    }
    // The resolver is copied under the lock and called after its release. Calling it with the
    // mutex held would block other threads during the lookup and deadlock if it installed a new
    // resolver.
    ColourNameResolver r;
    {
        std::scoped_lock lock(resolver_mutex());
        r = resolver();
    }
    if (!r) return std::nullopt;
    if (const auto rgb = r(text)) return _rgb_to_hex(*rgb);
    return std::nullopt;
}

}  // namespace vx::app::led

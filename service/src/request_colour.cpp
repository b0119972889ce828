/*
 * Reads a colour out of a request value and gives nothing for one that cannot be read. An array of
 * three goes through number by number; any other non-null value is turned into text and parsed by
 * colour_from_text.
 */
#include "lumora/request_colour.hpp"

#include "lumora/request_numbers.hpp"
#include "lumora/trace_text.hpp"
#include "vx/hex_rgb.hpp"
#include "vx/text.hpp"

namespace vx::lumora {

namespace {

std::optional<Rgb> colour_from_text(const std::string& raw) {
    std::string text = raw;
    const auto bar = text.find('|');
    // What follows a bar is dropped: "#FF8000|x" is read as "#FF8000".
    if (bar != std::string::npos) text.resize(bar);
    text = trim(text);
    if (text.size() == 7 && text[0] == '#') return read_hex_rgb(std::string_view(text).substr(1));
    std::string bare;
    // Brackets and spaces go first, so "[255, 0, 10]" splits into 255, 0 and 10.
    for (const char ch : text)
        if (ch != '[' && ch != ']' && ch != ' ') bare += ch;
    const auto parts = split(bare, ',');
    if (parts.size() != 3) return std::nullopt;
    Rgb c{};
    for (int k = 0; k < 3; ++k) {
        const auto v = _maybe_int(parts[k]);
        if (!v) return std::nullopt;
        c[k] = *v;
    }
    return c;
}

}  // namespace

std::optional<Rgb> normalize_color(const json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_array() && value.size() == 3) {
        Rgb c{};
        for (int k = 0; k < 3; ++k) {
            const auto v = json_whole_number(value[k]);
            if (!v) return std::nullopt;
            c[k] = *v;
        }
        return c;
    }
    return colour_from_text(text_form(value));
}

}  // namespace vx::lumora

/*
 * Turns a colour from JSON, written as "#" and six hex digits or as three whole numbers, into the
 * one text form "r,g,b". Input that fits neither form gives nullopt, so a caller can try another
 * source or keep its default.
 */
#include "cuevane/colours.hpp"

#include "cuevane/vendor_palette.hpp"
#include "vx/game_db.hpp"
#include "vx/text.hpp"

namespace vx::cuevane {

namespace {

// Whole numbers of any length keep their value as text ("007" is 7).
std::string without_leading_zeros(const std::string& digits) {
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

}  // namespace

std::optional<std::string> _normalize_color(const json& value) {
    if (!json_truthy(value)) return std::nullopt;
    // A JSON array is read through its text: [255, 0, 7] dumps as "[255,0,7]", and the stripping
    // of brackets below leaves "255,0,7".
    std::string text = value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', false, json::error_handler_t::replace);
    const size_t bar = text.find('|');
    // Text from the first bar on is dropped, so "1,2,3|x" reads as "1,2,3".
    if (bar != std::string::npos) text.resize(bar);
    text = trim(text);

    if (text.size() == 7 && text[0] == '#') {
        const auto rgb = hex_to_rgb_tuple(text);
        if (!rgb) return std::nullopt;
        return rgb_tuple_to_str(*rgb);
    }

    std::string bare;
    for (const char c : text)
        if (c != '[' && c != ']' && c != ' ') bare += c;
    const std::vector<std::string> parts = split(bare, ',');
    if (parts.size() != 3) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < 3; ++i) {
        if (!all_digits(parts[i])) return std::nullopt;
        if (i) out += ',';
        out += without_leading_zeros(parts[i]);
    }
    return out;
}

}  // namespace vx::cuevane

/*
 * Makes short one-line JSON text, cutting it by characters rather than bytes.
 */
#include "vx/short_json.hpp"

#include "vx/utf8.hpp"

namespace vx {

std::string shorten_text(const std::string& text, std::size_t limit) {
    const std::size_t n = utf8_length(text);
    if (n <= limit) return text;
    // The note comes on top of `limit`: "abcdef" cut at 4 gives "abcd...(6 chars)".
    return utf8_prefix(text, limit) + "...(" + std::to_string(n) + " chars)";
}

std::string _short_json(const json& value, std::size_t limit) {
    std::string text;
    try {
        const nlohmann::json sorted = value;  // std::map keys: sorted by code point
        // Invalid UTF-8 is replaced here; by default dump would throw and the whole value would be
        // shown as unprintable.
        text = sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        text = "<unprintable>";
    }
    return shorten_text(text, limit);
}

}  // namespace vx

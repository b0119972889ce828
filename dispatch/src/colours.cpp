#include "cuevane/colours.hpp"

#include "vx/game_db.hpp"
#include "vx/text.hpp"

namespace vx {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whole numbers of any length keep their value as text ("007" is 7).
std::string without_leading_zeros(const std::string& digits) {
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

}  // namespace

std::optional<std::string> _normalize_color(const json& value) {
    if (!json_truthy(value)) return std::nullopt;
    std::string text = value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', false, json::error_handler_t::replace);
    const size_t bar = text.find('|');
    if (bar != std::string::npos) text.resize(bar);
    text = trim(text);

    if (text.size() == 7 && text[0] == '#') {
        std::string out;
        for (int i = 0; i < 3; ++i) {
            const int hi = hex_digit(text[1 + 2 * i]), lo = hex_digit(text[2 + 2 * i]);
            if (hi < 0 || lo < 0) return std::nullopt;
            if (i) out += ',';
            out += std::to_string(hi * 16 + lo);
        }
        return out;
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

}  // namespace vx

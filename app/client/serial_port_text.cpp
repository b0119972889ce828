#include "serial_port_text.hpp"

#include <cctype>

#include "vx/text.hpp"

namespace vx::app {

namespace {

bool com_digits(std::string_view s) {
    if (s.size() < 4 || !starts_with_ci(s, "COM")) return false;
    for (std::size_t i = 3; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

}  // namespace

std::optional<std::string> _normalize_serial_port(const json& value) {
    if (value.is_null()) return std::nullopt;
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    text = trim(text);
    while (!text.empty() && text.front() == '"') text.erase(text.begin());
    while (!text.empty() && text.back() == '"') text.pop_back();
    while (!text.empty() && text.back() == ':') text.pop_back();
    if (text.empty()) return std::nullopt;
    const std::string lower = to_lower(text);
    if (lower == "auto" || lower == "(auto)" || lower == "none") return std::nullopt;
    if (com_digits(text)) {
#ifdef _WIN32
        return to_upper(text);
#else
        return text;
#endif
    }
    if (text.size() > 4 && text.compare(0, 4, "\\\\.\\") == 0 && com_digits(std::string_view(text).substr(4)))
        return text;
    if (text.rfind("/dev/", 0) == 0) return text;
    return std::nullopt;
}

}  // namespace vx::app

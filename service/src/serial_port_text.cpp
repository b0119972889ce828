#include "lumora/serial_port_text.hpp"

#include "lumora/service_env.hpp"
#include "lumora/trace_text.hpp"
#include "vx/text.hpp"

namespace vx::lumora {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string _normalize_serial_port(std::string_view text, bool windows) {
    std::string s = trim(text);
    const auto b = s.find_first_not_of('"');
    if (b == std::string::npos) return "";
    s = trim(s.substr(b, s.find_last_not_of('"') - b + 1));
    while (!s.empty() && s.back() == ':') s.pop_back();
    if (s.empty()) return "";
    if (equals_ci(s, "auto") || equals_ci(s, "(auto)") || equals_ci(s, "none")) return "";
    if (s == EMULATOR_PORT_TOKEN || equals_ci(s, "emulator") || equals_ci(s, "trevlo-emulator") ||
        equals_ci(s, "trevlo_emulator") || equals_ci(s, "trevlo emulator"))
        return EMULATOR_PORT_TOKEN;
    auto com_number_at = [&](std::size_t pos) {
        if (s.size() <= pos + 3 || !equals_ci(s.substr(pos, 3), "COM")) return false;
        for (std::size_t i = pos + 3; i < s.size(); ++i)
            if (!is_digit(s[i])) return false;
        return true;
    };
    if (com_number_at(0)) return windows ? to_upper(s) : s;
    if (s.size() > 4 && s.compare(0, 4, "\\\\.\\") == 0 && com_number_at(4)) return s;
    if (s.rfind("/dev/", 0) == 0) return s;
    return "";
}

std::string _normalize_serial_port(std::string_view text) {
#ifdef _WIN32
    return _normalize_serial_port(text, true);
#else
    return _normalize_serial_port(text, false);
#endif
}

std::string _normalize_serial_port(const std::string& text) { return _normalize_serial_port(std::string_view(text)); }

std::string _normalize_serial_port(const json& value) {
    if (value.is_null()) return "";
    return _normalize_serial_port(text_form(value));
}

}  // namespace vx::lumora

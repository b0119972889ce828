/*
 * Cleans a port name as typed or pasted and accepts only the forms known here: COM with a number,
 * the same behind a device prefix, or a path under /dev/. An empty result stands for no particular
 * port, whether the text asked for that or wasn't understood.
 */
#include "vx/serial_port_text.hpp"

#include "vx/platform_info.hpp"
#include "vx/text.hpp"

namespace vx {

namespace {

// True when COM and at least one digit fill the text from `pos` to its end, so "COM" and "COM3x"
// both fail.
bool com_number_at(std::string_view s, std::size_t pos) {
    if (s.size() <= pos + 3 || !equals_ci(s.substr(pos, 3), "COM")) return false;
    for (std::size_t i = pos + 3; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

std::string serial_port_cleaned(std::string_view text) {
    std::string s = trim(text);
    const auto b = s.find_first_not_of('"');
    if (b == std::string::npos) return "";
    // Trimmed again for blanks inside the quotes; the colon goes last, so a quoted " COM3: " gives
    // COM3.
    s = trim(s.substr(b, s.find_last_not_of('"') - b + 1));
    while (!s.empty() && s.back() == ':') s.pop_back();
    return s;
}

std::string serial_port_name(std::string_view text, bool windows) {
    const std::string s = serial_port_cleaned(text);
    if (s.empty() || equals_ci(s, "auto") || equals_ci(s, "(auto)") || equals_ci(s, "none")) return "";
    // Upper case is applied on Windows only: "com3" becomes "COM3" there and stays as written
    // elsewhere.
    if (com_number_at(s, 0)) return windows ? to_upper(s) : s;
    if (s.size() > 4 && s.compare(0, 4, "\\\\.\\") == 0 && com_number_at(s, 4)) return s;
    if (s.rfind("/dev/", 0) == 0) return s;
    return "";
}

std::string serial_port_name(std::string_view text) { return serial_port_name(text, is_windows()); }

}  // namespace vx

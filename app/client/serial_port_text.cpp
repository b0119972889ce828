#include "serial_port_text.hpp"

#include <cctype>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "vx/text.hpp"

namespace vx::app {

namespace {

bool com_digits(std::string_view s) {
    if (s.size() < 4 || !starts_with_ci(s, "COM")) return false;
    for (std::size_t i = 3; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// A /dev/ path reaches the service only when it names a device: with "." and
// ".." resolved (and links, when it exists) it stays under /dev/, and an
// existing one is a character device. "/dev/../etc/passwd" or a plain file
// under /dev/shm would otherwise be handed to the driver as a "port".
bool is_device_path(const std::string& text) {
    namespace fs = std::filesystem;
    const auto under_dev = [](const fs::path& p) {
        const std::string s = p.generic_string();
        return s.rfind("/dev/", 0) == 0 && s.size() > 5;
    };
    const fs::path lexical = fs::path(text).lexically_normal();
    if (!under_dev(lexical)) return false;
    std::error_code ec;
    if (!fs::exists(lexical, ec)) return !ec;
    const fs::path real = fs::canonical(lexical, ec);
    if (ec || !under_dev(real)) return false;
#ifdef _WIN32
    return true;
#else
    struct stat st {};
    return ::stat(real.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
#endif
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
    if (text.rfind("/dev/", 0) == 0 && is_device_path(text)) return text;
    return std::nullopt;
}

}  // namespace vx::app

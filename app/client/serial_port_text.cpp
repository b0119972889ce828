#include "serial_port_text.hpp"

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "vx/serial_port_text.hpp"

namespace vx::app {

namespace {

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
    const std::string name = serial_port_name(value.is_string() ? value.get<std::string>() : value.dump());
    if (name.empty() || (name.rfind("/dev/", 0) == 0 && !is_device_path(name))) return std::nullopt;
    return name;
}

}  // namespace vx::app

#pragma once
// The about box's facts, widget-free: the application's identity record, the
// runtime mode, the licence and notices texts with their built-in fallbacks,
// and the system report the box copies.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "lumora_detect.hpp"

namespace vx::app {

struct AppInfo {
    std::string name = "Vexilon";
    std::string subtitle = "Arcade Lighting & Control Platform";
    std::string semver;
    std::string channel = "STABLE";
    std::string build_date;
    std::string arch;
    std::string os;
    std::string mode;
    int nodes = 0;
};

// "x64" for any machine name with 64 in it, else the name lower-cased, or "unknown".
std::string arch_label(const std::string& machine);
// The platform's machine and system names.
std::string machine_name();
std::string os_label();

// `version_text`: the application's version text ("v2.0.0 Networked ...");
// `endpoint`: the client's host:port label.
std::string _get_runtime_mode(const std::string& version_text, const std::string& endpoint);
AppInfo _get_app_info(const std::string& version_text, const std::string& endpoint, bool connected);

// The built-in texts, used when the files cannot be found or read.
const std::string& builtin_license_text();
const std::string& builtin_notices_text();

// Beside the program (and its unpacked resources), the working folder, then the asset lookup.
std::optional<std::filesystem::path> _resolve_text_file_path(const std::string& filename,
                                                             const std::filesystem::path& program_dir);
// The text and the path read (nothing when not found); "WARN: " lines on `log`.
std::pair<std::string, std::optional<std::filesystem::path>> _read_text_file_with_fallback(
    const std::string& filename, const std::string& fallback, const std::filesystem::path& program_dir,
    std::ostream& log);

// The eight lines "Copy System Info" puts on the clipboard.
std::string system_report(const AppInfo& info, const LumoraDetection& detection);

}  // namespace vx::app

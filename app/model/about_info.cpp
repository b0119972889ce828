/*
 * Collects the facts and texts of an about box. _get_app_info fills one record from the version
 * text, the endpoint and the platform queries, and system_report turns that record plus a
 * detection result into plain lines. The text reader tries a fixed order of places and hands back
 * the caller's fallback, with a warning on the log, when no file is found or the read fails. The
 * built-in texts are function-local statics, so references to them stay valid until the program
 * ends.
 */
#include "about_info.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <system_error>

#include "asset_path.hpp"
#include "vx_build_date.hpp"
#include "vx/text.hpp"
#include "vx/utf8.hpp"

#ifndef _WIN32
#include <sys/utsname.h>
#endif


namespace vx::app {

namespace fs = std::filesystem;

// The 64 test is a substring match on the trimmed, lower-cased name: "AMD64" and "x86_64" both
// give "x64", while "i686" stays "i686".
std::string arch_label(const std::string& machine) {
    const std::string m = to_lower(trim(machine));
    if (m.find("64") != std::string::npos) return "x64";
    return m.empty() ? "unknown" : m;
}

// On Windows the answer is fixed when the program is compiled, so a 32-bit build reports "x86"
// even on a 64-bit system. Elsewhere the running system is asked.
std::string machine_name() {
#ifdef _WIN32
    // The program's own architecture, by the macros of either compiler family
    // (mingw-w64 defines no _M_X64).
#if defined(__x86_64__) || defined(_M_X64) || defined(_M_AMD64)
    return "AMD64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "ARM64";
#elif defined(_WIN64)
    return "x64";
#else
    return "x86";
#endif
#else
    utsname u{};
    // An empty name on failure is what arch_label turns into "unknown".
    if (::uname(&u) != 0) return {};
    return u.machine;
#endif
}

std::string os_label() {
#ifdef _WIN32
    return "Windows";
#else
    utsname u{};
    if (::uname(&u) != 0 || !*u.sysname) return "Unknown";
    return u.sysname;
#endif
}

std::string _get_runtime_mode(const std::string& version_text, const std::string& endpoint) {
    if (to_lower(version_text).find("network") != std::string::npos ||
        to_lower(endpoint).find("network") != std::string::npos)
        return "Networked";
    return "Standalone";
}

namespace {

std::string app_semver(const std::string& version_text) {
    // A letter may lead the number ("v2.0.0"); a digit or a dot may not, so
    // "1.2.3.4" is not read as 2.3.4.
    static const std::regex numbers(R"((^|[^0-9.])([0-9]+\.[0-9]+\.[0-9]+))");
    // Group 1 holds the character before the number, or nothing at the start of the text, so the
    // number itself has to be taken from group 2.
    std::smatch m;
    return std::regex_search(version_text, m, numbers) ? m[2].str() : "0.0.0";
}

}  // namespace

AppInfo _get_app_info(const std::string& version_text, const std::string& endpoint, bool connected) {
    AppInfo info;
    info.semver = app_semver(version_text);
    info.build_date = VX_BUILD_DATE;
    info.arch = arch_label(machine_name());
    info.os = os_label();
    info.mode = _get_runtime_mode(version_text, endpoint);
    info.nodes = connected ? 1 : 0;
    return info;
}

const std::string& builtin_license_text() {
    static const std::string text =
        "MIT License\n"
        "\n"
        "Copyright (c) 2026 The Vexilon Developers\n"
        "\n"
        "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
        "of this software and associated documentation files (the \"Software\"), to deal\n"
        "in the Software without restriction, including without limitation the rights\n"
        "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
        "copies of the Software, and to permit persons to whom the Software is\n"
        "furnished to do so, subject to the following conditions:\n"
        "\n"
        "The above copyright notice and this permission notice shall be included in all\n"
        "copies or substantial portions of the Software.\n"
        "\n"
        "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
        "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
        "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
        "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
        "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
        "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
        "SOFTWARE.\n";
    return text;
}

const std::string& builtin_notices_text() {
    static const std::string text =
        "Third-Party Notices\n"
        "\n"
        "Lumora\n"
        "- Purpose: Required lighting engine for Vexilon\n"
        "- License: TBD\n"
        "- Copyright (c) 2026 The Vexilon Developers\n"
        "- Source: Internal component\n"
        "- Notes: Required for LED and lighting features.\n"
        "\n"
        "A packaged build that lacks this file should ship THIRD_PARTY_NOTICES.txt next to the\n"
        "application's executable.\n";
    return text;
}

// Returns the first candidate that is a regular file, so a copy beside the program wins over one
// in the working folder. An empty `program_dir` drops the first two candidates.
std::optional<fs::path> _resolve_text_file_path(const std::string& filename, const fs::path& program_dir) {
    std::vector<fs::path> candidates;
    if (!program_dir.empty()) {
        candidates.push_back(program_dir / filename);
        candidates.push_back(program_dir / "_internal" / filename);
    }
    // With an error code a working folder that cannot be determined is skipped, where the plain
    // overload would throw.
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec) candidates.push_back(cwd / filename);
    // asset_path returns a path even when nothing exists there, so this candidate needs the file
    // test below like the others.
    candidates.push_back(asset_path(filename));
    std::vector<fs::path> seen;
    for (auto c : candidates) {
        // Normalising makes equal places compare equal, so a program folder that is also the
        // working folder is tested once. It works on the text of the path alone and does not
        // follow links.
        c = c.lexically_normal();
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
        seen.push_back(c);
        // A folder with the wanted name, or a path that cannot be queried, gives false here and
        // the search goes on.
        if (fs::is_regular_file(c, ec)) return c;
    }
    return std::nullopt;
}

// The path in the result is set only when the text came from that file; with either fallback it is
// empty, which lets a caller tell the two apart.
std::pair<std::string, std::optional<fs::path>> _read_text_file_with_fallback(const std::string& filename,
                                                                              const std::string& fallback,
                                                                              const fs::path& program_dir,
                                                                              std::ostream& log) {
    const auto path = _resolve_text_file_path(filename, program_dir);
    if (!path) {
        log << "WARN: " << filename << " not found. Using embedded fallback text." << std::endl;
        return {fallback, std::nullopt};
    }
    // Binary mode keeps the line endings exactly as stored.
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream ss;
    if (in) ss << in.rdbuf();
    // The state of `in` is tested, not that of `ss`: inserting an empty file sets the fail bit on
    // `ss` only. An empty file therefore gives an empty text with its path, not the fallback.
    if (!in || in.bad()) {
        log << "WARN: Failed to read " << filename << " from " << path->string()
            << ": could not read the file. Using fallback text." << std::endl;
        return {fallback, std::nullopt};
    }
    // Undecodable bytes are dropped, not shown as replacement marks.
    std::string text = utf8_repaired(ss.str());
    // The mark takes three bytes in UTF-8, hence the erase length. Marks that the file itself
    // contained are removed as well.
    for (std::size_t at; (at = text.find("\xEF\xBF\xBD")) != std::string::npos;) text.erase(at, 3);
    return {text, path};
}

std::string system_report(const AppInfo& info, const LumoraDetection& d) {
    std::string r;
    r += info.name + "\n";
    r += "Version: " + info.semver + "\n";
    r += "Build: " + info.build_date + " | Arch: " + info.arch + " | OS: " + info.os + "\n";
    r += std::string("Lumora: ") + (d.detected ? "Detected" : "Not Detected") + "\n";
    r += "Lumora Version: " + d.version.value_or("Unknown") + "\n";
    r += "Lumora Path: " + d.path.value_or("\xE2\x80\x94") + "\n";
    r += "Mode: " + info.mode + "\n";
    r += "Nodes: " + std::to_string(info.nodes) + "\n";
    return r;
}

}  // namespace vx::app

#pragma once
// The small file, name and platform checks the service client's room shares
// (detection, launcher, port listing, child programs, browser opener). None
// of them throws: a path that cannot be examined simply does not count.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "vx/text.hpp"
#include "vx/user_path.hpp"
#include "vx/win_text.hpp"

namespace vx::app::client_files {

inline constexpr bool ON_WINDOWS =
#ifdef _WIN32
    true;
#else
    false;
#endif

inline bool is_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

inline bool is_dir(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
}

// `s` ends in `tail`, ASCII letters compared without regard to case.
inline bool ends_with_ci(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && equals_ci(s.substr(s.size() - tail.size()), tail);
}

// The file name ends in ".exe", any case.
inline bool is_exe_name(const std::filesystem::path& p) { return ends_with_ci(path_to_utf8(p.filename()), ".exe"); }

// Off Windows: the file may be run by this user. On Windows never (only the
// name tells there).
inline bool has_execute_permission(const std::filesystem::path& p) {
#ifdef _WIN32
    (void)p;
    return false;
#else
    return ::access(p.c_str(), X_OK) == 0;
#endif
}

#ifdef _WIN32
using vx::win::narrow;
using vx::win::widen;
#endif

}  // namespace vx::app::client_files

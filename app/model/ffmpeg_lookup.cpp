/*
 * Finds ffmpeg by trying candidates in a fixed order and returning the first that passes
 * is_runnable, so a copy in the program's own folders wins over one on the PATH.
 */
#include "ffmpeg_lookup.hpp"

#include <system_error>

#include "vx/app_paths.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

namespace {

bool is_runnable(const std::filesystem::path& p) {
    std::error_code ec;
    // With ec a missing or unreadable entry gives false instead of an exception, so the search
    // goes on.
    if (!std::filesystem::is_regular_file(p, ec)) return false;
#ifdef _WIN32
    return true;
#else
    // One of the three execute bits is enough, whether or not it applies to the current user: mode
    // 0640 is passed over, 0750 is taken.
    const auto perms = std::filesystem::status(p, ec).permissions();
    return (perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                     std::filesystem::perms::others_exec)) != std::filesystem::perms::none;
#endif
}

}  // namespace

std::optional<std::filesystem::path> find_ffmpeg_in(const std::filesystem::path& exe_dir,
                                                    const std::string& search_path) {
#ifdef _WIN32
    const char* exe = "ffmpeg.exe";
    const char sep = ';';
#else
    const char* exe = "ffmpeg";
    const char sep = ':';
#endif
    // An empty or relative program folder skips this step and leaves the PATH alone to search.
    if (!exe_dir.empty() && exe_dir.is_absolute()) {
        for (const auto& dir : {exe_dir / "assets", exe_dir / "_internal" / "assets"}) {
            const auto candidate = dir / exe;
            if (is_runnable(candidate)) return candidate;
        }
    }
    for (const auto& entry : split(search_path, sep)) {
        // An empty or relative entry means the working folder (or a folder
        // below it): never looked in.
        const std::filesystem::path dir = path_from_utf8(entry);
        if (entry.empty() || !dir.is_absolute()) continue;
        const auto candidate = dir / exe;
        if (is_runnable(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_ffmpeg() { return find_ffmpeg_in(executable_dir(), env_or("PATH")); }

}  // namespace vx::app

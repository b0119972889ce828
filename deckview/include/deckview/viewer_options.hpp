#pragma once
// The viewer's command line and default paths.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vx::deckview {

namespace fs = std::filesystem;

inline constexpr const char* DEFAULT_UDP_HOST = "127.0.0.1";
inline constexpr int DEFAULT_UDP_PORT = 7789;
inline constexpr int DEFAULT_WIDTH = 400;

// The root is the folder above the one that holds the viewer's program.
fs::path viewer_root(const fs::path& exe_dir);
fs::path _default_image_path(const fs::path& exe_dir);
fs::path _default_layout_path(const fs::path& exe_dir);
fs::path _default_design_path(const fs::path& exe_dir);
fs::path _default_log_path(const fs::path& exe_dir);

// A leading "~" (alone or before a separator) becomes the home folder.
fs::path expand_user(const std::string& path);

// TREVLO_ALWAYS_ON_TOP: unset is on; "0", "false", "no" and "off" (any case,
// blanks ignored) are off; every other value is on.
bool always_on_top_from_env(const char* value);

struct ViewerOptions {
    fs::path image;
    fs::path layout;
    fs::path design;
    fs::path log_file;
    std::string udp_host = DEFAULT_UDP_HOST;
    int udp_port = DEFAULT_UDP_PORT;
    int width = DEFAULT_WIDTH;
    bool always_on_top = true;
};

struct ParsedArgs {
    enum class Outcome { Run, Help, Usage };
    Outcome outcome = Outcome::Run;
    ViewerOptions options;
    std::string text;  // help text for Help; usage and error for Usage
};

// args without the program name; env_always_on_top is TREVLO_ALWAYS_ON_TOP
// (nullptr when unset).
ParsedArgs parse_viewer_args(const std::vector<std::string>& args, const fs::path& exe_dir,
                             const char* env_always_on_top);

std::string viewer_usage();
std::string viewer_help();

}  // namespace vx::deckview

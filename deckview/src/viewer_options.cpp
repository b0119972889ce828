/*
 * Turns the viewer's command line into its options, or into help or usage text for the caller to
 * show. One pass over the arguments collects raw strings; paths, host and numbers are converted
 * afterwards, so a later value replaces an earlier one before it is checked. Options that were not
 * given fall back to files beside the program's folder, to the environment, or to the defaults
 * held in ViewerOptions.
 */
#include "deckview/viewer_options.hpp"

#include <algorithm>
#include <limits>
#include <cstdlib>
#include <map>
#include <regex>

#include "vx/number_text.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

namespace vx::deckview {

// Works on the path text alone: /opt/vx/deckview gives /opt/vx. With a trailing slash, parent_path
// would merely strip the slash and the data folder would be looked for one level too deep.
fs::path viewer_root(const fs::path& exe_dir) { return exe_dir.parent_path(); }

namespace {
fs::path deck_folder(const fs::path& exe_dir) { return viewer_root(exe_dir) / "data" / "decks" / "Trevlo"; }
}  // namespace

fs::path _default_image_path(const fs::path& exe_dir) { return deck_folder(exe_dir) / "background.png"; }
fs::path _default_layout_path(const fs::path& exe_dir) { return deck_folder(exe_dir) / "layout.json"; }
fs::path _default_design_path(const fs::path& exe_dir) { return deck_folder(exe_dir) / "design.json"; }
fs::path _default_log_path(const fs::path& exe_dir) { return viewer_root(exe_dir) / "data" / "logs" / "deckview.log"; }

// The vx:: prefix is needed: inside this namespace the bare name finds this function and hides the
// shared one.
fs::path expand_user(const std::string& path) { return fs::path(vx::expand_user(std::string_view(path))); }

// On unless plainly switched off: an unset, empty or unknown value gives true. Case and outer
// blanks do not matter, so " FALSE " switches it off.
bool always_on_top_from_env(const char* value) {
    if (!value) return true;
    const std::string v = to_lower(trim(value));
    return !(v == "0" || v == "false" || v == "no" || v == "off");
}

std::string viewer_usage() {
    return "usage: deckview [-h] [--image IMAGE] [--layout LAYOUT] [--design DESIGN]\n"
           "                [--log-file LOG_FILE] [--udp-host UDP_HOST]\n"
           "                [--udp-port UDP_PORT] [--width WIDTH]\n"
           "                [--always-on-top | --no-always-on-top]\n";
}

std::string viewer_help() {
    return viewer_usage() +
           "\n"
           "Standalone Trevlo LED board emulator (UDP viewer)\n"
           "\n"
           "options:\n"
           "  -h, --help            show this help message and exit\n"
           "  --image IMAGE         Path to board background image\n"
           "  --layout LAYOUT       Path to layout.json\n"
           "  --design DESIGN       Path to design.json\n"
           "  --log-file LOG_FILE   Path to emulator log file\n"
           "  --udp-host UDP_HOST   UDP bind host\n"
           "  --udp-port UDP_PORT   UDP bind port for frame updates\n"
           "  --width WIDTH         Initial window width\n"
           "  --always-on-top       Keep emulator window above other windows.\n"
           "  --no-always-on-top    Allow other windows to cover the emulator.\n";
}

namespace {

// The range is checked before the cast, so 99999999999 is refused instead of wrapping to some
// other number.
std::optional<int> parse_int(const std::string& text) {
    const auto n = read_whole(text);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*n);
}

// Tells a value such as "-5" or "-.5" from an option name. The whole text must match, so "-5x"
// still counts as an option.
bool looks_negative_number(const std::string& s) {
    static const std::regex re(R"(^-\d+$|^-\d*\.\d+$)");
    return std::regex_match(s, re);
}

ParsedArgs usage_error(const std::string& message) {
    ParsedArgs r;
    r.outcome = ParsedArgs::Outcome::Usage;
    r.text = viewer_usage() + "deckview: error: " + message + "\n";
    return r;
}

}  // namespace

// Help returns as soon as it is reached, before unknown arguments are reported or numbers
// converted: "--width abc -h" shows help. An error returned earlier in the list still wins over
// it.
ParsedArgs parse_viewer_args(const std::vector<std::string>& args, const fs::path& exe_dir,
                             const char* env_always_on_top) {
    static const std::vector<std::string> valued = {"--image",    "--layout",   "--design", "--log-file",
                                                    "--udp-host", "--udp-port", "--width"};
    std::map<std::string, std::string> values;
    std::optional<std::string> window_flag;  // the first of the two exclusive flags seen
    std::vector<std::string> unknown;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            ParsedArgs r;
            r.outcome = ParsedArgs::Outcome::Help;
            r.text = viewer_help();
            return r;
        }
        if (a == "--always-on-top" || a == "--no-always-on-top") {
            // Repeating the same flag is allowed; just the opposite one is refused.
            if (window_flag && *window_flag != a)
                return usage_error("argument " + a + ": not allowed with argument " + *window_flag);
            window_flag = a;
            continue;
        }
        const auto eq = a.find('=');
        // Without a "=", eq is npos and the name is the whole argument.
        const std::string name = a.substr(0, eq);
        if (std::find(valued.begin(), valued.end(), name) == valued.end()) {
            // Kept for later so that one message can name them all, in the order given.
            unknown.push_back(a);
            continue;
        }
        if (eq != std::string::npos) {
            // The joined form takes the rest as it stands, so it can carry an empty value or one
            // that starts with a dash.
            values[name] = a.substr(eq + 1);
            continue;
        }
        // "--image --width 5" fails here because the next option must not be swallowed as a path,
        // while "--width -5" passes as a negative number.
        if (i + 1 >= args.size() || (args[i + 1].rfind('-', 0) == 0 && !looks_negative_number(args[i + 1])))
            return usage_error("argument " + name + ": expected one argument");
        values[name] = args[++i];
    }
    if (!unknown.empty()) return usage_error("unrecognized arguments: " + join(unknown, " "));

    ParsedArgs r;
    ViewerOptions& o = r.options;
    auto path_of = [&](const char* key, const fs::path& fallback) {
        const auto it = values.find(key);
        // "~" is expanded in given paths; the defaults are used unchanged.
        return it == values.end() ? fallback : expand_user(it->second);
    };
    o.image = path_of("--image", _default_image_path(exe_dir));
    o.layout = path_of("--layout", _default_layout_path(exe_dir));
    o.design = path_of("--design", _default_design_path(exe_dir));
    o.log_file = path_of("--log-file", _default_log_path(exe_dir));

    if (const auto it = values.find("--udp-host"); it != values.end()) {
        const std::string host = trim(it->second);
        o.udp_host = host.empty() ? DEFAULT_UDP_HOST : host;
    }
    // The port is converted before the width, so with two bad numbers the port is the one
    // reported. An absent option leaves its ViewerOptions default in place.
    for (const auto& [key, target] : {std::pair{"--udp-port", &o.udp_port}, std::pair{"--width", &o.width}}) {
        const auto it = values.find(key);
        if (it == values.end()) continue;
        const auto n = parse_int(it->second);
        if (!n) return usage_error(std::string("argument ") + key + ": invalid int value: '" + it->second + "'");
        *target = *n;
    }
    // A whole number that is no port falls back to the default port.
    if (o.udp_port < 1 || o.udp_port > 65535) o.udp_port = DEFAULT_UDP_PORT;

    // A flag on the command line beats the environment, whichever way either points.
    if (window_flag)
        o.always_on_top = *window_flag == "--always-on-top";
    else
        o.always_on_top = always_on_top_from_env(env_always_on_top);
    return r;
}

}  // namespace vx::deckview

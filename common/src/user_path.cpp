/*
 * Turns text as a user writes it into a filesystem path, and paths back into text, with UTF-8 on
 * the text side. A leading ~ is expanded first, then the variables, and the result is normalised
 * last. Variables that are not set stay in the text as written.
 */
#include "vx/user_path.hpp"

#include "vx/text.hpp"

#include <string>

namespace vx {

namespace fs = std::filesystem;

namespace {

bool is_var_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string home_dir() {
#ifdef _WIN32
    return env_or("USERPROFILE");
#else
    return env_or("HOME");
#endif
}

}  // namespace

fs::path path_from_utf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string path_to_utf8(const fs::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

std::FILE* open_file(const fs::path& path, const char* mode) {
#ifdef _WIN32
    std::wstring wide_mode;
    for (const char* m = mode; *m; ++m) wide_mode += static_cast<wchar_t>(*m);
    return _wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

std::string expand_vars(std::string_view text) {
    const std::string s(text);
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '$' && i + 1 < s.size()) {
            size_t end = 0;
            std::string name;
            if (s[i + 1] == '{') {
                end = s.find('}', i + 2);
                if (end != std::string::npos) {
                    // In "${HOME}/x" with i = 0 the brace closes at 6, so the name is the 4
                    // characters from 2, and copying resumes at 7.
                    name = s.substr(i + 2, end - i - 2);
                    ++end;
                }
            } else {
                end = i + 1;
                while (end < s.size() && is_var_char(s[end])) ++end;
                name = s.substr(i + 1, end - i - 1);
            }
            if (!name.empty() && end != std::string::npos) {
                if (env_is_set(name.c_str())) {
                    // The value goes straight to the output and is not scanned again, so a "$"
                    // inside it stays as it is.
                    out += env_or(name.c_str());
                    i = end;
                    continue;
                }
            }
        }
#ifdef _WIN32
        if (s[i] == '%') {
            const size_t end = s.find('%', i + 1);
            // Two signs in a row hold no name: the first is copied, and the second may still open
            // one.
            if (end != std::string::npos && end > i + 1) {
                const std::string name = s.substr(i + 1, end - i - 1);
                if (env_is_set(name.c_str())) {
                    out += env_or(name.c_str());
                    i = end + 1;
                    continue;
                }
            }
        }
#endif
        out += s[i++];
    }
    return out;
}

std::string expand_user(std::string_view text) {
    std::string s(text);
    // Only a ~ that stands alone or before a separator means the home folder; "~name" is left as
    // it is.
    if (!s.empty() && s[0] == '~' && (s.size() == 1 || s[1] == '/' || s[1] == '\\')) {
        const std::string home = home_dir();
        if (!home.empty()) s = home + s.substr(1);
    }
    return s;
}

fs::path expand_user_path(std::string_view text) {
    const std::string s = expand_vars(expand_user(text));
    if (s.empty()) return {};
    fs::path p = path_from_utf8(s).lexically_normal();
    // The root has no relative part, so "/" is not touched here.
    if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();  // "logs/" -> "logs"
    return p;
}

}  // namespace vx

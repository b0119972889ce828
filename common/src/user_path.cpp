#include "vx/user_path.hpp"

#include <cstdlib>
#include <string>

namespace vx {

namespace fs = std::filesystem;

namespace {

bool is_var_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string home_dir() {
#ifdef _WIN32
    const char* h = std::getenv("USERPROFILE");
#else
    const char* h = std::getenv("HOME");
#endif
    return h ? h : "";
}

}  // namespace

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
                    name = s.substr(i + 2, end - i - 2);
                    ++end;
                }
            } else {
                end = i + 1;
                while (end < s.size() && is_var_char(s[end])) ++end;
                name = s.substr(i + 1, end - i - 1);
            }
            if (!name.empty() && end != std::string::npos) {
                if (const char* v = std::getenv(name.c_str())) {
                    out += v;
                    i = end;
                    continue;
                }
            }
        }
#ifdef _WIN32
        if (s[i] == '%') {
            const size_t end = s.find('%', i + 1);
            if (end != std::string::npos && end > i + 1) {
                if (const char* v = std::getenv(s.substr(i + 1, end - i - 1).c_str())) {
                    out += v;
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
    if (!s.empty() && s[0] == '~' && (s.size() == 1 || s[1] == '/' || s[1] == '\\')) {
        const std::string home = home_dir();
        if (!home.empty()) s = home + s.substr(1);
    }
    return s;
}

fs::path expand_user_path(std::string_view text) {
    const std::string s = expand_vars(expand_user(text));
    if (s.empty()) return {};
    fs::path p = fs::path(s).lexically_normal();
    if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();  // "logs/" -> "logs"
    return p;
}

}  // namespace vx

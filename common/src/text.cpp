/*
 * Helpers for plain text, local time and environment variables. Case changes touch ASCII letters
 * only, so the bytes of UTF-8 sequences pass through unchanged and the C locale has no say. The
 * comparisons without case rest on the same letter mapping as to_lower.
 */
#include "vx/text.hpp"

#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include "vx/win_text.hpp"
#endif

namespace vx {

namespace {
char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char low(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

std::string_view trim_view(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

std::string to_upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = up(c);
    return r;
}

std::string to_lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = low(c);
    return r;
}

bool equals_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (low(a[i]) != low(b[i])) return false;
    return true;
}

bool all_digits(std::string_view s) {
    // Empty text is refused, so true means at least one digit; it does not mean that the number
    // fits an integer type.
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equals_ci(s.substr(0, prefix.size()), prefix);
}

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t pos = s.find(sep, start);
        // The rest after the last separator is added even when empty: "a,,b," gives "a", "", "b",
        // "", and empty text gives one empty piece.
        if (pos == std::string_view::npos) {
            out.emplace_back(s.substr(start));
            return out;
        }
        out.emplace_back(s.substr(start, pos - start));
        start = pos + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    // An empty search text is found at every position, so the loop below would not end.
    if (from.empty()) return s;
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Steps over the inserted text, so it is not searched again: "a" to "aa" turns "aba" into
        // "aabaa" and stops.
        pos += to.size();
    }
    return s;
}

std::tm local_tm(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    // The two platforms take the arguments in opposite order; both fill the caller's struct
    // instead of a shared one.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

std::string local_time_text() {
    const std::tm tm = local_tm(std::time(nullptr));
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

#ifdef _WIN32
// The C runtime's narrow environment is in the local code page; its wide one
// holds what the system holds, which is turned into UTF-8 here.
bool env_is_set(const char* name) { return _wgetenv(win::widen(name).c_str()) != nullptr; }

std::string env_or(const char* name, const std::string& fallback) {
    const wchar_t* v = _wgetenv(win::widen(name).c_str());
    return v ? win::narrow(v) : fallback;
}
#else
bool env_is_set(const char* name) { return std::getenv(name) != nullptr; }

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // A variable set to nothing gives an empty string; the fallback is for one that is not set.
    return v ? std::string(v) : fallback;
}
#endif

}  // namespace vx

#pragma once
// Small text helpers (ASCII case rules, as the file formats use them).

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// The blanks trim() takes from the ends of a text: space, tab, line feed,
// carriage return, form feed and vertical tab.
constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// The text without its leading and trailing blanks, as a view into it.
std::string_view trim_view(std::string_view s);
std::string trim(std::string_view s);
std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);
bool starts_with_ci(std::string_view s, std::string_view prefix);
bool equals_ci(std::string_view a, std::string_view b);
// True for a non-empty text of ASCII digits only.
bool all_digits(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
// Replaces every occurrence of `from` with `to`.
std::string replace_all(std::string s, std::string_view from, std::string_view to);
// Thread-safe local time conversion.
std::tm local_tm(std::time_t t);
// Local time as "%Y-%m-%d %H:%M:%S", the form of every trace line.
std::string local_time_text();
// Reads an environment variable; nothing when unset.
bool env_is_set(const char* name);
std::string env_or(const char* name, const std::string& fallback = {});

}  // namespace vx

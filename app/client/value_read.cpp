#include "value_read.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "vx/text.hpp"

namespace vx::app {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits with at most one point (at least one digit), optional
// exponent: the forms people type, and nothing strtod would also take (hex,
// "inf", "nan").
bool is_decimal_text(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == t.size();
}

}  // namespace

std::optional<double> decimal_from_text(std::string_view text) {
    const std::string t = trim(text);
    if (!is_decimal_text(t)) return std::nullopt;
    // from_chars, not stod: the point must not follow the user's locale (the
    // GUI sets it from the environment), and a text beyond the range of a
    // double ("1e999") is unreadable rather than an exception.
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (*first == '+') ++first;
    double d = 0.0;
    const auto [end, ec] = std::from_chars(first, last, d);
    if (ec != std::errc() || end != last || !std::isfinite(d)) return std::nullopt;
    return d;
}

double round_places(double value, int places) {
    if (!std::isfinite(value) || places < 0) return value;
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
    if (res.ec != std::errc()) return value;
    double out = value;
    std::from_chars(buf, res.ptr, out);
    return out;
}

std::optional<long long> whole_number(const json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(INT64_MAX)) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > 9e15) return std::nullopt;
        return static_cast<long long>(d);
    }
    if (!v.is_string()) return std::nullopt;
    std::string t = trim(v.get<std::string>());
    if (!t.empty() && t[0] == '+') {
        if (t.size() > 1 && t[1] == '-') return std::nullopt;
        t.erase(0, 1);
    }
    if (t.empty()) return std::nullopt;
    long long n = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return n;
}

std::optional<double> any_number(const json& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    if (v.is_string()) return decimal_from_text(v.get<std::string>());
    return std::nullopt;
}

}  // namespace vx::app

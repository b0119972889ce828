/*
 * Turns typed text into numbers and rounds doubles, with from_chars and to_chars, so the locale
 * plays no part. Both readers trim the text, take off one sign, check the remaining form and then
 * require the conversion to use up all of it. Text that does not fit gives no value rather than a
 * partial one.
 */
#include "vx/number_text.hpp"

#include "vx/text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vx {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits with at most one point (one digit at least), then an optional
// exponent: what people type, and none of the forms from_chars would also
// take in the general format.
bool is_plain_decimal(std::string_view t) {
    // `digits` counts both sides of the point together, so "5." and ".5" pass while "." does not.
    // "1e" fails for want of exponent digits.
    std::size_t i = 0, digits = 0;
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

bool is_special_word(std::string_view t) {
    return equals_ci(t, "inf") || equals_ci(t, "infinity") || equals_ci(t, "nan");
}

// Removes one leading sign from `body`; true when it was a minus.
bool take_sign(std::string_view& body) {
    if (body.empty() || (body[0] != '+' && body[0] != '-')) return false;
    const bool negative = body[0] == '-';
    body.remove_prefix(1);
    return negative;
}

}  // namespace

std::optional<double> read_decimal(std::string_view text, DecimalForms forms) {
    const std::string t = trim(text);
    std::string_view body(t);
    // The sign is taken off first because from_chars refuses a leading plus. Only one goes, so
    // "+-5" fails the form check.
    const bool negative = take_sign(body);
    const bool special = forms == DecimalForms::Special;
    if (!is_plain_decimal(body) && !(special && is_special_word(body))) return std::nullopt;
    double d = 0.0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), d);
    if (end != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Without the special forms, a number a double can't hold, such as "1e400", is refused
        // rather than turned into an infinity.
        if (!special) return std::nullopt;
        // Too large gives an infinity, too small a zero, as strtod would.
        const auto e = body.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
        d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    if (!special && !std::isfinite(d)) return std::nullopt;
    return negative ? -d : d;
}

// Reads into an unsigned value first, so that the lowest long long, whose size is one above the
// highest, can be held before the sign is applied.
std::optional<long long> read_whole(std::string_view text) {
    const std::string t = trim(text);
    std::string_view body(t);
    const bool negative = take_sign(body);
    if (!all_digits(body)) return std::nullopt;
    unsigned long long u = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), u);
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    constexpr auto max = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (u > max + (negative ? 1 : 0)) return std::nullopt;
    // Size max + 1 gets its own case, since it doesn't fit a long long and can't be cast and then
    // negated: "-9223372036854775808" gives min(), while the same digits without the minus were
    // refused above.
    if (negative) return u == max + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(u);
    return static_cast<long long>(u);
}

// Rounds through decimal text, so the value actually stored decides: 2.675 is held slightly below
// that and gives 2.67 at two places.
double round_places(double value, int places) {
    if (!std::isfinite(value) || places < 0) return value;
    // The largest double has 309 digits before the point. When `places` makes the text outgrow the
    // buffer, to_chars fails and the value comes back unrounded.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, places);
    if (res.ec != std::errc()) return value;
    double out = value;
    std::from_chars(buf, res.ptr, out);
    return out;
}

}  // namespace vx

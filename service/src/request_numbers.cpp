/*
 * Reads whole numbers from text and JSON into int, with an empty result for what cannot be read as
 * one, and checks LED counts against the maximum. The two JSON readers differ on fractions:
 * _maybe_int refuses a floating-point value, json_whole_number cuts it.
 */
#include "lumora/request_numbers.hpp"

#include "lumora/led_driver.hpp"
#include "vx/number_text.hpp"
#include "vx/text.hpp"

#include <climits>
#include <cmath>

namespace vx::lumora {

namespace {

std::optional<int> to_int(std::optional<long long> v) {
    if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace

std::optional<int> _maybe_int(std::string_view text) { return to_int(read_whole(text)); }
std::optional<int> _maybe_int(const std::string& text) { return to_int(read_whole(text)); }

std::optional<int> _maybe_int(const json& value) {
    if (value.is_string()) return _maybe_int(value.get_ref<const std::string&>());
    if (value.is_number_integer()) return to_int(value.get<long long>());
    return std::nullopt;
}

std::optional<int> json_whole_number(const json& value) {
    if (value.is_number_integer()) return to_int(value.get<long long>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // NaN, infinity and values outside int are refused first, as converting them would be
        // undefined behaviour.
        if (!std::isfinite(d) || d < INT_MIN || d > INT_MAX) return std::nullopt;
        // Cut toward zero: 12.9 gives 12 and -3.7 gives -3.
        return static_cast<int>(std::trunc(d));
    }
    if (value.is_string()) return to_int(read_whole(value.get_ref<const std::string&>()));
    return std::nullopt;
}

bool above_led_maximum(std::string_view text) {
    if (const auto v = read_whole(text)) return *v > MAX_LED_COUNT;
    const std::string t = trim(text);
    const std::size_t sign = !t.empty() && t[0] == '+' ? 1 : 0;
    // A row of digits that read_whole gives no value for counts as above the maximum, after an
    // optional plus sign.
    return all_digits(std::string_view(t).substr(sign));
}

bool above_led_maximum(const json& value) {
    // Asked first because is_number_integer is true for unsigned values too, and a huge one could
    // turn negative as long long.
    if (value.is_number_unsigned()) return value.get<unsigned long long>() > static_cast<unsigned>(MAX_LED_COUNT);
    if (value.is_number_integer()) return value.get<long long>() > MAX_LED_COUNT;
    if (value.is_number_float()) return value.get<double>() > MAX_LED_COUNT;
    if (value.is_string()) return above_led_maximum(std::string_view(value.get_ref<const std::string&>()));
    return false;
}

}  // namespace vx::lumora

/*
 * Turns JSON values that hold a number, or the text of one, into C++ numbers, and gives nothing
 * where the value does not fit.
 */
#include "value_read.hpp"

#include <cmath>
#include <string>

#include "vx/number_text.hpp"

namespace vx::app {

std::optional<double> decimal_from_text(std::string_view text) { return read_decimal(text); }

std::optional<long long> whole_number(const json& v) {
    // This test comes first because is_number_integer() is also true for unsigned values.
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(INT64_MAX)) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Below 2^53 a double holds whole numbers exactly, and the cast stays in range; -7.9 gives
        // -7.
        if (!std::isfinite(d) || std::fabs(d) > 9e15) return std::nullopt;
        return static_cast<long long>(d);
    }
    if (!v.is_string()) return std::nullopt;
    return read_whole(v.get_ref<const std::string&>());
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

/*
 * Turns a JSON value into an on/off answer: a number is on unless it is zero, a string is matched
 * after trimming and lowercasing, and the fallback serves only text that matches no known word.
 */
#include "vx/switch_value.hpp"

#include "vx/text.hpp"

namespace vx {

bool switch_value(const json& value, bool fallback) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer() || value.is_number_unsigned()) return value.get<long long>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    if (!value.is_string()) return false;
    const std::string text = to_lower(trim(value.get_ref<const json::string_t&>()));
    if (text == "true" || text == "yes" || text == "on" || text == "1") return true;
    if (text.empty() || text == "false" || text == "no" || text == "off" || text == "0") return false;
    return fallback;
}

}  // namespace vx

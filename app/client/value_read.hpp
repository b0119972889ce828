#pragma once
// Reading numbers out of loosely typed JSON values the way the data files and
// the editors' fields hold them: a JSON number, or a text of one.

#include <optional>
#include <string_view>

#include "vx/json_io.hpp"
#include "vx/number_text.hpp"  // round_places

namespace vx::app {

// A decimal number from text ("12.9", " -4 ", "1e2"); nothing for anything
// else (hex, "nan", "inf", trailing junk, a value too large or too small for
// a double such as "1e999" or "1e-400"). The point is always ".", whatever
// the locale.
std::optional<double> decimal_from_text(std::string_view text);

// A whole number: an integer, a float cut toward zero, or a text of decimal
// digits with an optional sign and surrounding blanks ("7.5" as text is not one).
std::optional<long long> whole_number(const json& value);

// A number: a JSON number or a decimal text; finite values only.
std::optional<double> any_number(const json& value);

}  // namespace vx::app

#pragma once
// Numbers read from text: command lines, environment variables, settings and
// requests. The decimal point is always ".", whatever the process locale (a
// GUI toolkit sets the C library's locale from the operator's, and "0,5"
// must not become a half there while "0.5" stops reading).

#include <optional>
#include <string_view>

namespace vx {

enum class DecimalForms {
    Finite,   // digits with at most one point and an optional exponent; finite results only
    Special,  // also "inf", "infinity" and "nan" (any case), and beyond the range of a double
              // gives an infinity or zero, as a conventional float parser reads them
};

// Surrounding blanks and one leading sign allowed; nothing for anything else
// (hexadecimal, junk, an empty text).
std::optional<double> read_decimal(std::string_view text, DecimalForms forms = DecimalForms::Finite);

// A whole number in decimal digits with an optional sign, surrounding blanks
// allowed; nothing for anything else or beyond 64 bits.
std::optional<long long> read_whole(std::string_view text);

// `value` rounded to `places` decimals from its exact binary value, ties to
// even: 1.0005 (stored as 1.000499...) gives 1.0, where scaling by 10^places
// and rounding would give 1.001. Not finite, or `places` below 0: unchanged.
double round_places(double value, int places);

}  // namespace vx

#pragma once
// A comma-decimal locale for tests of number reading: a GUI toolkit makes the
// C library follow the operator's locale, where strtod stops at a point.

#include "vx_testing.hpp"

namespace vx::testing {

// Builds a German locale (comma as the decimal point) into `dir` and makes it
// the C library's locale, so a test needs no locale installed on the machine;
// false when none could be built. The caller sets "C" again afterwards.
bool use_comma_locale(const TempDir& dir);

}  // namespace vx::testing

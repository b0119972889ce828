#pragma once
// Switches as the settings file holds them. The programs write true or
// false; an operator editing the file by hand may write "false" or "off",
// which must not count as on merely for being text.

#include "vx/json_io.hpp"

namespace vx {

// true and false as they are; a number is on unless 0; the texts "true",
// "yes", "on" and "1" are on and "false", "no", "off", "0" and the empty text
// off (case and surrounding blanks ignored); another text gives `fallback`,
// the reader's default; null, a list or an object is off.
bool switch_value(const json& value, bool fallback);

}  // namespace vx

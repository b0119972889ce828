#pragma once
// The forms the service's log and trace lines write values in.

#include "lumora/led_driver.hpp"
#include "vx/json_io.hpp"
#include "vx/short_json.hpp"  // shorten_text, _short_json

#include <cstddef>
#include <string>

namespace vx::lumora {

// Local time "%Y-%m-%d %H:%M:%S" that begins every trace line.
std::string _ts();

// How much of a text from outside (a name a request gave, an error that
// quotes a request) a log or trace line takes, so that a flood of requests
// with long texts cannot fill the disk.
inline constexpr std::size_t LOG_NAME_LIMIT = 120;
inline constexpr std::size_t LOG_ERROR_LIMIT = 300;

// How a value is written in the service's trace lines: text in single
// quotes, null as None, booleans as True/False, lists and maps alike.
std::string literal_form(const json& value);
// The plain text of a value: a text as it is, anything else in literal form.
std::string text_form(const json& value);

// "True" / "False".
const char* bool_word(bool b);
// "(255, 0, 0)".
std::string colour_text(const Rgb& c);

}  // namespace vx::lumora

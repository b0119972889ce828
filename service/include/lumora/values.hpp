#pragma once
// Values that reach the service from outside (command line, environment,
// settings file, requests) and the forms its trace lines write them in.
// Everything here is safe to call from any thread.

#include "lumora/led_driver.hpp"
#include "vx/json_io.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vx {

inline constexpr int DEFAULT_LED_COUNT = 17;
inline constexpr int DEFAULT_CONFIG_PORT = 6006;
inline constexpr const char* EMULATOR_PORT_TOKEN = "__TREVLO_EMULATOR__";
inline constexpr const char* DEFAULT_EMULATOR_HOST = "127.0.0.1";
inline constexpr int DEFAULT_EMULATOR_PORT = 7789;

// Read from the environment once, on first use (the program touches them
// during start-up, before any thread starts).
int CONFIG_PORT();                        // LUMORA_PORT, else 6006
const std::string& EMULATOR_UDP_HOST();   // LUMORA_EMULATOR_HOST trimmed, else 127.0.0.1
int EMULATOR_UDP_PORT();                  // LUMORA_EMULATOR_PORT, else 7789
// "Trevlo Emulator (127.0.0.1:7789)", the port label of the emulator driver.
std::string emulator_port_label();

// Decimal integer with an optional sign, surrounding blanks allowed; nothing otherwise.
std::optional<long long> parse_decimal(std::string_view text);

// The value's text, trimmed, read as a decimal integer. A JSON number with a
// fraction part (230400.0), a boolean or null give nothing.
std::optional<int> _maybe_int(const json& value);
std::optional<int> _maybe_int(std::string_view text);
std::optional<int> _maybe_int(const std::string& text);

// A whole number from a JSON number (fraction dropped) or a text of digits.
std::optional<int> json_whole_number(const json& value);

// A count above MAX_LED_COUNT: a JSON integer or number, or a text of digits
// however long (too long even for 64 bits is above it too).
bool above_led_maximum(std::string_view text);
bool above_led_maximum(const json& value);

// An environment variable read as an integer; `fallback` when absent or not one.
int _int_env(const char* name, int fallback);
// A network port variable: as _int_env, and a value outside 1..65535 also
// gives the fallback.
int port_env(const char* name, int fallback);

// The canonical driver-port text: "" for automatic choice, the emulator
// token, a COM name (upper-cased on Windows), a \\.\COMn device path or a
// /dev/ path. Anything else is automatic choice.
std::string _normalize_serial_port(const json& value);
std::string _normalize_serial_port(std::string_view text);
std::string _normalize_serial_port(const std::string& text);
std::string _normalize_serial_port(std::string_view text, bool windows);

// A colour of a request: [r, g, b], "#rrggbb", "r,g,b" (blanks and brackets
// allowed; only the part before the first "|" counts). Not clamped.
std::optional<Rgb> normalize_color(const json& value);

// Local time "%Y-%m-%d %H:%M:%S" that begins every trace line.
std::string _ts();

// Cuts a text longer than `limit` characters (code points) to its first
// `limit` ones followed by "...(<full length> chars)".
std::string shorten_text(const std::string& text, std::size_t limit);

// Compact JSON with sorted keys and non-ASCII kept, cut after `limit`.
std::string _short_json(const json& value, std::size_t limit);

// How a value is written in the service's trace lines: text in single
// quotes, null as None, booleans as True/False, lists and maps alike.
std::string literal_form(const json& value);
// The plain text of a value: a text as it is, anything else in literal form.
std::string text_form(const json& value);

// "True" / "False".
const char* bool_word(bool b);
// "(255, 0, 0)".
std::string colour_text(const Rgb& c);

}  // namespace vx

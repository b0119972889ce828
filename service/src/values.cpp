/*
 * Converts loosely typed input, from JSON, text and environment variables, into checked numbers,
 * colours, ports and trace text. Most numeric paths meet in parse_decimal and are then narrowed by
 * to_int, with an empty optional meaning the input was not usable. Port and colour parsing turn
 * JSON into text through text_form and reuse the text rules. The configured ports and the emulator
 * host are read once, on first use, and then stay fixed for the life of the process.
 */
#include "lumora/values.hpp"

#include "vx/text.hpp"
#include "vx/utf8.hpp"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace vx {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The range test has to come before the cast, which would otherwise change the value silently. An
// empty input stays empty.
std::optional<int> to_int(std::optional<long long> v) {
    if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

// Python's repr of a text, which the trace lines follow.
std::string text_literal(const std::string& s) {
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    // Prefers single quotes and switches to double ones only if that saves escaping: a'b gives
    // "a'b", while a text holding both kinds keeps single quotes outside and escapes the inner
    // ones.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == quote || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += quote;
    return out;
}

// Rebuilds the value with nlohmann::json, whose default object type orders keys, so equal objects
// print alike whatever order their keys came in. The recursion is needed to sort nested objects
// too.
nlohmann::json sorted_copy(const json& v) {
    switch (v.type()) {
    case json::value_t::object: {
        nlohmann::json o = nlohmann::json::object();
        for (auto it = v.begin(); it != v.end(); ++it) o[it.key()] = sorted_copy(it.value());
        return o;
    }
    case json::value_t::array: {
        nlohmann::json a = nlohmann::json::array();
        for (const auto& e : v) a.push_back(sorted_copy(e));
        return a;
    }
    default:
        // Scalars cross between the two JSON types as text. dump is strict here, so a string with
        // invalid UTF-8 throws, and _short_json relies on catching that.
        return nlohmann::json::parse(v.dump());
    }
}

std::optional<int> component(const json& v) {
    if (v.is_number_integer()) return to_int(v.get<long long>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Converting a non-finite or out-of-range double to int is undefined, so those are turned
        // away first. What remains is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(d) || d < INT_MIN || d > INT_MAX) return std::nullopt;
        return static_cast<int>(std::trunc(d));
    }
    if (v.is_string()) return to_int(parse_decimal(v.get_ref<const std::string&>()));
    return std::nullopt;
}

// Reads "#rrggbb" or three comma-separated decimals, ignoring whatever follows a bar. "#ff8000|x"
// gives 255, 128, 0, and "[1, 2, 3]" gives 1, 2, 3. The decimal form checks for int range, not for
// 0 to 255.
std::optional<Rgb> colour_from_text(const std::string& raw) {
    std::string text = raw;
    const auto bar = text.find('|');
    if (bar != std::string::npos) text.resize(bar);
    text = trim(text);
    if (text.size() == 7 && text[0] == '#') {
        Rgb c{};
        for (int k = 0; k < 3; ++k) {
            const int hi = hex_value(text[1 + 2 * k]), lo = hex_value(text[2 + 2 * k]);
            // A seven-character text starting with # is committed to the hex form; a bad digit
            // ends the parse instead of trying the comma form.
            if (hi < 0 || lo < 0) return std::nullopt;
            c[k] = hi * 16 + lo;
        }
        return c;
    }
    std::string bare;
    for (const char ch : text)
        if (ch != '[' && ch != ']' && ch != ' ') bare += ch;
    const auto parts = split(bare, ',');
    if (parts.size() != 3) return std::nullopt;
    Rgb c{};
    for (int k = 0; k < 3; ++k) {
        const auto v = to_int(parse_decimal(parts[k]));
        if (!v) return std::nullopt;
        c[k] = *v;
    }
    return c;
}

}  // namespace

int CONFIG_PORT() {
    // The static is initialised on the first call, so changing the variable afterwards has no
    // effect in this process.
    static const int v = port_env("LUMORA_PORT", DEFAULT_CONFIG_PORT);
    return v;
}

const std::string& EMULATOR_UDP_HOST() {
    static const std::string v = [] {
        const std::string h = trim(env_or("LUMORA_EMULATOR_HOST"));
        // A variable that is unset or holds just blanks falls back to the default host.
        return h.empty() ? std::string(DEFAULT_EMULATOR_HOST) : h;
    }();
    return v;
}

int EMULATOR_UDP_PORT() {
    static const int v = port_env("LUMORA_EMULATOR_PORT", DEFAULT_EMULATOR_PORT);
    return v;
}

std::string emulator_port_label() {
    return "Trevlo Emulator (" + EMULATOR_UDP_HOST() + ":" + std::to_string(EMULATOR_UDP_PORT()) + ")";
}

// Accepts surrounding blanks, one optional sign and decimal digits. Empty text, a lone sign, a
// stray character or an overflow gives nullopt, so callers cannot tell too large from not a number
// by the result alone.
std::optional<long long> parse_decimal(std::string_view text) {
    const std::string t = trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (!is_digit(t[i])) return std::nullopt;
        // Tests for overflow before multiplying. With v at 922337203685477580 a next digit of 7
        // still fits and gives LLONG_MAX, while 8 is refused. Because v never exceeds LLONG_MAX,
        // negating it below cannot overflow.
        if (v > (LLONG_MAX - (t[i] - '0')) / 10) return std::nullopt;
        v = v * 10 + (t[i] - '0');
    }
    return negative ? -v : v;
}

std::optional<int> _maybe_int(std::string_view text) { return to_int(parse_decimal(text)); }
// A std::string converts equally well to string_view and to json, so without this overload such a
// call would be ambiguous.
std::optional<int> _maybe_int(const std::string& text) { return to_int(parse_decimal(text)); }

// Stricter than json_whole_number: a float such as 2.0 gives nullopt here, whereas component would
// truncate it.
std::optional<int> _maybe_int(const json& value) {
    if (value.is_string()) return _maybe_int(value.get_ref<const std::string&>());
    if (value.is_number_integer()) return to_int(value.get<long long>());
    return std::nullopt;
}

std::optional<int> json_whole_number(const json& value) {
    if (value.is_boolean()) return std::nullopt;
    if (value.is_number() || value.is_string()) return component(value);
    return std::nullopt;
}

bool above_led_maximum(std::string_view text) {
    if (const auto v = parse_decimal(text)) return *v > MAX_LED_COUNT;
    // parse_decimal also fails on numbers too long for long long. A text made of digits alone is
    // then such a number, and so above the maximum. Just a plus sign is skipped; a minus stays in,
    // so a huge negative number is not mistaken for a large one.
    const std::string t = trim(text);
    const std::size_t sign = !t.empty() && t[0] == '+' ? 1 : 0;
    return all_digits(std::string_view(t).substr(sign));
}

bool above_led_maximum(const json& value) {
    // This test must come first, because is_number_integer is true for unsigned values as well,
    // and one beyond LLONG_MAX would not survive the conversion to long long.
    if (value.is_number_unsigned()) return value.get<unsigned long long>() > static_cast<unsigned>(MAX_LED_COUNT);
    if (value.is_number_integer()) return value.get<long long>() > MAX_LED_COUNT;
    if (value.is_number_float()) return value.get<double>() > MAX_LED_COUNT;
    if (value.is_string()) return above_led_maximum(std::string_view(value.get_ref<const std::string&>()));
    return false;
}

int _int_env(const char* name, int fallback) {
    if (!env_is_set(name)) return fallback;
    return _maybe_int(env_or(name)).value_or(fallback);
}

int port_env(const char* name, int fallback) {
    const int v = _int_env(name, fallback);
    // A port outside 1 to 65535 is replaced by the fallback, not clamped: both 0 and 70000 give
    // the fallback.
    return (v >= 1 && v <= 65535) ? v : fallback;
}

// Reduces a port setting to one spelling: the emulator token, a COM name, a device path, or an
// empty string for automatic, missing or unrecognised input. On Windows "com3:" in quotes loses
// the quotes, then the colon, and comes back as COM3; elsewhere it stays com3.
std::string _normalize_serial_port(std::string_view text, bool windows) {
    std::string s = trim(text);
    const auto b = s.find_first_not_of('"');
    // Covers empty text as well as text made of quotes alone, so b is a valid start for the substr
    // below.
    if (b == std::string::npos) return "";
    s = trim(s.substr(b, s.find_last_not_of('"') - b + 1));
    while (!s.empty() && s.back() == ':') s.pop_back();
    if (s.empty()) return "";
    if (equals_ci(s, "auto") || equals_ci(s, "(auto)") || equals_ci(s, "none")) return "";
    if (s == EMULATOR_PORT_TOKEN || equals_ci(s, "emulator") || equals_ci(s, "trevlo-emulator") ||
        equals_ci(s, "trevlo_emulator") || equals_ci(s, "trevlo emulator"))
        return EMULATOR_PORT_TOKEN;
    auto com_number_at = [&](std::size_t pos) {
        // Needs at least one character after COM, so a bare "COM" is not taken for a port. The
        // loop then insists on digits up to the end.
        if (s.size() <= pos + 3 || !equals_ci(s.substr(pos, 3), "COM")) return false;
        for (std::size_t i = pos + 3; i < s.size(); ++i)
            if (!is_digit(s[i])) return false;
        return true;
    };
    if (com_number_at(0)) return windows ? to_upper(s) : s;
    if (s.size() > 4 && s.compare(0, 4, "\\\\.\\") == 0 && com_number_at(4)) return s;
    if (s.rfind("/dev/", 0) == 0) return s;
    return "";
}

std::string _normalize_serial_port(std::string_view text) {
#ifdef _WIN32
    return _normalize_serial_port(text, true);
#else
    return _normalize_serial_port(text, false);
#endif
}

// Settles the choice between the string_view and json overloads, which would both accept a
// std::string.
std::string _normalize_serial_port(const std::string& text) { return _normalize_serial_port(std::string_view(text)); }

std::string _normalize_serial_port(const json& value) {
    if (value.is_null()) return "";
    return _normalize_serial_port(text_form(value));
}

std::optional<Rgb> normalize_color(const json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_array() && value.size() == 3) {
        Rgb c{};
        for (int k = 0; k < 3; ++k) {
            const auto v = component(value[k]);
            if (!v) return std::nullopt;
            c[k] = *v;
        }
        return c;
    }
    // Strings land here, and so do arrays of other lengths: [1, 2] becomes text, splits into two
    // parts and yields no colour.
    return colour_from_text(text_form(value));
}

std::string _ts() { return local_time_text(); }

std::string shorten_text(const std::string& text, std::size_t limit) {
    const std::size_t n = utf8_length(text);
    if (n <= limit) return text;
    // The suffix comes on top of the limit and gives the full length: 12 characters with a limit
    // of 10 become the first ten followed by "...(12 chars)".
    return utf8_prefix(text, limit) + "...(" + std::to_string(n) + " chars)";
}

// Tries sorted JSON first, then the Python-style text, then a fixed placeholder, so a value that
// cannot be serialised still leaves something to log. The limit applies to whichever text was
// produced.
std::string _short_json(const json& value, std::size_t limit) {
    std::string s;
    try {
        s = sorted_copy(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        try {
            s = text_form(value);
        } catch (const std::exception&) {
            s = "<unprintable>";
        }
    }
    return shorten_text(s, limit);
}

// Writes a value as Python would show it, keeping the object's own key order: {"a":[1,true,null]}
// becomes {'a': [1, True, None]}.
std::string literal_form(const json& value) {
    switch (value.type()) {
    case json::value_t::null:
        return "None";
    case json::value_t::boolean:
        return value.get<bool>() ? "True" : "False";
    case json::value_t::string:
        return text_literal(value.get_ref<const std::string&>());
    case json::value_t::array: {
        std::string out = "[";
        bool first = true;
        for (const auto& e : value) {
            if (!first) out += ", ";
            first = false;
            out += literal_form(e);
        }
        return out + "]";
    }
    case json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            out += text_literal(it.key()) + ": " + literal_form(it.value());
        }
        return out + "}";
    }
    default:
        return value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

std::string text_form(const json& value) {
    // Leaves a top-level string unquoted, which the port and colour parsers depend on; strings
    // inside an array or object do get quotes.
    if (value.is_string()) return value.get<std::string>();
    return literal_form(value);
}

const char* bool_word(bool b) { return b ? "True" : "False"; }

std::string colour_text(const Rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

}  // namespace vx

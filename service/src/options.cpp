/*
 * Turns the environment and the command line into ServiceOptions, or into help or error text.
 * parse_command_line() first fills the options from the environment, then walks the arguments from
 * left to right, so an argument overrides a variable and a later argument an earlier one. Each
 * name is looked up in the specs() table, which also drives the usage and help texts. Helpers
 * report bad input by throwing Refused, which parse_command_line() turns into exit code 2 and a
 * message.
 */
#include "lumora/options.hpp"

#include "lumora/led_driver.hpp"
#include "lumora/request_numbers.hpp"
#include "lumora/service_env.hpp"
#include "vx/text.hpp"
#include "vx/number_text.hpp"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace vx::lumora {

namespace {

enum class Kind { Text, Int, Float, Switch, Help };

// One row per flag. Rows may share a dest, as --baud and --driver-baud do; the one given last then
// wins.
struct OptionSpec {
    const char* flag;     // "--bind"
    const char* dest;     // "bind"
    Kind kind;
    const char* metavar;  // value name in the usage line
    const char* help;     // nullptr: none
};

// The order of the rows is the order in the usage and help texts. The table is static because
// match_option() returns references into it.
const std::vector<OptionSpec>& specs() {
    static const std::vector<OptionSpec> table = {
        {"--help", "help", Kind::Help, nullptr, "show this help message and exit"},
        {"--bind", "bind", Kind::Text, "BIND", nullptr},
        {"--port", "port", Kind::Int, "PORT", nullptr},
        {"--driver-port", "driver_port", Kind::Text, "DRIVER_PORT",
         "Serial port for the control deck driver, or 'emulator' for Trevlo UDP viewer mode."},
        {"--driver-baud", "driver_baud", Kind::Int, "DRIVER_BAUD",
         "Serial baud rate for the control deck firmware (e.g. 115200, 230400)."},
        {"--baud", "driver_baud", Kind::Int, "DRIVER_BAUD", nullptr},
        {"--led-count", "led_count", Kind::Int, "LED_COUNT",
         "Number of LEDs/pixels expected by the driver firmware (Adalight)."},
        {"--pinmap", "pinmap", Kind::Text, "PINMAP", "LED mapping profile: STANDARD17, DEV20, or DEV32."},
        {"--test-rainbow", "test_rainbow", Kind::Switch, nullptr,
         "Run a short direct serial rainbow test (no network listener)."},
        {"--test-seconds", "test_seconds", Kind::Float, "TEST_SECONDS", "Duration for --test-rainbow."},
        {"--no-tray", "no_tray", Kind::Switch, nullptr, nullptr},
        {"--console", "console", Kind::Switch, nullptr,
         "Show a Windows console for the service's logs (for a service started without one)."},
        {"--log-file", "log_file", Kind::Text, "LOG_FILE",
         "Append logs to this file path (e.g. data\\logs\\lumora.log)."},
        {"--trace-io", "trace_io", Kind::Switch, nullptr,
         "Trace network input/output and driver writes (debug; very verbose)."},
        {"--trace-net", "trace_net", Kind::Switch, nullptr, "Trace network input/output (debug)."},
        {"--trace-driver", "trace_driver", Kind::Switch, nullptr, "Trace driver output writes (debug)."},
    };
    return table;
}

// Carries the message for the user; parse_command_line() catches this type alone, so other
// exceptions pass on to its caller.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A float as a conventional parser reads one: decimal or exponent form, inf, nan.
std::optional<double> parse_float(const std::string& raw) { return read_decimal(raw, DecimalForms::Special); }

// Lets -5 follow a flag as its value, where other words with a leading dash count as options.
bool looks_negative_number(const std::string& s) {
    return s.size() > 1 && s[0] == '-' && parse_float(s).has_value();
}

// The order of names is their precedence. A variable that is set but empty is passed over, yet the
// first one with text is taken even if it later fails to parse as a number.
std::optional<std::string> first_non_empty(const EnvLookup& env, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        const auto v = env(n);
        if (v && !v->empty()) return v;
    }
    return std::nullopt;
}

// On only for 1, with blanks around it allowed; "true" or "yes" leaves the switch off.
bool env_switch(const EnvLookup& env, const char* name) {
    const auto v = env(name);
    return v && trim(*v) == "1";
}

// Runs before any argument is read, so a Refused from here ends the parse even when an argument
// would have replaced the value or asked for help.
ServiceOptions defaults_from_env(const EnvLookup& env) {
    ServiceOptions o;
    if (const auto b = env("LUMORA_BIND_HOST"); b && !b->empty()) o.bind = *b;
    o.port = DEFAULT_CONFIG_PORT;
    if (const auto p = env("LUMORA_PORT")) {
        const auto v = _maybe_int(*p);
        // A port that is unreadable or out of range falls back to the default without a message,
        // unlike --port, which refuses it.
        if (v && *v >= 1 && *v <= 65535) o.port = *v;
    }
    o.driver_port = first_non_empty(env, {"LUMORA_DRIVER_PORT", "ARCADE_DRIVER_PORT"}).value_or("");
    if (const auto b = first_non_empty(env, {"LUMORA_DRIVER_BAUD", "ARCADE_DRIVER_BAUD", "LUMORA_BAUD"}))
        o.driver_baud = _maybe_int(*b);
    // Too large a count is refused, but text that is no number just leaves led_count without a
    // value.
    if (const auto c = first_non_empty(env, {"LUMORA_LED_COUNT", "LUMORA_LEDS"})) {
        if (above_led_maximum(std::string_view(*c)))
            throw Refused("LED count above the maximum of " + std::to_string(MAX_LED_COUNT) + ": " + quoted(*c));
        o.led_count = _maybe_int(*c);
    }
    o.pinmap = env("LUMORA_PINMAP").value_or("");
    // Blank text counts as not set; anything else must be a number.
    if (const auto s = env("LUMORA_TEST_SECONDS"); s && !trim(*s).empty()) {
        const auto v = parse_float(*s);
        if (!v) throw Refused("LUMORA_TEST_SECONDS is not a number: " + quoted(*s));
        o.test_seconds = *v;
    }
    o.no_tray = env_switch(env, "LUMORA_NO_TRAY");
    o.console = env_switch(env, "LUMORA_CONSOLE");
    o.log_file = trim(env("LUMORA_LOG_FILE").value_or(""));
    o.trace_io = env_switch(env, "LUMORA_TRACE_IO");
    o.trace_net = env_switch(env, "LUMORA_TRACE_NET");
    o.trace_driver = env_switch(env, "LUMORA_TRACE_DRIVER");
    return o;
}

// Accepts any unambiguous beginning of a flag: --led finds --led-count, while --trace fits three
// flags and is refused with their names. An exact match is looked for first, so a flag that begins
// another one would still be reachable. Adding a flag can make a short form ambiguous that worked
// before.
const OptionSpec& match_option(const std::string& name) {
    for (const auto& s : specs())
        if (name == s.flag) return s;
    std::vector<const OptionSpec*> hits;
    for (const auto& s : specs())
        if (std::string_view(s.flag).starts_with(name)) hits.push_back(&s);
    if (hits.empty()) throw Refused("unrecognized arguments: " + name);
    if (hits.size() > 1) {
        std::string list;
        for (const auto* h : hits) list += (list.empty() ? "" : ", ") + std::string(h->flag);
        throw Refused("ambiguous option: " + name + " could match " + list);
    }
    return *hits.front();
}

// Stores a value by kind first, then by dest. An Int row with a new dest would land in led_count
// through the last else, and a Text row with a new dest would be dropped silently, so each new row
// needs its own branch here.
void apply(ServiceOptions& o, const OptionSpec& s, const std::string& value) {
    const std::string dest = s.dest;
    const std::string arg = std::string("argument ") + s.flag + ": ";
    if (s.kind == Kind::Int) {
        // Tested on the raw text before conversion, so that too large a count is answered with the
        // maximum and not with "invalid int value".
        if (dest == "led_count" && above_led_maximum(std::string_view(value)))
            throw Refused(arg + "LED count above the maximum of " + std::to_string(MAX_LED_COUNT) + ": " +
                          quoted(value));
        const auto v = _maybe_int(value);
        if (!v) throw Refused(arg + "invalid int value: " + quoted(value));
        if (dest == "port") {
            if (*v < 1 || *v > 65535) throw Refused(arg + "port out of range 1-65535: " + quoted(value));
            o.port = *v;
        } else if (dest == "driver_baud") {
            o.driver_baud = *v;
        } else {
            o.led_count = *v;
        }
    } else if (s.kind == Kind::Float) {
        const auto v = parse_float(value);
        if (!v) throw Refused(arg + "invalid float value: " + quoted(value));
        o.test_seconds = *v;
    } else if (dest == "bind") {
        o.bind = value;
    } else if (dest == "driver_port") {
        o.driver_port = value;
    } else if (dest == "pinmap") {
        o.pinmap = value;
    } else if (dest == "log_file") {
        o.log_file = value;
    }
}

// Switches can only be turned on here; one that the environment turned on cannot be turned off by
// an argument. A dest missing from this list is ignored.
void set_switch(ServiceOptions& o, const std::string& dest) {
    if (dest == "test_rainbow") o.test_rainbow = true;
    if (dest == "no_tray") o.no_tray = true;
    if (dest == "console") o.console = true;
    if (dest == "trace_io") o.trace_io = true;
    if (dest == "trace_net") o.trace_net = true;
    if (dest == "trace_driver") o.trace_driver = true;
}

std::string help_text() {
    std::string out = usage_text() + "\noptions:\n";
    out += "  -h, --help            show this help message and exit\n";
    for (const auto& s : specs()) {
        if (s.kind == Kind::Help) continue;
        std::string head = std::string("  ") + s.flag;
        if (s.metavar) head += std::string(" ") + s.metavar;
        out += head;
        if (s.help) {
            // Help starts in column 24. "  --pinmap PINMAP" has 17 characters and gets 7 spaces; "
            // --driver-port DRIVER_PORT" has 27, so its help moves to the next line.
            if (head.size() < 24)
                out += std::string(24 - head.size(), ' ');
            else
                out += "\n" + std::string(24, ' ');
            out += s.help;
        }
        out += "\n";
    }
    return out;
}

}  // namespace

// Returns nullopt for an unset variable, so that the defaults can tell it from one that is set.
EnvLookup process_env() {
    return [](const char* name) -> std::optional<std::string> {
        if (!env_is_set(name)) return std::nullopt;
        return env_or(name);
    };
}

// Wraps between items, never inside one. The indent of 14 is the length of "usage: Lumora ", so
// later lines align under [-h].
std::string usage_text() {
    std::string line = "usage: Lumora [-h]";
    std::string out;
    const std::string indent(14, ' ');
    for (const auto& s : specs()) {
        if (s.kind == Kind::Help) continue;
        std::string item = std::string("[") + s.flag + (s.metavar ? std::string(" ") + s.metavar : "") + "]";
        // The 1 is the space before the item. With --driver-port the first line reaches 74
        // characters; --driver-baud needs 28 more, which passes 78 and starts a new line.
        if (line.size() + 1 + item.size() > 78) {
            out += line + "\n";
            line = indent + item;
        } else {
            line += " " + item;
        }
    }
    return out + line + "\n";
}

// Sets options only when every argument was accepted; a help request or a refusal returns without
// them. Help ends the parse at once, so arguments after it are not checked.
ParseOutcome parse_command_line(const std::vector<std::string>& args, const EnvLookup& env) {
    ParseOutcome r;
    try {
        ServiceOptions o = defaults_from_env(env);
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "-h") {
                r.out = help_text();
                return r;
            }
            if (a.rfind("--", 0) != 0 || a == "--") {
                // Strays, single-dash options and everything after "--".
                std::string rest;
                // Names everything from the first stray on: "--no-tray foo --console" reports "foo
                // --console".
                for (std::size_t k = i; k < args.size(); ++k) rest += (rest.empty() ? "" : " ") + args[k];
                throw Refused("unrecognized arguments: " + rest);
            }
            const auto eq = a.find('=');
            // Without an equals sign eq is npos, and substr then yields the whole argument.
            const std::string name = a.substr(0, eq);
            const OptionSpec& spec = match_option(name);
            if (spec.kind == Kind::Help) {
                r.out = help_text();
                return r;
            }
            if (spec.kind == Kind::Switch) {
                if (eq != std::string::npos)
                    throw Refused(std::string("argument ") + spec.flag + ": ignored explicit argument " +
                                  quoted(a.substr(eq + 1)));
                set_switch(o, spec.dest);
                continue;
            }
            std::string value;
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
            } else {
                const bool has_next = i + 1 < args.size();
                // A next word with a leading dash is taken for a forgotten value, except a lone
                // dash or a negative number. The form with an equals sign skips this test, so
                // --pinmap=-x passes "-x" on, and --pinmap= passes an empty string.
                if (!has_next || (args[i + 1].rfind("-", 0) == 0 && args[i + 1] != "-" &&
                                  !looks_negative_number(args[i + 1])))
                    throw Refused(std::string("argument ") + spec.flag + ": expected one argument");
                // Moves i past the value, so the loop does not read it as an option.
                value = args[++i];
            }
            apply(o, spec, value);
        }
        r.options = o;
    } catch (const Refused& e) {
        r.exit_code = 2;
        r.err = usage_text() + "Lumora: error: " + e.what() + "\n";
    }
    return r;
}

}  // namespace vx::lumora

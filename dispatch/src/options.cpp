/*
 * Builds the run's options from the environment and the command line, and writes the usage, help
 * and error texts. parse_options first takes defaults from environment variables, then walks the
 * arguments once from left to right, so an argument overrides the environment and the last of a
 * repeated option counts. Nothing is printed here and the process isn't ended: the result's kind
 * and text tell the caller about help or an error. Host and port are settled last, after both
 * sources are in.
 */
#include "cuevane/options.hpp"

#include <cstdlib>

#include "cuevane/constants.hpp"
#include "vx/number_text.hpp"
#include "vx/text.hpp"

namespace vx::cuevane {

namespace {

enum class Dest { Anim, Event, System, Host, Port, TraceIo, Console, LogFile, Ping, Help };

struct OptionSpec {
    const char* flag;
    Dest dest;
    // Decides whether the parser takes a value, from after "=" or from the next argument.
    bool takes_value;
    const char* metavar;
    const char* help;
};

// help_text picks its rows by index (OPTIONS[1], OPTIONS[7] and so on), so inserting or moving an
// entry here means renumbering there.
constexpr OptionSpec OPTIONS[] = {
    {"--help", Dest::Help, false, nullptr, "show this help message and exit"},
    {"--anim", Dest::Anim, true, "ANIM", "Trigger Animation (rainbow, pulse_red, plasma, hyper_strobe)"},
    {"--event", Dest::Event, true, "EVENT", "Trigger Event Type (FE_START, GAME_START, etc)"},
    {"--system", Dest::System, true, "SYSTEM", "System/emulator name for console palettes (optional)."},
    {"--emu", Dest::System, true, "SYSTEM", nullptr},
    {"--host", Dest::Host, true, "HOST", nullptr},
    {"--port", Dest::Port, true, "PORT", nullptr},
    {"--trace-io", Dest::TraceIo, false, nullptr, "Log outbound/inbound network packets (debug)."},
    {"--console", Dest::Console, false, nullptr,
     "Show a Windows console for logs (useful when launched without a console)."},
    {"--log-file", Dest::LogFile, true, "LOG_FILE", "Append logs to this file path (e.g. data\\logs\\cuevane.log)."},
    {"--ping", Dest::Ping, false, nullptr, "Send a PING to Lumora and print the response (debug)."},
};

std::string usage_line(const std::string& prog) {
    return "usage: " + prog +
           " [-h] [--anim ANIM] [--event EVENT] [--system SYSTEM] [--host HOST] [--port PORT] [--trace-io]"
           " [--console] [--log-file LOG_FILE] [--ping] [rom]\n";
}

std::string help_text(const std::string& prog) {
    std::string t = usage_line(prog) + "\nVexilon Dispatcher\n\npositional arguments:\n";
    auto row = [&](std::string left, const char* help) {
        t += "  " + left;
        if (!help) {
            t += "\n";
            return;
        }
        // The help column starts at 24: two blanks, the left text, then padding. "--anim ANIM" has
        // 11 characters and gets 11 blanks; "--system SYSTEM, --emu SYSTEM" has 29, so its help
        // moves to the next line.
        if (left.size() + 2 >= 24)
            t += "\n" + std::string(24, ' ');
        else
            t += std::string(22 - left.size(), ' ');
        t += help;
        t += "\n";
    };
    row("rom", "ROM Name (e.g. pacman)");
    t += "\noptions:\n";
    row("-h, --help", "show this help message and exit");
    row("--anim ANIM", OPTIONS[1].help);
    row("--event EVENT", OPTIONS[2].help);
    row("--system SYSTEM, --emu SYSTEM", OPTIONS[3].help);
    row("--host HOST", nullptr);
    row("--port PORT", nullptr);
    row("--trace-io", OPTIONS[7].help);
    row("--console", OPTIONS[8].help);
    row("--log-file LOG_FILE", OPTIONS[9].help);
    row("--ping", OPTIONS[10].help);
    return t;
}

bool env_flag(const char* name) { return trim(env_or(name)) == "1"; }

// A whole number as a command-line parser reads one (blanks around allowed).
std::optional<long long> parse_int(const std::string& text) {
    const std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        // Checked before the multiplication, so v stays near 10^12 at most and a long run of
        // digits can't overflow it.
        if (v > 100000000000LL) return 100000000000LL;  // far outside any port
        v = v * 10 + (t[i] - '0');
    }
    return t[0] == '-' ? -v : v;
}

// Lets "-5" pass as a value or a ROM name instead of being read as an option.
bool looks_like_negative_number(const std::string& s) {
    if (s.size() < 2 || s[0] != '-') return false;
    return read_decimal(s, DecimalForms::Special).has_value();
}

// Only a port from the environment can be out of range by now, as --port is checked while parsing;
// 70000 there quietly becomes LUMORA_PORT.
int port_or_default(long long v) { return (v >= 1 && v <= 65535) ? static_cast<int>(v) : LUMORA_PORT; }

}  // namespace

ParseOutcome parse_options(const std::string& prog, const std::vector<std::string>& args) {
    ParseOutcome out;
    Options& o = out.options;
    std::string host = env_or("LUMORA_HOST", std::string(LUMORA_HOST));
    long long port = LUMORA_PORT;
    // Text that isn't a whole number leaves the default port in place.
    if (const auto env_port = parse_int(env_or("LUMORA_PORT"))) port = *env_port;
    o.trace_io = env_flag("CUEVANE_TRACE_IO");
    o.console = env_flag("CUEVANE_CONSOLE");
    o.log_file = trim(env_or("CUEVANE_LOG_FILE"));

    // Returns a copy of out, whose options hold what was parsed up to then.
    auto fail = [&](const std::string& message) {
        out.kind = ParseOutcome::Kind::Error;
        out.text = usage_line(prog) + prog + ": error: " + message + "\n";
        return out;
    };

    bool only_positionals = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" counts as positional, and after "--" so does everything.
        const bool is_option = !only_positionals && a.size() > 1 && a[0] == '-' && !looks_like_negative_number(a);
        if (!is_option) {
            // There is room for one positional; even an empty first one fills the slot.
            if (o.rom) return fail("unrecognized arguments: " + a);
            o.rom = a;
            continue;
        }
        if (a == "--") {
            only_positionals = true;
            continue;
        }
        if (a == "-h") {
            out.kind = ParseOutcome::Kind::Help;
            out.text = help_text(prog);
            return out;
        }
        std::string name = a;
        std::optional<std::string> inline_value;
        // Only long options split at "=", and at the first one, so "--log-file=a=b" gives the
        // value "a=b".
        if (const size_t eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            name = a.substr(0, eq);
            inline_value = a.substr(eq + 1);
        }
        // Exact flag first, else a unique prefix of one.
        const OptionSpec* spec = nullptr;
        std::vector<const OptionSpec*> matches;
        for (const OptionSpec& s : OPTIONS) {
            if (name == s.flag) {
                spec = &s;
                break;
            }
            // "--ho" finds --host alone, while "--p" finds both --port and --ping and is refused
            // as ambiguous. The length test keeps a bare "--", as left from "--=x", from matching
            // every flag.
            if (name.size() > 2 && std::string_view(s.flag).substr(0, name.size()) == name) matches.push_back(&s);
        }
        if (!spec) {
            if (matches.size() == 1) {
                spec = matches[0];
            } else if (matches.size() > 1) {
                std::string list;
                for (const auto* m : matches) list += (list.empty() ? "" : ", ") + std::string(m->flag);
                return fail("ambiguous option: " + name + " could match " + list);
            } else {
                return fail("unrecognized arguments: " + a);
            }
        }
        std::string value;
        if (spec->takes_value) {
            if (inline_value) {
                value = *inline_value;
            } else {
                const bool has_next = i + 1 < args.size();
                const std::string* next = has_next ? &args[i + 1] : nullptr;
                // An argument that looks like an option isn't taken as a value, so such a value
                // needs the "=" form, as in "--anim=-x". "--port -5" does pass here and then fails
                // the range check below.
                if (!next || (next->size() > 1 && (*next)[0] == '-' && !looks_like_negative_number(*next)))
                    return fail("argument " + std::string(spec->flag) + ": expected one argument");
                value = *next;
                // Steps over the value so that the loop doesn't read it again as the ROM.
                ++i;
            }
        } else if (inline_value) {
            return fail("argument " + std::string(spec->flag) + ": ignored explicit argument '" + *inline_value + "'");
        }
        switch (spec->dest) {
        case Dest::Help:
            out.kind = ParseOutcome::Kind::Help;
            out.text = help_text(prog);
            return out;
        case Dest::Anim: o.anim = value; break;
        case Dest::Event: o.event = value; break;
        case Dest::System: o.system = value; break;
        case Dest::Host: host = value; break;
        case Dest::Port: {
            const auto v = parse_int(value);
            if (!v) return fail("argument --port: invalid int value: '" + value + "'");
            // Talking to the default port instead would hide the mistake.
            if (*v < 1 || *v > 65535) return fail("argument --port: port out of range 1-65535: '" + value + "'");
            port = *v;
            break;
        }
        case Dest::TraceIo: o.trace_io = true; break;
        case Dest::Console: o.console = true; break;
        case Dest::LogFile: o.log_file = value; break;
        case Dest::Ping: o.ping = true; break;
        }
    }
    o.host = trim(host);
    // A blank host, from either source, falls back to the default.
    if (o.host.empty()) o.host = std::string(LUMORA_HOST);
    o.port = port_or_default(port);
    return out;
}

}  // namespace vx::cuevane

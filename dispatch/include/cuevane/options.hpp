#pragma once
// The dispatcher's command line, with its environment defaults.

#include <optional>
#include <string>
#include <vector>

namespace vx::cuevane {

struct Options {
    std::optional<std::string> rom;     // positional
    std::optional<std::string> anim;    // --anim
    std::optional<std::string> event;   // --event
    std::optional<std::string> system;  // --system, --emu
    std::string host;                   // trimmed; "127.0.0.1" when empty
    int port = 6006;                    // --port must be 1..65535; LUMORA_PORT outside it gives 6006
    bool trace_io = false;
    bool console = false;
    std::string log_file;               // as given (trimmed later)
    bool ping = false;
};

struct ParseOutcome {
    enum class Kind { Run, Help, Error } kind = Kind::Run;
    Options options;
    std::string text;  // help text, or usage line and error for the standard error
};

// Parses the arguments after the program name. Environment defaults
// (LUMORA_HOST, LUMORA_PORT, CUEVANE_TRACE_IO, CUEVANE_CONSOLE,
// CUEVANE_LOG_FILE) are read here.
ParseOutcome parse_options(const std::string& prog, const std::vector<std::string>& args);

}  // namespace vx::cuevane

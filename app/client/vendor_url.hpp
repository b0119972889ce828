#pragma once
// Opening a web address (a maker's download or firmware page) in a browser.
// Only http and https addresses are opened, and always as one argument of a
// browser program found on the search path, or through the platform's own
// URL opener: never through a command interpreter, so an address from a
// table or a setting cannot become a command.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vx::app {

// The trimmed address when it is an http or https address with a host and no
// blank or control character; nothing otherwise.
std::optional<std::string> web_address(const std::string& address);

// The browsers tried in order before the platform's default browser.
const std::vector<std::string>& browser_programs();

// `name` in the absolute entries of `search_path` (PATH's form), an
// executable file; on Windows also `name`.exe.
std::optional<std::filesystem::path> find_on_search_path(const std::string& name, const std::string& search_path);

struct BrowserOpeners {
    std::function<std::optional<std::filesystem::path>(const std::string& name)> find;
    // Starts `argv` detached; whether it started.
    std::function<bool(const std::vector<std::string>& argv)> start;
    // The platform's default-browser facility; whether it took the address.
    std::function<bool(const std::string& address)> open_default;
};
// The search path of this process and detached starts with no output. On
// Windows the default browser is always the command interpreter's start
// command (`open_default` is not used there).
BrowserOpeners process_browser_openers(std::function<bool(const std::string&)> open_default);

#ifdef _WIN32
// The arguments of cmd.exe that run `verb` ("start") with an empty window
// title and the address: start takes a first quoted argument for the title,
// so an address given alone in quotes would become the title. /s keeps the
// quotes after /c as written, and inside them "&" or "|" of an address stays
// part of it. The address holds no blank, control character or quote.
std::wstring start_command_arguments(const std::string& address, const std::wstring& verb = L"start");
// Starts the command interpreter's start command with the address; whether it started.
bool open_with_start_command(const std::string& address);
#endif

// Whether a browser was started with the address.
bool open_vendor_url(const std::string& address, const BrowserOpeners& openers);

}  // namespace vx::app

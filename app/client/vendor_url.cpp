/*
 * Checks a web address and hands it to a browser. open_vendor_url passes the address through
 * web_address, then looks up the names of browser_programs in order with openers.find and stops at
 * the first one that starts; open_default comes last. process_browser_openers supplies these
 * functions for the running process, and a caller may pass others.
 */
#include "vendor_url.hpp"

#include <cstdlib>
#include <system_error>

#include "child_process.hpp"
#include "client_files.hpp"
#include "vx/text.hpp"


namespace vx::app {

namespace fs = std::filesystem;

std::optional<std::string> web_address(const std::string& address) {
    const std::string a = trim(address);
    // As unsigned char, the UTF-8 bytes from 0x80 up pass this test; as negative signed values
    // they would be refused.
    for (const unsigned char c : a)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    const std::string lower = to_lower(a);
    std::size_t rest = 0;
    if (lower.rfind("http://", 0) == 0) rest = 7;
    else if (lower.rfind("https://", 0) == 0) rest = 8;
    else return std::nullopt;
    const std::string host = a.substr(rest, a.find_first_of("/?#", rest) - rest);
    if (host.empty() || host[0] == '@' || host[0] == ':') return std::nullopt;
    return a;
}

const std::vector<std::string>& browser_programs() {
#ifdef _WIN32
    static const std::vector<std::string> names = {"msedge", "microsoft-edge", "chrome", "chrome.exe"};
#else
    static const std::vector<std::string> names = {"google-chrome", "chromium", "chromium-browser", "firefox",
                                                   "xdg-open"};
#endif
    return names;
}

std::optional<fs::path> find_on_search_path(const std::string& name, const std::string& search_path) {
#ifdef _WIN32
    const char sep = ';';
    const std::vector<std::string> names = {name, name + ".exe"};
#else
    const char sep = ':';
    const std::vector<std::string> names = {name};
#endif
    for (const auto& entry : split(search_path, sep)) {
        // An empty or relative entry stands for the working folder: never looked in.
        const fs::path dir = path_from_utf8(entry);
        if (entry.empty() || !dir.is_absolute()) continue;
        for (const auto& n : names) {
            const fs::path candidate = dir / n;
            if (!client_files::is_file(candidate)) continue;
            if (!client_files::ON_WINDOWS && !client_files::has_execute_permission(candidate)) continue;
            return candidate;
        }
    }
    return std::nullopt;
}

#ifdef _WIN32
std::wstring start_command_arguments(const std::string& address, const std::wstring& verb) {
    // The result has the form /d /s /c "start "" "ADDRESS"". The outermost pair of quotes is the
    // one cmd.exe strips under /s, which leaves the address in its own pair.
    return L"/d /s /c \"" + verb + L" \"\" \"" + win::widen(address) + L"\"\"";
}

bool open_with_start_command(const std::string& address) {
    // A quote inside the address would end its quoted argument early.
    if (address.find('"') != std::string::npos) return false;
    wchar_t system_dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
    // A count of MAX_PATH or more is the size needed, and the buffer is not filled then.
    if (n == 0 || n >= MAX_PATH) return false;
    const std::wstring cmd = std::wstring(system_dir, n) + L"\\cmd.exe";
    // CreateProcessW may write into its command line, so it gets a string of its own, not a
    // constant.
    std::wstring line = L"\"" + cmd + L"\" " + start_command_arguments(address);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return false;
    // Closing the handles does not end the process; true means that cmd.exe started, not that a
    // page opened.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}
#endif

BrowserOpeners process_browser_openers(std::function<bool(const std::string&)> open_default) {
    BrowserOpeners o;
    o.find = [](const std::string& name) {
        return find_on_search_path(name, env_or("PATH"));
    };
    o.start = [](const std::vector<std::string>& argv) {
        std::error_code ec;
        const fs::path home = fs::temp_directory_path(ec);
        return start_detached(argv, ec ? fs::path("/") : home, false).ok;
    };
#ifdef _WIN32
    (void)open_default;
    o.open_default = open_with_start_command;
#else
    o.open_default = std::move(open_default);
#endif
    return o;
}

bool open_vendor_url(const std::string& address, const BrowserOpeners& openers) {
    const auto url = web_address(address);
    if (!url) return false;
    if (openers.find && openers.start)
        for (const auto& name : browser_programs()) {
            const auto program = openers.find(name);
            // A browser that is found but fails to start does not end the search.
            if (program && openers.start({path_to_utf8(*program), *url})) return true;
        }
    return openers.open_default && openers.open_default(*url);
}

}  // namespace vx::app

#include "lumora_launcher.hpp"

#include <algorithm>
#include <iostream>
#include <system_error>
#include <thread>

#include "child_process.hpp"
#include "client_files.hpp"
#include "vx/switch_value.hpp"
#include "vx/tcp_request.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vx::app {

namespace fs = std::filesystem;

namespace {

using client_files::has_execute_permission;
using client_files::is_dir;
using client_files::is_exe_name;
using client_files::is_file;
using client_files::ON_WINDOWS;

// Program names looked for in a folder, in order. This build has no script
// form of the service, so none are added.
const std::vector<std::string>& program_names() {
    // Unlike the detection's artifact names, this list has no library, because what is chosen from
    // it gets started. The .exe names come first.
    static const std::vector<std::string> names{"Lumora.exe", "lumora.exe", "LumoraV2-1.exe", "lumorav2-1.exe",
                                                "LumoraV2-1", "lumorav2-1", "Lumora",         "lumora"};
    return names;
}

// Keeps the launcher free of null checks where login entries do not exist: the callers ask
// unsupported_reason first and stop there, and a write or remove made anyway returns the same text
// as its error.
class UnsupportedStartupStore : public StartupStore {
public:
    std::optional<std::string> unsupported_reason() const override {
        return std::string("Windows startup install is only available on Windows.");
    }
    Read read() override { return {}; }
    std::optional<std::string> write(const std::string&) override { return unsupported_reason(); }
    std::optional<std::string> remove() override { return unsupported_reason(); }
};

#ifdef _WIN32
using client_files::narrow;
using client_files::widen;

std::string win_error(LONG code) { return std::system_category().message(static_cast<int>(code)); }

// Keeps the login entry as one value under the current user's Run key, so no administrator rights
// are needed. In write and remove, nullopt means success and a string is the system's error text.
class RegistryStartupStore : public StartupStore {
public:
    std::optional<std::string> unsupported_reason() const override { return std::nullopt; }
    Read read() override {
        Read r;
        HKEY key = nullptr;
        LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, widen(LUMORA_STARTUP_RUN_KEY).c_str(), 0, KEY_READ, &key);
        // A missing key is the ordinary "not installed" case, so the result goes back with neither
        // a value nor an error.
        if (rc == ERROR_FILE_NOT_FOUND) return r;
        if (rc != ERROR_SUCCESS) {
            r.error = "Registry read failed: " + win_error(rc);
            return r;
        }
        DWORD type = 0, size = 0;
        const std::wstring name = widen(LUMORA_STARTUP_VALUE);
        // The first query asks only for type and size, so the buffer can be sized before the
        // second one fetches the data. A value that is not a string type is left unread and
        // reported as absent, without an error.
        rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
        if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
            // The size is in bytes and stored strings need not end in a null. The extra zeroed
            // element guarantees one: 10 bytes give 5 + 1 = 6 characters, and c_str() below then
            // stops at the first null.
            std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
            rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
            if (rc == ERROR_SUCCESS) r.value = narrow(std::wstring(buf.c_str()));
        }
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) r.error = "Registry read failed: " + win_error(rc);
        RegCloseKey(key);
        return r;
    }
    std::optional<std::string> write(const std::string& data) override {
        HKEY key = nullptr;
        // Opens the key, or creates it if it is missing, so a first install needs no separate
        // step.
        LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, widen(LUMORA_STARTUP_RUN_KEY).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
        if (rc != ERROR_SUCCESS) return win_error(rc);
        const std::wstring w = widen(data);
        // The length is in bytes and must include the closing null: a two-character text is
        // written as (2 + 1) * 2 = 6 bytes.
        rc = RegSetValueExW(key, widen(LUMORA_STARTUP_VALUE).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                            static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS) return win_error(rc);
        return std::nullopt;
    }
    std::optional<std::string> remove() override {
        HKEY key = nullptr;
        LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, widen(LUMORA_STARTUP_RUN_KEY).c_str(), 0, KEY_SET_VALUE, &key);
        if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (rc != ERROR_SUCCESS) return win_error(rc);
        rc = RegDeleteValueW(key, widen(LUMORA_STARTUP_VALUE).c_str());
        RegCloseKey(key);
        // A value that is already gone is what the caller wanted, so removing twice succeeds.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return win_error(rc);
        return std::nullopt;
    }
};
#endif



}  // namespace

std::unique_ptr<StartupStore> platform_startup_store() {
#ifdef _WIN32
    return std::make_unique<RegistryStartupStore>();
#else
    return std::make_unique<UnsupportedStartupStore>();
#endif
}

LumoraLauncher::LumoraLauncher(LauncherSetup setup) : setup_(std::move(setup)) {
    // The startup methods use the store without checking it, so it must be filled in here.
    if (!setup_.store) setup_.store = platform_startup_store();
}

// Three sources, the later ones winning: the default port, then LUMORA_PORT if it is all digits,
// then the context's own port. The port reached so far is passed on as the fallback each time. A
// null or blank context port leaves the earlier choice standing, so with LUMORA_PORT=9000 and a
// blank field, 9000 is carried through.
int LumoraLauncher::probe_port(const LauncherContext& ctx) const {
    int port = adapter::DEFAULT_LUMORA_PORT;
    if (setup_.places.env)
        if (auto v = setup_.places.env("LUMORA_PORT")) {
            const std::string t = trim(*v);
            if (all_digits(t)) port = adapter::_parse_port(json(t), port);
        }
    // Taken as the client takes it: an address with a port must not run its
    // digits together into a number no service listens on.
    if (!ctx.lumora_port.is_null() && !(ctx.lumora_port.is_string() && trim(ctx.lumora_port.get<std::string>()).empty()))
        port = adapter::_parse_port(ctx.lumora_port, port);
    return port;
}

// Tries the client's current host first, then its other hosts without repeats, and stops at the
// first that answers. The loopback address is used only when the client gives no host at all. Each
// probe is handed the whole timeout, so the call can take that long for each silent host.
bool LumoraLauncher::_is_lumora_listener_online(const LauncherContext& ctx, std::chrono::duration<double> timeout) {
    std::vector<std::string> hosts;
    if (ctx.cab) {
        const std::string current = ctx.cab->host();
        if (!current.empty()) hosts.push_back(current);
        for (const auto& h : ctx.cab->_hosts())
            if (std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(h);
    }
    if (hosts.empty()) hosts.push_back("127.0.0.1");
    const int port = probe_port(ctx);
    for (const auto& h : hosts)
        if (tcp_probe(h, port, Seconds(timeout.count()))) return true;
    return false;
}

// Builds the list in order of preference: the operator's settings, the detected program and its
// folder, then the program folder and its tools/Lumora. Places are gathered first without asking
// whether the file exists; the loop at the end keeps only real, runnable files. An empty result
// means nothing can be started.
std::vector<fs::path> LumoraLauncher::_iter_lumora_launch_candidates(const LauncherContext& ctx, bool allow_scripts) {
    (void)allow_scripts;  // no script form in this build
    const fs::path& program_dir = setup_.places.program_dir;
    std::vector<fs::path> list;
    const auto add_value = [&](const fs::path& p) {
        const std::string key = to_lower(path_to_utf8(p));
        if (std::none_of(list.begin(), list.end(), [&](const fs::path& q) { return to_lower(path_to_utf8(q)) == key; }))
            list.push_back(p);
    };
    const auto add_source = [&](const std::string& raw) {
        // Paths are often pasted with quotes around them. Blanks are trimmed before and after the
        // quotes go, so a value like " C:\Apps\Lumora " still works with blanks on either side of
        // its quotes.
        std::string text = trim(raw);
        while (!text.empty() && text.front() == '"') text.erase(text.begin());
        while (!text.empty() && text.back() == '"') text.pop_back();
        text = trim(text);
        if (text.empty()) return;
        fs::path p = expand_user_path(text);
        // Relative places are the installation's, never the working folder's.
        if (p.is_relative()) {
            if (program_dir.empty()) return;
            p = program_dir / p;
        }
        p = p.lexically_normal();
        // A folder stands for the program names inside it. Anything else is added as it is, even
        // if it does not exist, and is sorted out by the later file check.
        if (is_dir(p)) {
            for (const auto& name : program_names()) add_value(p / name);
        } else {
            add_value(p);
        }
    };

    const json empty = json::object();
    const json& s = ctx.settings.is_object() ? ctx.settings : empty;
    for (const char* key : {"lumora_path", "lumora_exe", "lumora_dir"}) {
        const json v = s.value(key, json());
        if (v.is_string()) add_source(v.get<std::string>());
    }
    // Only the path counts here: asking a target for its version would run
    // it three times before it is started.
    const LumoraDetection found = DetectLumora(s, setup_.places, false);
    if (found.path) {
        add_source(*found.path);
        // Detection may have found only Lumora.dll. Adding its folder lets a runnable program
        // lying beside the library be picked up.
        add_source(path_to_utf8(path_from_utf8(*found.path).parent_path()));
    }
    // Detection stops at its first hit, so these two folders may not have been looked at and are
    // added on their own. Repeats are dropped by add_value.
    if (!program_dir.empty() && program_dir.is_absolute()) {
        add_source(path_to_utf8(program_dir));
        add_source(path_to_utf8(program_dir / "tools" / "Lumora"));
    }

    std::vector<fs::path> out;
    for (const auto& p : list) {
        if (!is_file(p)) continue;
        // On Windows the .exe name alone decides; elsewhere a file with execute permission is kept
        // as well.
        if (is_exe_name(p) || (!ON_WINDOWS && has_execute_permission(p))) out.push_back(p);
    }
    return out;
}

// Stricter than the launch itself: a program without the .exe ending may be started, but is never
// offered as the login entry.
std::optional<fs::path> LumoraLauncher::_resolve_lumora_exe_for_startup(const LauncherContext& ctx) {
    for (const auto& c : _iter_lumora_launch_candidates(ctx, false))
        if (is_exe_name(c)) return c;
    return std::nullopt;
}

// Returns true only once a listener answers; on false, ctx.last_error says why. If the service is
// already up, nothing is started and last_target keeps its earlier value.
bool LumoraLauncher::_ensure_lumora_running_on_startup(const LauncherContext& ctx, double wait_seconds) {
    if (_is_lumora_listener_online(ctx)) {
        ctx.last_error.clear();
        return true;
    }
    // An .exe wins over an earlier candidate of another kind. From /a/Lumora followed by
    // /b/Lumora.exe the second is taken; the first would be used only if no .exe followed.
    std::optional<fs::path> target, fallback;
    for (const auto& c : _iter_lumora_launch_candidates(ctx, true)) {
        if (is_exe_name(c)) {
            target = c;
            break;
        }
        if (!fallback) fallback = c;
    }
    if (!target) target = fallback;
    ctx.last_target = target ? path_to_utf8(*target) : std::string();
    if (!target) {
        ctx.last_error = "Lumora not found";
        return false;
    }
    const auto env = setup_.places.env;
    // The second variable is read only when the first is unset, so VX_LAUNCH_LUMORA_CONSOLE=0
    // turns the console off even if LUMORA_CONSOLE is 1.
    std::optional<std::string> console_var = env ? env("VX_LAUNCH_LUMORA_CONSOLE") : std::nullopt;
    if (!console_var && env) console_var = env("LUMORA_CONSOLE");
    const bool console = console_var && trim(*console_var) == "1";

    // The candidates were filtered by the same rule, so this catches a file whose permission
    // changed in between.
    if (!is_exe_name(*target) && (ON_WINDOWS || !has_execute_permission(*target))) {
        ctx.last_error = "Lumora target not runnable";
        return false;
    }
    std::vector<std::string> argv{path_to_utf8(*target)};
    // The service's data folder is the one beside it, wherever this program runs.
    if (console)
        argv.insert(argv.end(), {"--console", "--log-file",
                                 path_to_utf8(target->parent_path() / "data" / "logs" / "lumora.log")});
    // The target's own folder becomes its working folder, so relative paths it opens do not depend
    // on where this application was started.
    const DetachedStart started = start_detached(argv, target->parent_path(), console);
    if (!started.ok) {
        ctx.last_error = "Lumora launch failed: " + started.error;
        return false;
    }
    last_started_pid = started.pid;

    // At least half a second is allowed, so a wait of 0 or less still gives the new process a
    // chance to open its port.
    const auto wait = std::chrono::duration<double>(std::max(0.5, wait_seconds));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(wait);
    // The deadline is checked only between rounds, so a probe or sleep begun just before it can
    // run past it.
    while (std::chrono::steady_clock::now() < deadline) {
        if (_is_lumora_listener_online(ctx)) {
            ctx.last_error.clear();
            return true;
        }
        std::this_thread::sleep_for(setup_.poll_interval);
    }
    // The started program is left running; a slow one may still come up and be found by a later
    // probe.
    ctx.last_error = "Lumora not listening";
    return false;
}

void LumoraLauncher::reconnect_and_send_port(const LauncherContext& ctx) {
    if (!ctx.cab) return;
    // The connection is renewed before the driver port is sent, so the port goes to the service
    // that has just been found or started.
    ctx.cab->reconnect(ctx.lumora_port);
    if (ctx.port && !ctx.port->empty()) ctx.cab->set_driver_port(*ctx.port, Seconds(2.5));
}

// False means the message was not shown, for instance because no error prompt was set, and lets
// the caller report it another way.
bool LumoraLauncher::show_error(const std::string& title, const std::string& text) {
    return setup_.prompts.error && setup_.prompts.error(title, text);
}

// Returns true only when the service was found online or was started here. Forcing skips the
// once-only check, but not the auto_launch_lumora setting, which counts as on when missing.
bool LumoraLauncher::_offer_start_lumora_if_offline(const LauncherContext& ctx, const std::string& reason, bool force) {
    (void)reason;
    // The question can stay open for a long time; a second call arriving meanwhile must not open
    // another one.
    if (_lumora_offer_prompting) return false;
    _lumora_offer_prompting = true;
    // Resets the flag on every way out, including the early returns and an exception; otherwise no
    // later offer could be made.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{_lumora_offer_prompting};

    if (!force) {
        if (ctx.checked_on_startup) return false;
        // Marked before the setting and the listener are looked at, so an unforced call uses up
        // its one check even if it ends without a question.
        ctx.checked_on_startup = true;
    }
    const json empty = json::object();
    const json& s = ctx.settings.is_object() ? ctx.settings : empty;
    if (!switch_value(s.value("auto_launch_lumora", json(true)), true)) return false;

    if (_is_lumora_listener_online(ctx)) {
        reconnect_and_send_port(ctx);
        return true;
    }
    const std::string question =
        "Lumora is not running.\n\nLumora is required for Control Deck lighting and for external front-ends.\n\n"
        "Start Lumora now?\n\nNote: Lumora runs independently and will stay running after Vexilon closes.";
    std::optional<bool> yes = setup_.prompts.ask_yes_no ? setup_.prompts.ask_yes_no("Lumora Offline", question)
                                                        : std::nullopt;
    // With no prompt set, or one closed without an answer, nothing is started: only a clear yes
    // counts.
    if (!yes || !*yes) return false;

    if (!_ensure_lumora_running_on_startup(ctx, 4.0)) {
        std::string text = "Failed to start Lumora.\n\n" +
                           (ctx.last_error.empty() ? std::string("Lumora did not start.") : ctx.last_error);
        if (!ctx.last_target.empty()) text += "\n\nTarget: " + ctx.last_target;
        if (!show_error("Lumora", text)) std::cout << "DEBUG: " << text << std::endl;
        return false;
    }
    reconnect_and_send_port(ctx);
    return true;
}

// Three outcomes must be told apart: unsupported (supported false, reason in error), unreadable
// (supported true, error set), and read. After a read, a blank command is kept but does not count
// as enabled.
StartupEntry LumoraLauncher::_get_lumora_startup_entry() {
    StartupEntry e;
    if (auto why = setup_.store->unsupported_reason()) {
        e.error = *why;
        return e;
    }
    e.supported = true;
    const StartupStore::Read r = setup_.store->read();
    if (r.error) {
        e.error = *r.error;
        return e;
    }
    if (r.value) {
        e.command = *r.value;
        e.enabled = !trim(*r.value).empty();
    }
    return e;
}

// Reads the entry anew and shows it in the panel. Before the panel is built only the entry is
// returned, and no field is touched.
StartupEntry LumoraLauncher::_refresh_lumora_startup_status(const LauncherContext& ctx) {
    StartupEntry e = _get_lumora_startup_entry();
    if (!panel.built) return e;
    if (!e.supported) {
        panel.status = "Unsupported";
        panel.status_colour = "TEXT_DIM";
        panel.command_line = e.error.value_or("");
        panel.install_enabled = panel.remove_enabled = false;
        return e;
    }
    // Both buttons stay usable after a read error too, so the user can still try to install or
    // remove the entry.
    panel.install_enabled = panel.remove_enabled = true;
    if (e.error) {
        panel.status = "Error";
        panel.status_colour = "SYS";
        panel.command_line = *e.error;
    } else if (e.enabled) {
        panel.status = "Installed";
        panel.status_colour = "SUCCESS";
        panel.command_line = e.command;
    } else {
        panel.status = "Not Installed";
        panel.status_colour = "TEXT";
        // The search touches the disk, so it is made only when there is no installed command to
        // show.
        const auto exe = _resolve_lumora_exe_for_startup(ctx);
        panel.command_line = exe ? "Ready target: \"" + exe->string() + "\"" : "Lumora.exe not found in known paths.";
    }
    return e;
}

// A read error does not stop the install, as only an unsupported platform does; writing may still
// succeed. The panel is refreshed after a failed write as well, so that it shows what the store
// really holds.
void LumoraLauncher::_install_lumora_startup(const LauncherContext& ctx) {
    const StartupEntry e = _get_lumora_startup_entry();
    if (!e.supported) {
        show_error("Startup Install", e.error.value_or("Unsupported platform."));
        return;
    }
    const auto exe = _resolve_lumora_exe_for_startup(ctx);
    if (!exe) {
        show_error("Startup Install",
                   "Lumora.exe was not found.\n\nPlace Lumora.exe beside Vexilon or configure lumora_path in app settings.");
        _refresh_lumora_startup_status(ctx);
        return;
    }
    // The quotes keep a path with spaces in one piece when the entry is run as a command line, as
    // in "C:\Program Files\Lumora\Lumora.exe".
    if (auto err = setup_.store->write("\"" + path_to_utf8(*exe) + "\"")) {
        show_error("Startup Install", "Failed to install startup entry:\n" + *err);
        _refresh_lumora_startup_status(ctx);
        return;
    }
    _refresh_lumora_startup_status(ctx);
    panel.tab_status = "Lumora startup service installed.";
    if (setup_.prompts.info) setup_.prompts.info("Startup Install", "Lumora will now start when you log in.");
}

// Removes only the login entry; a service that is already running is not stopped. Whether an entry
// exists is not checked first, since the registry store takes a missing one as success.
void LumoraLauncher::_remove_lumora_startup(const LauncherContext& ctx) {
    const StartupEntry e = _get_lumora_startup_entry();
    if (!e.supported) {
        show_error("Startup Install", e.error.value_or("Unsupported platform."));
        return;
    }
    if (auto err = setup_.store->remove()) {
        show_error("Startup Install", "Failed to remove startup entry:\n" + *err);
        _refresh_lumora_startup_status(ctx);
        return;
    }
    _refresh_lumora_startup_status(ctx);
    panel.tab_status = "Lumora startup service removed.";
    if (setup_.prompts.info) setup_.prompts.info("Startup Install", "Lumora startup entry removed.");
}

}  // namespace vx::app

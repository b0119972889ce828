#pragma once
// The service launcher: is Lumora listening, where is its program, start it
// detached and wait until it listens, the offer to start it, and the
// per-user Windows start-up entry that starts it at log-in. Widget-free: the
// questions and boxes go through `LauncherPrompts`, the start-up entry
// through a `StartupStore`.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ServiceAdapter.hpp"
#include "lumora_detect.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

inline constexpr const char* LUMORA_STARTUP_VALUE = "VexilonLumora";
inline constexpr const char* LUMORA_STARTUP_RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The per-user start-up value. The real one is the Windows registry; tests
// use a fake.
class StartupStore {
public:
    virtual ~StartupStore() = default;
    // Why the entry cannot be used here; nothing when it can.
    virtual std::optional<std::string> unsupported_reason() const = 0;
    struct Read {
        std::optional<std::string> value;  // nothing: the key or value is missing
        std::optional<std::string> error;  // a failure other than missing
    };
    virtual Read read() = 0;
    // The error text of a failed write / delete (a missing value deletes fine).
    virtual std::optional<std::string> write(const std::string& data) = 0;
    virtual std::optional<std::string> remove() = 0;
};
// The registry on Windows; elsewhere a store that is not supported.
std::unique_ptr<StartupStore> platform_startup_store();

struct StartupEntry {
    bool supported = false;
    bool enabled = false;
    std::string command;
    std::optional<std::string> error;
};

// What the LUMORA STARTUP SERVICE panel shows, kept here so the panel is a
// plain view of it.
struct LumoraStartupPanel {
    bool built = false;  // the panel exists; refreshes fill the rest only then
    std::string status;         // "Unsupported", "Error", "Installed", "Not Installed"
    std::string status_colour;  // COLORS key: TEXT_DIM, SYS, SUCCESS, TEXT
    std::string command_line;
    bool install_enabled = false;
    bool remove_enabled = false;
    // The CONTROLLER CONFIG tab's status label after an install or removal.
    std::string tab_status;
};

// The boxes the launcher shows. An unset or failing question counts as no.
struct LauncherPrompts {
    std::function<std::optional<bool>(const std::string& title, const std::string& text)> ask_yes_no;
    std::function<bool(const std::string& title, const std::string& text)> error;
    std::function<bool(const std::string& title, const std::string& text)> info;
};

// The main window's fields the launcher reads and writes, for one call.
struct LauncherContext {
    const json& settings;
    adapter::Arcade* cab;
    const json& lumora_port;
    const std::optional<std::string>& port;  // the saved driver port
    std::string& last_error;                 // _lumora_launch_last_error
    std::string& last_target;                // _lumora_launch_last_target
    bool& checked_on_startup;                // _lumora_checked_on_startup
};

struct LauncherSetup {
    DetectPlaces places = default_detect_places();
    LauncherPrompts prompts;
    std::unique_ptr<StartupStore> store = platform_startup_store();
    std::chrono::duration<double> poll_interval{0.2};
};

class LumoraLauncher {
public:
    explicit LumoraLauncher(LauncherSetup setup = {});

    bool _is_lumora_listener_online(const LauncherContext& ctx,
                                    std::chrono::duration<double> timeout = std::chrono::duration<double>(0.25));
    // The service's TCP port the probe uses.
    int probe_port(const LauncherContext& ctx) const;
    std::vector<std::filesystem::path> _iter_lumora_launch_candidates(const LauncherContext& ctx,
                                                                     bool allow_scripts = true);
    std::optional<std::filesystem::path> _resolve_lumora_exe_for_startup(const LauncherContext& ctx);
    bool _ensure_lumora_running_on_startup(const LauncherContext& ctx, double wait_seconds = 4.0);
    bool _offer_start_lumora_if_offline(const LauncherContext& ctx, const std::string& reason = "startup",
                                        bool force = false);

    StartupEntry _get_lumora_startup_entry();
    StartupEntry _refresh_lumora_startup_status(const LauncherContext& ctx);
    void _install_lumora_startup(const LauncherContext& ctx);
    void _remove_lumora_startup(const LauncherContext& ctx);

    bool _lumora_offer_prompting = false;
    LumoraStartupPanel panel;
    // The last program started (tests end it; the application never does).
    int last_started_pid = -1;

private:
    void reconnect_and_send_port(const LauncherContext& ctx);
    bool show_error(const std::string& title, const std::string& text);

    LauncherSetup setup_;
};

}  // namespace vx::app

#pragma once
// The service's tray: TrayApp holds what the menu does and shows, without any
// toolkit object; run_tray puts it on screen with Qt and runs the icon's loop
// on the main thread.

#include "lumora/state_manager.hpp"
#include "lumora/tray_menu.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vx::lumora {

// Runs one piece of the tray's work: a failure is said on the console (and
// so in the log file) as "[Lumora] Tray: <what> failed: <reason>", and the
// tray carries on with its previous state.
void tray_guarded(const std::string& what, const std::function<void()>& work) noexcept;

// What TrayApp takes from its surroundings. An empty member means the
// default: the platform's serial ports, no dialog (the prompt does nothing),
// no icon to stop, and an immediate process exit.
struct TrayPlatform {
    std::function<std::vector<TrayPort>()> list_ports;
    // A modal text question; nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& title, const std::string& prompt,
                                             const std::string& initial)>
        ask_text;
    std::function<void()> stop_icon;
    std::function<void(int exit_code)> exit_process;
};

// The colour and tooltip the icon shows now.
struct TrayView {
    bool connected = false;
    std::string colour;  // STATUS_GREEN or STATUS_RED
    std::string tooltip;
};

class TrayApp {
public:
    explicit TrayApp(StateManager& mgr, TrayPlatform platform = {});

    // Stops the service and the icon, then ends the process with code 0.
    void on_exit();
    // Menu actions; a failure of the service call is ignored.
    void trigger_anim(const std::string& name);
    void all_off();
    void _select_driver_port(const std::string& port);
    void _prompt_driver_port();
    // Built anew each time the menu opens, so the port list is current.
    std::vector<MenuEntry> _menu_items();

    TrayView status_view() const;

    StateManager& mgr;

private:
    std::vector<TrayPort> ports() const;

    TrayPlatform platform_;
};

// The platform's serial ports in the order the menu shows them.
std::vector<TrayPort> tray_serial_ports();

// Shows the tray and runs its loop; never returns while the tray runs (Exit
// ends the process). When no tray can be shown it prints the "Tray failed"
// line and waits headless as long as the service runs.
int run_tray(StateManager& mgr);

}  // namespace vx::lumora

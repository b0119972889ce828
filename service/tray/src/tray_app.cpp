/*
 * Turns menu choices into StateManager calls and the manager's status into what the icon shows.
 * _menu_items builds plain entries whose actions and marks capture `this`, so the TrayApp must
 * outlive the menus built from it. Port items, the dialog and Reconnect all end in
 * _select_driver_port. Calls that change the service run inside tray_guarded, so an exception
 * becomes a console line and the menu stays usable.
 */
#include "lumora/tray_app.hpp"

#include "lumora/service_env.hpp"
#include "process_exit.hpp"
#include "vx/text.hpp"

#include "lumora/logging.hpp"
#include "lumora/serial_ports.hpp"

namespace vx::lumora {

namespace {

MenuEntry item(std::string label, std::function<void()> action) {
    MenuEntry e;
    e.label = std::move(label);
    e.action = std::move(action);
    return e;
}

MenuEntry radio(std::string label, std::function<void()> action, std::function<bool()> checked) {
    MenuEntry e = item(std::move(label), std::move(action));
    e.radio = true;
    e.checked = std::move(checked);
    return e;
}

MenuEntry separator() {
    MenuEntry e;
    e.kind = MenuEntry::Kind::Separator;
    return e;
}

}  // namespace

// Ports copied before the listing threw are dropped too, so a failure gives an empty list, not a
// partial one.
std::vector<TrayPort> tray_serial_ports() {
    std::vector<TrayPort> out;
    try {
        for (const auto& p : _serial_port_entries()) out.push_back({p.device, p.description});
    } catch (const std::exception& e) {
        // The menu then offers the automatic choice and the emulator only.
        out.clear();
        say(std::string("[Lumora] Serial port listing failed: ") + e.what());
    }
    return out;
}

TrayApp::TrayApp(StateManager& m, TrayPlatform platform) : mgr(m), platform_(std::move(platform)) {
    // Calling an empty std::function throws, so these two get defaults here; ask_text and
    // stop_icon may stay empty and are tested where they are used.
    if (!platform_.list_ports) platform_.list_ports = tray_serial_ports;
    if (!platform_.exit_process) platform_.exit_process = [](int code) { end_tray_process(code); };
}

void tray_guarded(const std::string& what, const std::function<void()>& work) noexcept {
    try {
        // The handlers below build strings and print, which can throw in turn; without the outer
        // try that would terminate the process, because the function is noexcept.
        try {
            work();
        } catch (const std::exception& e) {
            say("[Lumora] Tray: " + what + " failed: " + e.what());
        } catch (...) {
            say("[Lumora] Tray: " + what + " failed: unknown error");
        }
    } catch (...) {
        // The console itself failed (out of memory formatting the line):
        // there is nowhere left to say it.
    }
}

void TrayApp::on_exit() {
    // Each step has its own guard, so a stop() that throws still lets the icon go and the process
    // end.
    tray_guarded("stopping the service", [this] { mgr.stop(); });
    tray_guarded("removing the icon", [this] {
        if (platform_.stop_icon) platform_.stop_icon();
    });
    platform_.exit_process(0);
}

void TrayApp::trigger_anim(const std::string& name) {
    tray_guarded("animation " + name, [&] { mgr.start_animation(name); });
}

void TrayApp::all_off() {
    tray_guarded("ALL OFF", [this] { mgr.set_idle(); });
}

void TrayApp::_select_driver_port(const std::string& port) {
    tray_guarded("driver port " + port, [&] { mgr.set_driver_port(port, true); });
}

void TrayApp::_prompt_driver_port() {
    if (!platform_.ask_text) return;
    std::optional<std::string> answer;
    tray_guarded("driver port dialog", [&] {
        answer = platform_.ask_text(PORT_DIALOG_TITLE, driver_port_prompt(ports()), mgr.driver_port().value_or(""));
    });
    // Cancelling, or a dialog that throws, leaves `answer` empty and the port alone. A blank
    // answer is still an answer: it trims to "" and selects the automatic choice.
    if (answer) _select_driver_port(trim(*answer));
}

std::vector<TrayPort> TrayApp::ports() const {
    std::vector<TrayPort> out;
    tray_guarded("serial port listing", [&] { out = platform_.list_ports(); });
    return out;
}

std::vector<MenuEntry> TrayApp::_menu_items() {
    // The marks compare against the port the service holds when the menu
    // asks, not when it was built.
    const auto current = [this] { return trim(mgr.driver_port().value_or("")); };

    MenuEntry driver;
    driver.kind = MenuEntry::Kind::Submenu;
    driver.label = "Driver Port";
    // Refers into `driver`, so the submenu must be complete before `driver` is moved into the
    // menu.
    auto& sub = driver.children;
    sub.push_back(radio(
        "Auto (first port)", [this] { _select_driver_port(""); }, [current] { return current().empty(); }));
    sub.push_back(radio(
        emulator_port_label(), [this] { _select_driver_port(EMULATOR_PORT_TOKEN); },
        [current] { return equals_ci(current(), EMULATOR_PORT_TOKEN); }));
    // Set only by ports with a device name, so a list of blank names still shows the disabled
    // placeholder.
    bool any_port = false;
    for (const auto& p : ports()) {
        // Captured by value below, because the listed ports are gone when the item is clicked.
        const std::string device = trim(p.device);
        if (device.empty()) continue;
        any_port = true;
        sub.push_back(radio(
            port_item_label(p), [this, device] { _select_driver_port(device); },
            [current, device] { return equals_ci(current(), device); }));
    }
    if (!any_port) {
        MenuEntry none = item("No serial ports detected", nullptr);
        none.enabled = false;
        sub.push_back(std::move(none));
    }
    sub.push_back(separator());
    sub.push_back(item("Enter port...", [this] { _prompt_driver_port(); }));
    // Reads the port at click time and sets the same one again; with no port held this is the
    // automatic choice.
    sub.push_back(item("Reconnect driver", [this] { _select_driver_port(mgr.driver_port().value_or("")); }));

    std::vector<MenuEntry> menu;
    menu.push_back(item("STRESS: Plasma", [this] { trigger_anim("PLASMA"); }));
    menu.push_back(item("STRESS: Hyper Strobe", [this] { trigger_anim("HYPER_STROBE"); }));
    menu.push_back(separator());
    menu.push_back(item("Test: Rainbow", [this] { trigger_anim("RAINBOW"); }));
    menu.push_back(item("LED Test: Walk RGBW", [this] { trigger_anim("LED_TEST"); }));
    menu.push_back(item("All Lights Off", [this] { all_off(); }));
    menu.push_back(separator());
    menu.push_back(std::move(driver));
    menu.push_back(separator());
    menu.push_back(item("Exit", [this] { on_exit(); }));
    return menu;
}

TrayView TrayApp::status_view() const {
    // One status read feeds both colour and tooltip, so the two describe the same moment.
    const TrayStatus s = mgr.tray_status();
    return {s.connected, s.connected ? STATUS_GREEN : STATUS_RED, tray_tooltip(s.port_name, s.led_count)};
}

}  // namespace vx::lumora

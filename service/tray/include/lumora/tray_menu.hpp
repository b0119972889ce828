#pragma once
// The tray menu as plain data: what the toolkit view shows and what each
// entry does. Widget-free, so the menu can be checked without a tray host.

#include <functional>
#include <string>
#include <vector>

namespace vx::lumora {

inline constexpr const char* STATUS_GREEN = "#00C853";  // driver connected
inline constexpr const char* STATUS_RED = "#D50000";    // no driver, and at start

inline constexpr const char* PORT_DIALOG_TITLE = "Lumora - Driver Port";

struct MenuEntry {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string label;
    bool enabled = true;
    // Radio items ask `checked` each time the menu is built, so the mark
    // follows the service's current driver port.
    bool radio = false;
    std::function<bool()> checked;
    std::function<void()> action;
    std::vector<MenuEntry> children;  // Submenu only

    bool is_checked() const { return radio && checked && checked(); }
};

// One serial port as the menu lists it.
struct TrayPort {
    std::string device;
    std::string description;
};

// "<device> - <description>", or the device alone when the description is
// blank or repeats the device name (any case).
std::string port_item_label(const TrayPort& port);

// The port dialog's prompt; it names the first ten detected devices.
std::string driver_port_prompt(const std::vector<TrayPort>& ports);

// "Lumora: <port label> (<n> LEDs)".
std::string tray_tooltip(const std::string& port_label, int led_count);

}  // namespace vx::lumora

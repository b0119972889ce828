/*
 * Formats the tray's texts from plain values and keeps no state between calls.
 */
#include "lumora/tray_menu.hpp"

#include "vx/text.hpp"

#include <algorithm>
#include <cstddef>

namespace vx::lumora {

std::string port_item_label(const TrayPort& port) {
    const std::string device = trim(port.device);
    const std::string description = trim(port.description);
    // Only a full match counts as a repeat: "COM3" with "com3" gives "COM3", but "Communications
    // Port (COM3)" is kept.
    if (description.empty() || equals_ci(description, device)) return device;
    return device + " - " + description;
}

std::string driver_port_prompt(const std::vector<TrayPort>& ports) {
    std::vector<std::string> names;
    // With eleven ports the last is left out without a hint; with none, "(none)" is shown.
    for (std::size_t i = 0; i < std::min<std::size_t>(ports.size(), 10); ++i) names.push_back(ports[i].device);
    const std::string detected = names.empty() ? std::string("(none)") : join(names, ", ");
    return "Enter driver serial port (e.g. COM5, /dev/ttyUSB0) or 'emulator'.\n\nDetected: " + detected +
           "\n\nTip: type 'auto' to let Lumora pick first serial port.";
}

std::string tray_tooltip(const std::string& port_label, int led_count) {
    return "Lumora: " + port_label + " (" + std::to_string(led_count) + " LEDs)";
}

}  // namespace vx::lumora

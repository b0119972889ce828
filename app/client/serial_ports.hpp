#pragma once
// The machine's serial ports as the port dialog lists them.

#include <string>
#include <vector>

namespace vx::app {

struct SerialPortEntry {
    std::string device;       // COM4, /dev/ttyUSB0
    std::string description;  // trimmed, may be empty
    std::string hwid;         // trimmed, may be empty
};

// Every port the platform lists that has a device name; empty when listing fails.
std::vector<SerialPortEntry> available_serial_port_entries();
// The device names of every listed port; empty when listing fails.
std::vector<std::string> available_serial_ports();

// On Windows COM<n> names by number, other names after them, ties in listing
// order; elsewhere the listing's order is kept. `windows` chooses the rule.
void sort_serial_entries(std::vector<SerialPortEntry>& entries, bool windows);
void sort_serial_names(std::vector<std::string>& names, bool windows);

}  // namespace vx::app

#pragma once
// The platform's serial ports as the tray and the desktop status strip show them.

#include <optional>
#include <string>
#include <vector>

namespace vx::lumora {

struct SerialPortInfo {
    std::string device;
    std::string description;   // empty when the platform gives none
    std::string hwid;          // "USB VID:PID=2341:0043 SER=..." for USB, else "n/a"
    std::optional<int> vid;
    std::optional<int> pid;
    std::string manufacturer;
};

// Every port the platform lists, in its order; empty when it cannot list them.
std::vector<SerialPortInfo> serial_port_infos();
// Device names only, in the platform's order.
std::vector<std::string> available_ports();
// Ports that have a device name: COMn first by number, the rest by name
// regardless of case.
std::vector<SerialPortInfo> _serial_port_entries();
// The ordering rule of _serial_port_entries on a given listing.
std::vector<SerialPortInfo> sort_serial_port_entries(std::vector<SerialPortInfo> ports);

}  // namespace vx::lumora

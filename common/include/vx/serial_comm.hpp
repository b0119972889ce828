#pragma once
// Windows' own list of serial ports, for the builds where no port-listing
// library is at hand (the mingw-w64 toolchain has none).

#include <string>
#include <vector>

namespace vx {

struct SerialCommPort {
    std::string device;  // "COM3"
    std::string driver;  // the kernel device behind it, "\Device\Serial0"
};

// The ports the system has mapped to COM names (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM),
// in the registry's order; empty where there is no such key (and off Windows).
std::vector<SerialCommPort> registry_serial_ports();

}  // namespace vx

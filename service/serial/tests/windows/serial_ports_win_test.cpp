// The service's port listing on Windows comes from the system's COM map.

#include <gtest/gtest.h>

#include <algorithm>

#include "lumora/serial_ports.hpp"
#include "serial_comm_entry.hpp"

namespace vx::lumora {
namespace {

// The higher number is registered first, so the expected order has to come from sorting and not
// from the order of creation. Ports found this way have no USB vendor number, and their hardware
// text is "n/a".
TEST(WindowsSerialPorts, ComMapPortsAreListedByNumberWithoutUsbIds) {
    const testing::SerialCommEntry high(L"\\Device\\VxServiceTest1", L"COM212");
    const testing::SerialCommEntry low(L"\\Device\\VxServiceTest0", L"COM211");
    ASSERT_TRUE(high.ok() && low.ok());
    const auto names = available_ports();
    EXPECT_NE(std::find(names.begin(), names.end(), "COM212"), names.end());
    std::vector<std::string> ours;
    for (const auto& p : _serial_port_entries()) {
        // Skips the machine's own ports, so the result does not depend on what is plugged in.
        if (p.device != "COM211" && p.device != "COM212") continue;
        ours.push_back(p.device);
        EXPECT_EQ(p.hwid, "n/a");
        EXPECT_FALSE(p.vid);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"COM211", "COM212"}));
}

}  // namespace
}  // namespace vx::lumora

/*
 * Checks the order in which sort_serial_port_entries returns a mixed list of Windows and Linux
 * port names.
 */
#include "lumora/serial_ports.hpp"

#include <gtest/gtest.h>

namespace vx::lumora {
namespace {

// Numbers are compared as numbers, so COM3 comes before COM10. COM1x is no COM port and sorts as a
// plain name, after the /dev names because a slash sorts before letters. The entry with an empty
// device name is dropped.
TEST(SerialPortEntries, ComPortsByNumberFirstThenNamesIgnoringCase) {
    std::vector<SerialPortInfo> listing;
    for (const char* name : {"/dev/ttyUSB0", "COM10", "", "/dev/ttyacm1", "com2", "/dev/ttyACM0", "COM1x", "COM3"}) {
        listing.push_back({name, "", "n/a", std::nullopt, std::nullopt, ""});
    }
    std::vector<std::string> order;
    for (const auto& p : sort_serial_port_entries(listing)) {
        order.push_back(p.device);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"com2", "COM3", "COM10", "/dev/ttyACM0", "/dev/ttyacm1",
                                               "/dev/ttyUSB0", "COM1x"}));
}

}  // namespace
}  // namespace vx::lumora

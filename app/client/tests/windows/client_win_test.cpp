// The service client's Windows branches under wine: the start-up entry in the
// registry, the port listing and the port text rule.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "lumora_launcher.hpp"
#include "serial_comm_entry.hpp"
#include "serial_port_text.hpp"
#include "serial_ports.hpp"
#include "vx/win_text.hpp"

namespace vx::app {
namespace {

// What a reader other than ours finds under the Run key.
std::optional<std::wstring> run_value() {
    wchar_t buf[1024];
    DWORD bytes = sizeof buf;
    if (RegGetValueW(HKEY_CURRENT_USER, win::widen(LUMORA_STARTUP_RUN_KEY).c_str(),
                     win::widen(LUMORA_STARTUP_VALUE).c_str(), RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buf);
}

TEST(WindowsStartupEntry, WrittenToTheRunKeyReadBackAndRemoved) {
    const auto store = platform_startup_store();
    EXPECT_FALSE(store->unsupported_reason());
    // A program path with blanks and a non-ASCII letter, quoted as Windows splits it.
    const std::string command = "\"C:\\Program Files\\Vexilon Caf\xC3\xA9\\Lumora.exe\" --no-tray";
    ASSERT_FALSE(store->write(command));
    EXPECT_EQ(run_value(), win::widen(command));
    const auto r = store->read();
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.value, command);

    ASSERT_FALSE(store->remove());
    EXPECT_FALSE(run_value());
    EXPECT_FALSE(store->read().value);
    EXPECT_FALSE(store->remove()) << "removing a missing value is no error";
}

TEST(WindowsSerialPorts, ComMapPortsByNumber) {
    const testing::SerialCommEntry c10(L"\\Device\\VxClientTest1", L"COM230");
    const testing::SerialCommEntry c9(L"\\Device\\VxClientTest0", L"COM229");
    ASSERT_TRUE(c10.ok() && c9.ok());
    std::vector<std::string> ours;
    for (const auto& name : available_serial_ports())
        if (name == "COM229" || name == "COM230") ours.push_back(name);
    EXPECT_EQ(ours, (std::vector<std::string>{"COM229", "COM230"}));
    const auto entries = available_serial_port_entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.device == "COM230"; }));
}

TEST(WindowsSerialPortText, ComNamesUpperCasedDevicePathsKept) {
    struct Case {
        const char* given;
        std::optional<std::string> want;
    };
    for (const Case& c : {Case{"com4", "COM4"}, Case{" \"Com12:\" ", "COM12"}, Case{"\\\\.\\COM15", "\\\\.\\COM15"},
                          Case{"auto", std::nullopt}, Case{"COMX", std::nullopt}})
        EXPECT_EQ(_normalize_serial_port(json(c.given)), c.want) << c.given;
}

}  // namespace
}  // namespace vx::app

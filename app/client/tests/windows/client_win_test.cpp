// The service client's Windows branches under wine: the start-up entry in the
// registry, the launcher in folders of any name, the port listing and the
// port text rule, the browser opener's start command.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "../launcher_fields.hpp"
#include "folder_names.hpp"
#include "lumora_launcher.hpp"
#include "serial_comm_entry.hpp"
#include "serial_port_text.hpp"
#include "serial_ports.hpp"
#include "vendor_url.hpp"
#include "vx/user_path.hpp"
#include "vx/win_text.hpp"
#include "vx_testing.hpp"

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

// In an installation folder of any name the launcher finds the real service,
// installs the start-up entry with the folder's own name (as another reader
// of the registry sees it), and starts the service so that it listens.
TEST(WindowsLauncher, FolderOfAnyNameIsFoundInstalledAndStarted) {
    const auto& names = testing::folder_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        testing::TempDir top;
        const fs::path dir = top / path_from_utf8(name);
        const fs::path exe = testing::install_program(dir, "Lumora");
        const int port = testing::free_tcp_port();
        ::setenv("LUMORA_PORT", std::to_string(port).c_str(), 1);
        ::setenv("LUMORA_DRIVER_PORT", "emulator", 1);
        ::setenv("LUMORA_EMULATOR_PORT", std::to_string(testing::free_udp_port()).c_str(), 1);

        const DetectPlaces places{dir, process_env_lookup()};
        const LumoraDetection found = DetectLumora(json::object(), places, false);
        ASSERT_TRUE(found.detected) << name;
        EXPECT_TRUE(fs::equivalent(path_from_utf8(*found.path), exe)) << *found.path;

        LauncherSetup setup;
        setup.places = places;
        LumoraLauncher launcher(std::move(setup));
        Fields f;
        launcher._install_lumora_startup(f.ctx());
        EXPECT_EQ(launcher.panel.tab_status, "Lumora startup service installed.") << name;
        EXPECT_EQ(run_value(), L"\"" + exe.wstring() + L"\"") << name;
        ASSERT_FALSE(platform_startup_store()->remove());

        // Every other name only: each start of the service is slow under wine.
        if (i % 2 == 0) continue;
        // A bound for a slow start under wine.
        EXPECT_TRUE(launcher._ensure_lumora_running_on_startup(f.ctx(), 60.0)) << name << ": " << f.last_error;
        EXPECT_TRUE(fs::equivalent(path_from_utf8(f.last_target), exe)) << f.last_target;
        if (launcher.last_started_pid > 0) {
            const HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(launcher.last_started_pid));
            if (h) {
                TerminateProcess(h, 0);
                WaitForSingleObject(h, 10000);
                CloseHandle(h);
            }
        }
    }
    for (const char* v : {"LUMORA_PORT", "LUMORA_DRIVER_PORT", "LUMORA_EMULATOR_PORT"}) ::unsetenv(v);
}

// The start command gets an empty window title before the address, and an
// address with "&" stays one argument: run with echo in place of start, the
// interpreter prints both as it would hand them to start.
TEST(WindowsBrowserOpener, StartCommandHasAnEmptyTitleAndKeepsTheAddressWhole) {
    const std::string address = "https://example.com/fw?a=1&b=2|x";
    EXPECT_EQ(start_command_arguments(address), L"/d /s /c \"start \"\" \"" + win::widen(address) + L"\"\"");
    testing::TempDir dir;
    const fs::path out = dir / "out.txt";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const HANDLE file = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = file;
    si.hStdInput = nullptr;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"cmd.exe " + start_command_arguments(address, L"echo");
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    CloseHandle(file);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(testing::read_text(out).substr(0, testing::read_text(out).find_first_of("\r\n")), "\"\" \"" + address + "\"");
    EXPECT_FALSE(open_with_start_command("https://example.com/\"quoted\""));
}

}  // namespace
}  // namespace vx::app

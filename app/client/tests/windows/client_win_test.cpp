// The service client's Windows branches under wine: the start-up entry in the
// registry, the launcher in folders of any name and its console start, the
// port listing and the port text rule, the child processes, the browser
// opener's start and start command.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "../launcher_fields.hpp"
#include "child_process.hpp"
#include "folder_names.hpp"
#include "lumora_launcher.hpp"
#include "serial_comm_entry.hpp"
#include "serial_port_text.hpp"
#include "serial_ports.hpp"
#include "vendor_url.hpp"
#include "vx/app_paths.hpp"
#include "vx/text.hpp"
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

// Ends what the launcher started, bounded.
void end_started(int pid) {
    if (pid <= 0) return;
    if (const HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid))) {
        TerminateProcess(h, 0);
        WaitForSingleObject(h, 10000);
        CloseHandle(h);
    }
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
        end_started(launcher.last_started_pid);
    }
    for (const char* v : {"LUMORA_PORT", "LUMORA_DRIVER_PORT", "LUMORA_EMULATOR_PORT"}) ::unsetenv(v);
}

// Asked for a console, the launcher starts the service with one and with its
// log beside it, in the data folder of the service's own folder.
TEST(WindowsLauncher, TheConsoleStartLogsBesideTheService) {
    testing::TempDir top;
    const fs::path dir = top / path_from_utf8("Vexil\xC3\xB6n");
    testing::install_program(dir, "Lumora");
    const int port = testing::free_tcp_port();
    ::setenv("LUMORA_PORT", std::to_string(port).c_str(), 1);
    ::setenv("LUMORA_DRIVER_PORT", "emulator", 1);
    ::setenv("LUMORA_EMULATOR_PORT", std::to_string(testing::free_udp_port()).c_str(), 1);
    ::setenv("VX_LAUNCH_LUMORA_CONSOLE", "1", 1);
    LauncherSetup setup;
    setup.places = DetectPlaces{dir, process_env_lookup()};
    LumoraLauncher launcher(std::move(setup));
    Fields f;
    // A bound for a slow start under wine.
    const bool listens = launcher._ensure_lumora_running_on_startup(f.ctx(), 60.0);
    for (const char* v : {"LUMORA_PORT", "LUMORA_DRIVER_PORT", "LUMORA_EMULATOR_PORT", "VX_LAUNCH_LUMORA_CONSOLE"})
        ::unsetenv(v);
    EXPECT_TRUE(listens) << f.last_error;
    EXPECT_TRUE(testing::wait_for_file_text(dir / "data" / "logs" / "lumora.log",
                                            "[Lumora] Listening on 127.0.0.1:" + std::to_string(port), testing::WAIT_BOUND));
    end_started(launcher.last_started_pid);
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

// The service's usage read through the pipes; a program that never ends is
// ended at the time-out; one that is missing is never started.
TEST(WindowsChildProcess, CapturedRunReadsTheOutputAndEndsAProgramAtItsTimeOut) {
    testing::TempDir dir;
    const std::string lumora = path_to_utf8(testing::install_program(dir / path_from_utf8("Vexil\xC3\xB6n"), "Lumora"));
    const CapturedRun help = run_captured({lumora, "--help"}, testing::WAIT_BOUND);
    EXPECT_TRUE(help.started) << help.error;
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--console"), std::string::npos) << help.out << help.err;

    ::setenv("LUMORA_PORT", std::to_string(testing::free_tcp_port()).c_str(), 1);
    ::setenv("LUMORA_DRIVER_PORT", "emulator", 1);
    ::setenv("LUMORA_EMULATOR_PORT", std::to_string(testing::free_udp_port()).c_str(), 1);
    const CapturedRun runs_on = run_captured({lumora, "--no-tray"}, std::chrono::seconds(3));
    for (const char* v : {"LUMORA_PORT", "LUMORA_DRIVER_PORT", "LUMORA_EMULATOR_PORT"}) ::unsetenv(v);
    EXPECT_TRUE(runs_on.started);
    EXPECT_TRUE(runs_on.timed_out);
    EXPECT_EQ(runs_on.exit_code, -1);

    const CapturedRun missing = run_captured({path_to_utf8(dir / "missing.exe")}, testing::WAIT_BOUND);
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());
}

// The browser found first is started with the address as one argument (the
// sound import's stand-in for ffmpeg records what it gets, here as chrome).
TEST(WindowsBrowserOpener, TheFoundBrowserGetsTheAddressWhole) {
    testing::TempDir dir;
    const fs::path browser = dir / path_from_utf8("Caf\xC3\xA9") / "chrome.exe";
    fs::create_directories(browser.parent_path());
    fs::copy_file(executable_dir() / "vx_fake_ffmpeg.exe", browser);
    BrowserOpeners openers = process_browser_openers(nullptr);
    openers.find = [&](const std::string& name) -> std::optional<fs::path> {
        if (name == "chrome") return browser;
        return std::nullopt;
    };
    const std::string address = "https://example.com/fw?a=1&b=2|x";
    ASSERT_TRUE(open_vendor_url(address, openers));
    const fs::path args = browser.parent_path() / "args.txt";
    ASSERT_TRUE(testing::wait_for_file_text(args, "\n" + address + "\n", testing::WAIT_BOUND)) << testing::read_text(args);
    EXPECT_EQ(split(testing::read_text(args), '\n').size(), 3u) << testing::read_text(args);
}

}  // namespace
}  // namespace vx::app

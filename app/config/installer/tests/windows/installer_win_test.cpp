// The front-end installer's Windows branches under wine: a dispatcher path
// with blanks is taken (the plug-in quotes it for Windows' argument
// splitting), and the defaults fall back to the fixed installation.

#include <gtest/gtest.h>

#include "plugin_installer.hpp"
#include "vx_testing.hpp"
// After the installer's header: the system's headers define ERROR.
#include "vx/win_text.hpp"
#include <shellapi.h>

namespace {

using namespace vx::testing;
using vx::app::FrontendInstaller;
using vx::app::FrontendPaths;

std::string fixture(const char* name) { return read_text(std::string(VX_INSTALLER_FIXTURES) + "/" + name); }

// Starts `command_line` the way the front-end does on Windows: one string
// that the system and the program's C runtime split into arguments.
std::optional<DWORD> run_command_line(std::wstring command_line) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi))
        return std::nullopt;
    std::optional<DWORD> code;
    if (WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0) {
        DWORD c = 0;
        if (GetExitCodeProcess(pi.hProcess, &c)) code = c;
    } else {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

TEST(WindowsFrontendInstall, DispatcherPathWithBlanksIsTakenAndStartsQuoted) {
    TempDir dir;
    const fs::path cfg = dir / "attract/attract.cfg", plugins = dir / "attract/plugins";
    write_text(cfg, fixture("attract.cfg"));
    fs::create_directories(plugins);
    // The real dispatcher in a folder whose name the front-end would split at the blank.
    const fs::path exe = install_program(dir / "Vexilon Suite", "Cuevane");
    FrontendInstaller installer(dir / "Vexilon Suite/data/config/vx_settings.json", {dir / "Vexilon Suite"});
    const FrontendPaths paths{cfg.string(), plugins.string(), exe.string(), (dir / "Vexilon Suite/data/logs/c.log").string()};
    const auto out = installer._install_vexbridge_attract(paths);
    ASSERT_TRUE(out.done) << out.error << out.message;

    const std::string text = read_text(cfg);
    // The command is written as given; the plug-in quotes it when it starts it.
    EXPECT_NE(text.find(" command " + exe.string() + "\n"), std::string::npos) << text;

    // Unquoted, the blank splits the program's path; quoted, it stays whole and runs.
    const auto split = [](const std::wstring& line) {
        int argc = 0;
        std::vector<std::wstring> out;
        if (wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc)) {
            out.assign(argv, argv + argc);
            LocalFree(argv);
        }
        return out;
    };
    const std::wstring quoted = vx::win::quote_arg(exe.wstring()) + L" --help";
    EXPECT_EQ(split(quoted), (std::vector<std::wstring>{exe.wstring(), L"--help"}));
    EXPECT_EQ(split(exe.wstring() + L" --help").size(), 3u);
    EXPECT_EQ(run_command_line(quoted), DWORD{0});
}

TEST(WindowsFrontendDefaults, FixedInstallationWhenTheProgramFolderHasNoDispatcher) {
    TempDir dir;
    const FrontendInstaller installer(dir / "settings.json", {dir / "empty"});
    EXPECT_EQ(installer._default_dispatch_path(), "F:\\Arcade\\Vexilon\\CuevaneV2.exe");
    // The log stays the dispatcher's own, under the application root, unless
    // the fixed installation's logs folder exists.
    EXPECT_EQ(installer._default_log_path(), (dir / "empty" / "data" / "logs" / "cuevane-io.log").string());
    // An older installation's name serves when the build's own is missing.
    write_text(dir / "empty/CuevaneV2.exe", "x");
    EXPECT_EQ(installer._default_dispatch_path(), (dir / "empty" / "CuevaneV2.exe").string());
    write_text(dir / "empty/Cuevane.exe", "x");
    EXPECT_EQ(installer._default_dispatch_path(), (dir / "empty" / "Cuevane.exe").string());
}

}  // namespace

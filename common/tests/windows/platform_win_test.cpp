// The Windows branches of the shared library, run under wine.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <windows.h>

#include "serial_comm_entry.hpp"
#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx/json_io.hpp"
#include "vx/platform_info.hpp"
#include "vx/serial_comm.hpp"
#include "vx/user_path.hpp"
#include "vx_testing.hpp"

namespace {

using vx::testing::SerialCommEntry;

TEST(WindowsPlatform, WindowsAlwaysHasADisplayAndIsNoWsl) {
    EXPECT_TRUE(vx::is_windows());
    EXPECT_TRUE(vx::has_display());
    EXPECT_FALSE(vx::is_wsl("Z:\\nonexistent\\osrelease"));
}

TEST(WindowsPlatform, PercentVariablesAndTheProfileFolderExpand) {
    ASSERT_EQ(_putenv_s("VX_WIN_TEST_DIR", "D:\\Games"), 0);
    ASSERT_EQ(_putenv_s("USERPROFILE", "C:\\Users\\op"), 0);
    struct Case {
        const char* text;
        const char* want;
    };
    for (const Case& c : {Case{"%VX_WIN_TEST_DIR%\\logs\\a.log", "D:\\Games\\logs\\a.log"},
                          Case{"%VX_WIN_TEST_UNSET%\\b.log", "%VX_WIN_TEST_UNSET%\\b.log"},
                          Case{"%%\\c.log", "%%\\c.log"}, Case{"100%", "100%"},
                          Case{"$VX_WIN_TEST_DIR\\d.log", "D:\\Games\\d.log"}})
        EXPECT_EQ(vx::expand_vars(c.text), c.want) << c.text;
    EXPECT_EQ(vx::expand_user("~\\x.log"), "C:\\Users\\op\\x.log");
    EXPECT_EQ(vx::expand_user("~/x.log"), "C:\\Users\\op/x.log");
    EXPECT_EQ(vx::expand_user_path("%VX_WIN_TEST_DIR%/logs/../y.log"), std::filesystem::path("D:\\Games\\y.log"));
}

TEST(WindowsFiles, OneWriterAtATimeAReplaceOverTheOldFileAndReadOnlyFilesLeftAlone) {
    vx::testing::TempDir dir;
    const auto file = dir.path() / "vx_settings.json";
    vx::testing::write_text(file, "{\n  \"a\": 1\n}");
    vx::merge_write_json_object(file, vx::json{{"b", 2}}, 2);
    EXPECT_EQ(vx::testing::read_text(file), "{\n  \"a\": 1,\n  \"b\": 2\n}");
    const auto mark = vx::read_write_mark(file);
    EXPECT_NE(mark, 0u);

    const auto wait = vx::file_lock_wait();
    vx::set_file_lock_wait(std::chrono::milliseconds(200));
    {
        std::promise<void> taken, release;
        std::thread other([&] {
            vx::FileWriteLock lock(file);
            taken.set_value();
            release.get_future().wait();
        });
        taken.get_future().wait();
        // The mark stays readable while the lock is held.
        EXPECT_EQ(vx::read_write_mark(file), mark);
        EXPECT_THROW(vx::merge_write_json_object(file, vx::json{{"c", 3}}, 2), std::runtime_error);
        release.set_value();
        other.join();
    }
    vx::set_file_lock_wait(wait);
    EXPECT_EQ(vx::testing::read_text(file), "{\n  \"a\": 1,\n  \"b\": 2\n}");

    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    EXPECT_THROW(vx::write_json_file(file, vx::json{{"d", 4}}, 2), std::runtime_error);
    EXPECT_EQ(vx::testing::read_text(file), "{\n  \"a\": 1,\n  \"b\": 2\n}");
    std::filesystem::permissions(file, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// The locks of the files in the data folder's subfolders lie in its lock
// folder, which Windows hides by its attribute, not by its leading dot; so is
// each lock file made there.
TEST(WindowsFiles, TheDataFoldersLockFolderAndItsLocksAreHidden) {
    vx::testing::TempDir root;
    vx::override_app_root_for_tests(root.path());
    vx::merge_write_json_object(vx::settings_file(), vx::json{{"a", 1}}, 2);
    const std::filesystem::path folder = root / "data" / ".locks";
    ASSERT_EQ(vx::write_lock_path(vx::settings_file()).parent_path().parent_path(), folder);
    for (const std::filesystem::path& p : {folder, vx::write_lock_path(vx::settings_file())}) {
        const DWORD attributes = GetFileAttributesW(p.c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << p.string();
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << p.string();
    }
}

TEST(WindowsPlatform, ProgramFolderComesFromTheModuleName) {
    // The test program sits in the build's tests-bin folder, seen through drive Z:.
    const std::filesystem::path dir = vx::executable_dir();
    EXPECT_TRUE(dir.has_root_name()) << dir;
    EXPECT_EQ(dir.filename(), "tests-bin") << dir;
}

TEST(WindowsPlatform, ArgumentsArriveAsUtf8) {
    // Whatever main() was given in the local code page, the wide command line
    // holds the program's own name first.
    char name[] = "ignored";
    char* argv[] = {name, nullptr};
    const auto args = vx::utf8_arguments(1, argv);
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args[0].find("vx_common_tests"), std::string::npos) << args[0];
}

// The subsystem field of a program's PE header: 2 for the GUI subsystem, 3
// for the console one; 0 when the file is no PE program.
int pe_subsystem(const std::filesystem::path& program) {
    std::ifstream in(program, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const auto u16 = [&](std::size_t at) {
        return at + 2 > head.size() ? 0u : unsigned(static_cast<unsigned char>(head[at])) |
                                               unsigned(static_cast<unsigned char>(head[at + 1])) << 8;
    };
    if (head.size() < 0x40 || head.compare(0, 2, "MZ") != 0) return 0;
    const std::size_t pe = u16(0x3C) | std::size_t(u16(0x3E)) << 16;
    if (pe + 24 + 70 > head.size() || head.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
    // The optional header follows the 4-byte signature and the 20-byte file
    // header; its subsystem sits at offset 68 in both the 32- and 64-bit forms.
    return static_cast<int>(u16(pe + 24 + 68));
}

// Started by the front-end at every event and from the Run key at log-in,
// neither program may open a console window of its own.
TEST(WindowsPrograms, BothProgramsAreBuiltForTheGuiSubsystem) {
    for (const char* name : {"Lumora", "Cuevane"}) {
        const auto program = vx::testing::built_program(name);
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        EXPECT_EQ(pe_subsystem(program), 2) << name;
    }
    // The reader itself: a test program is a console program.
    EXPECT_EQ(pe_subsystem(vx::executable_dir() / "vx_common_tests.exe"), 3);
}

TEST(WindowsSerialComm, PortsOfTheSystemsComMapAreListed) {
    const SerialCommEntry entry(L"\\Device\\VxCommonTest0", L"COM201");
    ASSERT_TRUE(entry.ok());
    bool found = false;
    for (const auto& p : vx::registry_serial_ports()) {
        if (p.device == "COM201") {
            found = true;
            EXPECT_EQ(p.driver, "\\Device\\VxCommonTest0");
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace

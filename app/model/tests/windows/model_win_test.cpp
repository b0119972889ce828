// The shared model's Windows branches under wine: the about box's architecture
// and system, the ffmpeg lookup in folders of any name.

#include <gtest/gtest.h>

#include "about_info.hpp"
#include "ffmpeg_lookup.hpp"
#include "folder_names.hpp"
#include "vx/user_path.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
using vx::testing::folder_names;

TEST(WindowsAbout, ArchitectureOfThisBuildAndTheSystem) {
    // This build is a 64-bit x86 program, whatever the compiler's macros are called.
    EXPECT_EQ(machine_name(), "AMD64");
    EXPECT_EQ(arch_label(machine_name()), "x64");
    EXPECT_EQ(os_label(), "Windows");
}

TEST(WindowsFfmpeg, FoundInTheInstallationAndOnThePathInFoldersOfAnyName) {
    vx::testing::TempDir dir;
    for (const std::string& name : folder_names()) {
        const fs::path install = dir / path_from_utf8(name + " install");
        const fs::path on_path = dir / path_from_utf8(name + " bin");
        vx::testing::write_text(on_path / "ffmpeg.exe", "");
        // Searched as the environment gives it: UTF-8, entries split at ';'.
        const std::string path_value = "relative;" + path_to_utf8(on_path);
        EXPECT_EQ(find_ffmpeg_in(install, path_value), on_path / "ffmpeg.exe") << name;

        vx::testing::write_text(install / "assets" / "ffmpeg.exe", "");
        EXPECT_EQ(find_ffmpeg_in(install, path_value), install / "assets" / "ffmpeg.exe") << name;
    }
}

}  // namespace
}  // namespace vx::app

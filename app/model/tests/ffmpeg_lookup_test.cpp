// The ffmpeg lookup runs only programs of the installation or of an absolute
// search-path entry, never one planted in the working folder.

#include "ffmpeg_lookup.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "vx_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;

void make_program(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\nexit 0\n";
    fs::permissions(p, fs::perms::owner_all);
}

TEST(FfmpegLookup, InstallFirstThenAbsoluteSearchPathNeverTheWorkingFolder) {
    vx::testing::TempDir tmp;
    const fs::path root = tmp.path();
    const fs::path install = root / "install";
    const fs::path on_path = root / "bin";
    const fs::path work = root / "work";
    make_program(on_path / "ffmpeg");
    make_program(work / "ffmpeg");
    make_program(work / "assets" / "ffmpeg");
    fs::create_directories(install);

    struct CwdGuard {
        fs::path old = fs::current_path();
        ~CwdGuard() { fs::current_path(old); }
    } guard;
    fs::current_path(work);

    // Empty and relative entries stand for the working folder: skipped.
    const std::string path_value = ":.:assets:" + on_path.string();
    EXPECT_EQ(find_ffmpeg_in(install, path_value), on_path / "ffmpeg");
    EXPECT_EQ(find_ffmpeg_in(install, ":.:assets"), std::nullopt);

    make_program(install / "assets" / "ffmpeg");
    EXPECT_EQ(find_ffmpeg_in(install, path_value), install / "assets" / "ffmpeg");

    // A file that is not runnable does not count.
    fs::permissions(install / "assets" / "ffmpeg", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(find_ffmpeg_in(install, path_value), on_path / "ffmpeg");
}

}  // namespace
}  // namespace vx::app

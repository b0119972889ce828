// The audio room's files under wine: WAV files read, counted and cut in
// folders and under names of any letters.

#include <gtest/gtest.h>

#include "AudioWav.hpp"
#include "../audio_wav_writer.hpp"
#include "folder_names.hpp"
#include "sound_import.hpp"
#include "vx/user_path.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;

TEST(WindowsWav, ReadCountedAndCutInFoldersOfAnyName) {
    vx::testing::TempDir dir;
    std::vector<long long> samples;
    for (int i = 0; i < 200; ++i) samples.insert(samples.end(), {i * 100, -i * 100});
    for (const std::string& name : vx::testing::folder_names()) {
        const fs::path folder = dir / path_from_utf8(name);
        fs::create_directories(folder);
        const fs::path wav = folder / path_from_utf8(name + " Kl\xC3\xA4nge.wav");
        vx::testing::write_wav(wav, 2, 44100, 2, samples);

        WavReader reader(wav);
        EXPECT_EQ(reader.channels(), 2) << name;
        EXPECT_EQ(reader.rate(), 44100) << name;
        EXPECT_EQ(reader.length(), 200u) << name;

        EXPECT_EQ(wav_frame_count(wav), 200) << name;
        const fs::path cut = folder / path_from_utf8("\xE3\x82\xAB\xE3\x83\x83\xE3\x83\x88.wav");
        copy_wav_frames(wav, cut, 50, 150);
        EXPECT_EQ(wav_frame_count(cut), 100) << name;
    }
    // A missing file names itself whole in the error.
    const std::string missing = "Caf\xC3\xA9 \xE3\x82\xA2.wav";
    try {
        WavReader reader(dir / path_from_utf8(missing));
        ADD_FAILURE() << "a missing file was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace vx::app

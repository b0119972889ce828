// The audio room under wine: WAV files read, counted and cut in folders and
// under names of any letters; the conversion's ffmpeg, found and started from
// a folder of any name (a stand-in program that records what it was given).

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "AudioWav.hpp"
#include "../audio_wav_writer.hpp"
#include "ffmpeg_lookup.hpp"
#include "folder_names.hpp"
#include "sound_import.hpp"
#include "sound_temp_files.hpp"
#include "vx/app_paths.hpp"
#include "vx/text.hpp"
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

// The stand-in ffmpeg (fake_ffmpeg.cpp) installed as `folder`/ffmpeg.exe.
void install_ffmpeg(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(executable_dir() / "vx_fake_ffmpeg.exe", folder / "ffmpeg.exe", fs::copy_options::overwrite_existing);
}

// The arguments the stand-in got on its last start, as it wrote them.
std::vector<std::string> recorded_arguments(const fs::path& folder) {
    auto lines = split(vx::testing::read_text(folder / "args.txt"), '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    return out;
}

// A sound import without analysis engine or window whose ffmpeg lookup, the
// real one, is given a search path whose first entry holds no ffmpeg.
std::unique_ptr<SoundImport> make_import(const fs::path& ffmpeg_folder) {
    auto sound = std::make_unique<SoundImport>(nullptr, [](std::function<void()>) {}, SoundImportUi{});
    const std::string search = "C:\\no ffmpeg here;" + path_to_utf8(ffmpeg_folder);
    sound->ffmpeg_lookup = [search] { return find_ffmpeg_in({}, search); };
    return sound;
}

// ffmpeg in a folder of any name converts a picked file of any name into a
// temporary WAV in a folder of any name: the program path, the input and the
// output reach it whole, each one argument, and it opens both by them.
TEST(WindowsSoundImport, FfmpegInAFolderOfAnyNameConvertsAFileOfAnyName) {
    vx::testing::TempDir dir;
    const auto& names = vx::testing::folder_names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        SCOPED_TRACE(name);
        const fs::path programs = dir / path_from_utf8("Programme " + name);
        install_ffmpeg(programs);
        const fs::path folder = dir / path_from_utf8(name);
        const fs::path out_dir = folder / path_from_utf8("Ausgabe \xC3\xA4 \xE3\x82\xA2");
        fs::create_directories(out_dir);
        // Blanks and the letters a command interpreter would read: the
        // command line carries the name as one argument, and nothing reads it.
        const fs::path source = folder / path_from_utf8("Kl\xC3\xA4nge \xE3\x82\xA2 (1) & 'x'.mp3");
        const std::string bytes(100 + i, 'x');
        vx::testing::write_text(source, bytes);

        const auto sound = make_import(programs);
        const auto [wav, tmp] = sound->_prepare_audio_wav(path_to_utf8(source), out_dir);
        EXPECT_EQ(wav, tmp);
        EXPECT_EQ(path_from_utf8(wav).parent_path(), out_dir);
        EXPECT_EQ(wav_frame_count(path_from_utf8(wav)), static_cast<long long>(bytes.size()));

        const std::vector<std::string> want = {path_to_utf8(programs / "ffmpeg.exe"),
                                               "-y", "-i", "file:" + path_to_utf8(fs::absolute(source)),
                                               "-vn", "-acodec", "pcm_s16le", "-ar", "44100", "-ac", "2", wav};
        EXPECT_EQ(recorded_arguments(programs), want);
    }
}

// A conversion that fails names ffmpeg's exit status and leaves no WAV.
TEST(WindowsSoundImport, FailedConversionTellsTheStatusAndLeavesNoWav) {
    vx::testing::TempDir dir;
    const fs::path programs = dir / path_from_utf8("Caf\xC3\xA9 Arcade");
    install_ffmpeg(programs);
    const fs::path out_dir = dir / "out";
    fs::create_directories(out_dir);
    const fs::path source = dir / path_from_utf8("\xE3\x82\xA2.mp4");
    vx::testing::write_text(source, "exit 7");
    const auto sound = make_import(programs);
    try {
        sound->_prepare_audio_wav(path_to_utf8(source), out_dir);
        ADD_FAILURE() << "a failed conversion gave a WAV";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "ffmpeg convert failed: ffmpeg exited with status 7");
    }
    EXPECT_TRUE(files_in(out_dir).empty());
}

// An owner that goes while its conversion runs ends the child instead of
// waiting for it.
TEST(WindowsSoundImport, AConversionStillRunningWhenTheOwnerGoesIsEnded) {
    vx::testing::TempDir dir;
    const fs::path programs = dir / path_from_utf8("Vexil\xC3\xB6n");
    install_ffmpeg(programs);
    const fs::path source = dir / "stalls.mp4";
    vx::testing::write_text(source, "wait");
    auto sound = make_import(programs);
    sound->load_picked_file(path_to_utf8(source));
    // The stand-in writes its arguments as soon as it runs.
    const auto deadline = std::chrono::steady_clock::now() + vx::testing::WAIT_BOUND;
    while (!fs::exists(programs / "args.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(programs / "args.txt")) << "ffmpeg never started";
    const auto args = recorded_arguments(programs);
    ASSERT_FALSE(args.empty());

    // The stand-in would run on for two minutes: an owner that waited for it
    // takes that long to go (the bound here is half of it).
    std::atomic<bool> gone{false};
    std::thread owner_goes([&] {
        sound.reset();
        gone = true;
    });
    const auto until = std::chrono::steady_clock::now() + vx::testing::WAIT_BOUND;
    while (!gone && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool ended = gone;
    owner_goes.join();
    EXPECT_TRUE(ended) << "the owner waited for ffmpeg";
    EXPECT_FALSE(fs::exists(path_from_utf8(args.back()))) << "the temporary WAV was left";
}

// Private folders carry their maker's process id; a sweep takes away those of
// ended processes and keeps those of running ones, as the system numbers them.
TEST(WindowsSoundImport, PrivateFoldersOfEndedProcessesAreSwept) {
    vx::testing::TempDir tmp;
    const std::string old_tmp = env_or("TMP");
    ::setenv("TMP", path_to_utf8(tmp.path()).c_str(), 1);
    const fs::path own = create_private_temp_dir("vx_t_");

    vx::testing::TempDir programs;
    const std::string lumora = path_to_utf8(vx::testing::install_program(programs.path(), "Lumora"));
    vx::testing::Process ended({lumora, "--help"});
    ASSERT_EQ(ended.wait(vx::testing::WAIT_BOUND), 0);
    auto env = vx::testing::clean_env();
    env["LUMORA_PORT"] = std::to_string(vx::testing::free_tcp_port());
    env["LUMORA_DRIVER_PORT"] = "emulator";
    env["LUMORA_EMULATOR_PORT"] = std::to_string(vx::testing::free_udp_port());
    vx::testing::Process running({lumora, "--no-tray"}, env);
    ASSERT_TRUE(running.wait_for_output("[Lumora] Listening on", vx::testing::WAIT_BOUND)) << running.out();
    const fs::path gone = tmp / ("vx_t_" + std::to_string(ended.pid()) + "-abc123");
    const fs::path kept = tmp / ("vx_t_" + std::to_string(running.pid()) + "-abc123");
    for (const auto& folder : {gone, kept}) vx::testing::write_text(folder / "inside.wav", "RIFF");

    const int removed = remove_leftover_private_temp_dirs("vx_t_");
    ::setenv("TMP", old_tmp.c_str(), 1);
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::is_directory(kept));
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_EQ(own.filename().string().rfind("vx_t_" + std::to_string(GetCurrentProcessId()) + "-", 0), 0u) << own;
}

}  // namespace
}  // namespace vx::app

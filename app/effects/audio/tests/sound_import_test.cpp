// Sound import on the real analysis engine, generated WAVs and fake ffmpeg
// programs (shell scripts that record their arguments); the hand-backs go
// through a queue that the test runs, as the window's timer would.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <regex>
#include <thread>

#include "AudioFXEngine.hpp"
#include "AudioWav.hpp"
#include "audio_wav_writer.hpp"
#include "ffmpeg_lookup.hpp"
#include "sound_import.hpp"
#include "sound_temp_files.hpp"
#include "vx/text.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;
using testing::write_wav;

// Each test drives a SoundImport through the callbacks of its fixture, which record status lines,
// boxes, dialog arguments and arrivals in plain members. Work runs on the import's own jobs; what
// they hand back lands in a locked queue, and drain() runs it on the test's thread. The usual
// order is to set the search path, bounds and pick, call make(), start a load or a build, drain(),
// then check the records and the WAVs left in the temporary folder. Statuses and boxes pile up
// over the whole test, also across several make() calls, so checks mostly look at the last entry.
struct Box {
    std::string title, text;
};

class SoundImportTest : public ::testing::Test {
protected:
    // TMPDIR is process-wide, so its former value is kept as an optional: an unset variable must
    // be unset again later, not set to an empty string.
    void SetUp() override {
        // Temporary WAVs land in this test's own folder, so leftovers show.
        tmp_ = root_ / "tmp";
        fs::create_directories(tmp_);
        old_tmpdir_ = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
        setenv("TMPDIR", tmp_.c_str(), 1);
        sample_ = root_ / "sample.wav";
        // 2 channels times 4410 frames gives 8820 values, a tenth of a second at 44100 Hz. The
        // fake ffmpeg hands out copies of this file as its conversions.
        write_wav(sample_, 2, 44100, 2, std::vector<long long>(2 * 4410, 1000));
        fs::create_directories(root_ / "assets");
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "cwd");
        old_cwd_ = fs::current_path();
    }
    // The import goes first, while its callbacks, the queue and TMPDIR are still in place. The
    // working folder is left before root_ is destroyed, because a test may have moved into a
    // folder below it.
    void TearDown() override {
        sound.reset();
        fs::current_path(old_cwd_);
        if (old_tmpdir_) setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else unsetenv("TMPDIR");
    }
    // A second call builds the new import before the old one is destroyed, since the assignment
    // replaces the pointer last. The records are not cleared.
    void make(bool with_engine = true) {
        SoundImportUi ui;
        ui.status = [this](const std::string& s) { statuses.push_back(s); };
        ui.information = [this](const std::string& t, const std::string& s) { boxes.push_back({t, s}); };
        ui.error = [this](const std::string& t, const std::string& s) { boxes.push_back({"error:" + t, s}); };
        ui.open_file = [this](const std::string& title, const std::vector<std::pair<std::string, std::string>>& f) {
            dialog_title = title;
            filters = f;
            return pick;
        };
        // The bounds are read at the time of the call, so a test can move the trim window after
        // make().
        ui.trim_bounds = [this] { return bounds; };
        ui.analysis_arrived = [this] { ++arrivals; };
        sound = std::make_unique<SoundImport>(with_engine ? &engine : nullptr,
                                              [this](std::function<void()> fn) {
                                                  // Jobs post from their own threads while drain()
                                                  // takes from the queue, hence the lock here and
                                                  // there.
                                                  std::scoped_lock lock(m_);
                                                  queue_.push_back(std::move(fn));
                                              },
                                              ui);
        // search_path is also read at each lookup, so a test can take ffmpeg away from an import
        // that already exists.
        sound->ffmpeg_lookup = [this] { return find_ffmpeg_in(root_.path(), search_path); };
    }
    // Runs the hand-backs until no job is left running and none is queued.
    void drain() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Jobs are checked before the queue. The other way round, a job that posts and ends
            // between the two checks would leave its hand-back unseen. This relies on a job
            // posting before it stops being counted as running.
            if (sound->running_jobs() > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::deque<std::function<void()>> ready;
            {
                std::scoped_lock lock(m_);
                // The queue is emptied under the lock but run outside it: a hand-back may post
                // again, and locking m_ twice on one thread would hang. What it posts or starts is
                // picked up by the next round of the loop.
                ready.swap(queue_);
            }
            if (ready.empty()) return;
            for (auto& fn : ready) fn();
        }
        FAIL() << "jobs did not finish";
    }
    // A fake ffmpeg that appends its arguments (one run a line) to `log`
    // and copies the sample WAV to its last argument, or exits 1.
    fs::path fake(const fs::path& dir, bool fails = false) {
        const fs::path exe = dir / "ffmpeg";
        const fs::path log = dir / "ffmpeg.log";
        // "$*" joins the arguments with blanks, so tests that split a log line again depend on
        // paths without blanks. The log appears with the first run, which makes its mere existence
        // proof that this program was started.
        std::string body = "#!/bin/sh\necho \"$*\" >> '" + log.string() + "'\n";
        // The empty loop walks through the arguments and leaves the last one, the output path, in
        // `last`. The failing variant still logs its run but writes no output.
        body += fails ? "exit 1\n" : "for last; do :; done\ncp '" + sample_.string() + "' \"$last\"\n";
        write_text(exe, body);
        fs::permissions(exe, fs::perms::owner_all);
        return log;
    }
    // Looks only at the top level of the temporary folder and only at names ending in exactly
    // ".wav"; files inside private folders are not counted.
    std::vector<std::string> wavs_left() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp_))
            if (e.path().extension() == ".wav") out.push_back(e.path().string());
        return out;
    }

    TempDir root_;
    fs::path tmp_, sample_, old_cwd_;
    std::optional<std::string> old_tmpdir_;
    AudioFXEngine engine;
    std::string search_path;
    std::optional<std::string> pick;
    std::pair<double, double> bounds{0.0, 1.0};
    std::vector<std::string> statuses;
    std::vector<Box> boxes;
    std::string dialog_title;
    std::vector<std::pair<std::string, std::string>> filters;
    int arrivals = 0;
    // m_ and queue_ are declared after this and would be destroyed before it, while a job could
    // still post to them. TearDown therefore resets the import by hand; a new member used by the
    // callbacks needs the same care.
    std::unique_ptr<SoundImport> sound;
    std::mutex m_;
    std::deque<std::function<void()>> queue_;
};

TEST_F(SoundImportTest, ConversionRunsTheInstalledFfmpegOnlyAndAnalysesItsWav) {
    const fs::path assets_log = fake(root_ / "assets");
    const fs::path path_log = fake(root_ / "bin");
    const fs::path cwd_log = fake(root_ / "cwd");
    // The working folder is reachable only through relative or empty entries.
    search_path = (root_ / "bin").string() + ":.::cwd";
    fs::current_path(root_ / "cwd");
    // ffmpeg would take a name with a leading dash for an option. The arguments expected below
    // show the guard: the relative pick is passed on as an absolute path behind "file:".
    write_text(root_ / "cwd" / "-song.mp3", "ID3");
    make();
    pick = "-song.mp3";
    sound->audio_load_wav();
    EXPECT_EQ(dialog_title, "Select Audio/Video File");
    EXPECT_EQ(filters, (std::vector<std::pair<std::string, std::string>>{{"Audio/Video", "*.wav *.mp3 *.mp4"},
                                                                          {"WAV files", "*.wav"},
                                                                          {"MP3 files", "*.mp3"},
                                                                          {"MP4 files", "*.mp4"}}));
    // Checked before drain(), so this status has to be set by the call itself and not by a
    // hand-back.
    EXPECT_EQ(statuses.back(), "Preparing audio... -song.mp3");
    // The pattern is a random (version 4) UUID as 32 hex digits without dashes: 12, the version
    // digit 4, 3 more, a variant digit from 8 to b, then 15.
    EXPECT_TRUE(std::regex_match(sound->_audio_load_job_id, std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}")));
    drain();

    const auto args = split(trim(read_text(assets_log)), ' ');
    // Ten fixed arguments and the output path. The output name is chosen at run time, so it is
    // split off and checked by its folder and by the import's own fields.
    ASSERT_EQ(args.size(), 11u);
    const std::vector<std::string> head(args.begin(), args.end() - 1);
    EXPECT_EQ(head, (std::vector<std::string>{"-y", "-i", "file:" + (root_ / "cwd" / "-song.mp3").string(), "-vn",
                                              "-acodec", "pcm_s16le", "-ar", "44100", "-ac", "2"}));
    const std::string converted = args.back();
    EXPECT_EQ(fs::path(converted).parent_path(), tmp_);
    EXPECT_EQ(sound->audio_wav_path, converted);
    EXPECT_EQ(sound->audio_tmp_path, converted);
    EXPECT_EQ(sound->audio_source_path, "-song.mp3");
    ASSERT_TRUE(sound->audio_analysis.is_object());
    EXPECT_EQ(sound->audio_analysis["_norm"]["rms"].size(), sound->audio_analysis["rms"].size());
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(statuses.back(), "Waveform ready. Click BUILD SEQ to generate an audio sequence.");

    // Without the installed one the search path's runs; the working folder's never.
    fs::remove(root_ / "assets" / "ffmpeg");
    pick = "-song.mp3";
    sound->audio_load_wav();
    drain();
    EXPECT_TRUE(fs::exists(path_log));
    EXPECT_FALSE(fs::exists(cwd_log));
    EXPECT_FALSE(fs::exists(converted)) << "the first conversion goes with the new sound";
    EXPECT_EQ(wavs_left(), std::vector<std::string>{sound->audio_wav_path});
    sound->close();
    EXPECT_TRUE(wavs_left().empty());
}

TEST_F(SoundImportTest, FailedOrStaleConversionsLeaveNoWavBehind) {
    fake(root_ / "bin", /*fails=*/true);
    search_path = (root_ / "bin").string();
    make();
    pick = (root_ / "a.mp3").string();
    sound->audio_load_wav();
    drain();
    EXPECT_EQ(statuses.back(), "Audio load failed.");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "error:Error");
    // rfind with position 0 matches only at the start, so this is a prefix test; the rest of the
    // message is left open.
    EXPECT_EQ(boxes[0].text.rfind("Unable to load audio:\nffmpeg convert failed: ", 0), 0u) << boxes[0].text;
    EXPECT_TRUE(wavs_left().empty());

    // Two quick picks: only the second is kept and analysed.
    const fs::path log = fake(root_ / "bin");
    // Both loads start before any hand-back runs, so the first conversion's result arrives when
    // the second pick has already taken over.
    sound->load_picked_file((root_ / "first.mp3").string());
    sound->load_picked_file((root_ / "second.mp3").string());
    drain();
    std::map<std::string, std::string> out_of;  // source -> converted
    // The log still holds the failed a.mp3 run from above, and the two new runs may be logged in
    // either order. Lines are therefore found by source name, not by position.
    for (const auto& line : split(trim(read_text(log)), '\n')) {
        const auto a = split(line, ' ');
        // Argument 2 is "file:" plus the full path; filename() keeps what follows the last slash,
        // so the key is just "first.mp3".
        out_of[fs::path(a.at(2)).filename().string()] = a.back();
    }
    ASSERT_TRUE(out_of.count("first.mp3") && out_of.count("second.mp3"));
    EXPECT_FALSE(fs::exists(out_of["first.mp3"]));
    EXPECT_EQ(sound->audio_wav_path, out_of["second.mp3"]);
    EXPECT_EQ(sound->audio_source_path, (root_ / "second.mp3").string());
    EXPECT_TRUE(sound->audio_analysis.is_object());
    // Counted since the start of the test: neither the failed load nor the replaced one may
    // announce an analysis.
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(wavs_left().size(), 1u);

    // Without any ffmpeg a picked MP3 is kept for preview only.
    search_path.clear();
    // No drain() follows, so everything checked below must happen within the call, including the
    // removal of the second pick's converted WAV.
    sound->load_picked_file((root_ / "third.mp3").string());
    EXPECT_TRUE(wavs_left().empty());
    EXPECT_TRUE(sound->audio_wav_path.empty());
    EXPECT_TRUE(sound->audio_analysis.is_null());
    EXPECT_EQ(statuses.back(), "Audio loaded (preview only): third.mp3");
    EXPECT_EQ(boxes.back().title, "Preview Only");
    sound->audio_build_sequence();
    EXPECT_EQ(boxes.back().title, "Conversion Needed");
}

// The owner goes (the application ends) while ffmpeg converts: the
// conversion is ended, not waited for, and leaves no WAV behind, whether
// ffmpeg had started yet or not.
TEST_F(SoundImportTest, AConversionStillRunningWhenTheOwnerGoesIsEndedAndLeavesNoWav) {
    const fs::path exe = root_ / "bin" / "ffmpeg";
    // The script writes its process id under a ".part" name and renames it, so a pid file that
    // exists is complete. `exec` keeps that id for sleep, so the recorded id is that of the
    // stalled program itself.
    const fs::path pid_file = root_ / "ffmpeg.pid";
    // A stalled conversion: it would never end by itself.
    write_text(exe, "#!/bin/sh\necho $$ > '" + pid_file.string() + ".part'\nmv '" + pid_file.string() + ".part' '" +
                        pid_file.string() + "'\nexec sleep 600\n");
    fs::permissions(exe, fs::perms::owner_all);
    search_path = (root_ / "bin").string();
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "ffmpeg running" : "ffmpeg not started yet");
        // A pid file from the previous round would make this round look started and point to a
        // process that has ended.
        fs::remove(pid_file);
        make();
        sound->load_picked_file((root_ / "a.mp4").string());
        // Waits at most 2000 times 10 ms, 20 seconds, for the script to come up.
        if (running)
            for (int i = 0; i < 2000 && !fs::exists(pid_file); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // In the second round the script may or may not have come up by now, so the later steps go
        // by the file and not by `running`.
        const bool started = fs::exists(pid_file);
        if (running) ASSERT_TRUE(started);
        std::atomic<bool> gone{false};
        // The import is destroyed on a second thread so that a destructor that blocks shows up as
        // a failed check instead of hanging the test.
        std::thread owner_goes([&] {
            sound.reset();
            gone = true;
        });
        for (int i = 0; i < 2000 && !gone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Taken before the kill below, which may itself let the destructor finish and would hide
        // that it had waited.
        const bool ended = gone;
        if (!ended && started) ::kill(std::stoi(read_text(pid_file)), SIGKILL);  // lets the test end
        owner_goes.join();
        ASSERT_TRUE(ended) << "the owner waited for ffmpeg";
        if (fs::exists(pid_file)) {
            const int pid = std::stoi(read_text(pid_file));
            // Signal 0 delivers nothing and only asks whether the process exists. An ended child
            // that nobody has waited for still exists, so this also requires that the import has
            // reaped it.
            EXPECT_NE(::kill(pid, 0), 0) << "ffmpeg still runs";
        }
        EXPECT_TRUE(wavs_left().empty());
        EXPECT_TRUE(queue_.empty());
    }
}

// QUIT while a long sound is analysed, for the waveform and for BUILD SEQ:
// both analyses end with their owner instead of holding the application
// until they are done (seconds for this hour of sound, more on a busy
// machine; ending takes one read of the file).
TEST_F(SoundImportTest, AnAnalysisStillRunningWhenTheOwnerGoesEndsWithIt) {
    // Just under the longest sound analysed: an hour of 8-bit mono silence,
    // a sparse file that takes no disk.
    const fs::path wav = root_ / "long.wav";
    // At 8-bit mono a frame is one byte, so 3599 seconds take 158,715,900 bytes, which fits the
    // 32-bit size fields.
    const std::uint32_t data_bytes = 3599u * 44100u;
    std::string header = testing::wav_file_bytes(1, 44100, 8, "");
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The header was built for empty data, so both sizes are patched. The RIFF size counts
    // everything after its first 8 bytes: 44 - 8 + 158,715,900 = 158,715,936. The data size is the
    // header's last 4 bytes.
    put32(4, static_cast<std::uint32_t>(header.size() - 8 + data_bytes));
    put32(header.size() - 4, data_bytes);
    write_text(wav, header);
    fs::resize_file(wav, header.size() + data_bytes);

    make();
    sound->load_picked_file(wav.string());
    sound->audio_build_sequence();
    // One job from the load and one from the build. Unless both are running here, the time
    // measured below would prove nothing.
    ASSERT_EQ(sound->running_jobs(), 2) << (statuses.empty() ? "" : statuses.back());
    const auto started = std::chrono::steady_clock::now();
    sound.reset();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(1)) << "the owner waited for the analyses";
    EXPECT_TRUE(queue_.empty());
}

// Private folders carry their maker's process id; a sweep takes away only
// those whose process has ended.
TEST_F(SoundImportTest, PrivateFoldersOfEndedProcessesAreSweptAndNoOthers) {
    const fs::path own = create_private_temp_dir("vx_t_");
    EXPECT_EQ(own.parent_path(), tmp_);
    EXPECT_EQ(own.filename().string().rfind("vx_t_" + std::to_string(::getpid()) + "-", 0), 0u) << own;
    // The child leaves through _exit, so it runs no exit handlers or test code copied from this
    // process. The wait that follows is needed too: until it is reaped, an ended child keeps its
    // id and would pass for a running process.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended);
    // The parent is a process that is running but is not this one, so it shows that other live
    // makers are spared as well.
    const std::string alive = std::to_string(::getppid());
    // Only the first case meets all the conditions: the prefix, the id of an ended process, a dash
    // after it, and being a folder. Each later case breaks one: a running maker, a plain file, no
    // dash, a letter before the digits, no digits, another prefix.
    const struct {
        std::string name;
        bool folder;
        bool swept;
    } cases[] = {
        {"vx_t_" + dead + "-abc123", true, true},
        {"vx_t_" + alive + "-abc123", true, false},
        {"vx_t_" + dead + "-file", false, false},
        {"vx_t_" + dead, true, false},
        {"vx_t_x" + dead + "-abc", true, false},
        {"vx_t_-abc", true, false},
        {"vx_u_" + dead + "-abc", true, false},
    };
    for (const auto& c : cases) {
        if (c.folder) write_text(tmp_ / c.name / "inside.wav", "RIFF");
        else write_text(tmp_ / c.name, "RIFF");
    }
    fs::create_directories(root_ / "elsewhere");
    // The link has a name that would be swept, but it points to a folder elsewhere. The count of 1
    // below means that it was not taken, and its target must survive too.
    fs::create_directory_symlink(root_ / "elsewhere", tmp_ / ("vx_t_" + dead + "-link"));
    EXPECT_EQ(remove_leftover_private_temp_dirs("vx_t_"), 1);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(tmp_ / c.name), !c.swept) << c.name;
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_TRUE(fs::is_directory(root_ / "elsewhere"));
}

TEST_F(SoundImportTest, TrimmedPreviewIsCutOnceAndFollowsTheWindow) {
    const fs::path wav = root_ / "SONG.WAV";
    std::vector<long long> samples(44100);
    // Each sample tells its own position, up to the wrap at 30000 that keeps it within 16 bits, so
    // the first and last sample of a cut show where it was made.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<long long>(i % 30000);
    write_wav(wav, 1, 44100, 2, samples);
    make();
    sound->load_picked_file(wav.string());  // a WAV is used as it is
    EXPECT_EQ(sound->audio_wav_path, wav.string());
    EXPECT_TRUE(sound->audio_tmp_path.empty());
    drain();

    // The full window 0 to 1 needs no cut: the WAV itself is returned and no temporary file is
    // made.
    EXPECT_EQ(sound->_prepare_trimmed_preview_wav(), wav.string());
    EXPECT_TRUE(wavs_left().empty());
    bounds = {0.25, 0.75};
    const auto cut = sound->_prepare_trimmed_preview_wav();
    ASSERT_TRUE(cut);
    ASSERT_NE(*cut, wav.string());
    WavReader r(*cut);
    EXPECT_EQ(r.channels(), 1);
    EXPECT_EQ(r.rate(), 44100);
    EXPECT_EQ(r.sample_width(), 2);
    // One second has 44100 frames: 0.25 starts at frame 11025 and 0.75 ends before frame 33075,
    // which leaves 22050.
    ASSERT_EQ(r.length(), 33075u - 11025u);
    std::vector<double> got(r.length());
    r.read(got.data(), got.size());
    // The reader gives samples as fractions of 32768, so multiplying gives back the stored
    // integer. The last frame is 33074, stored as 33074 - 30000 = 3074.
    EXPECT_EQ(got.front() * 32768.0, 11025.0);
    EXPECT_EQ(got.back() * 32768.0, static_cast<double>(33074 % 30000));

    // The same path alone would not rule out a rewrite; an unchanged write time shows that the
    // second call reused the cut.
    const auto written = fs::last_write_time(*cut);
    EXPECT_EQ(sound->_prepare_trimmed_preview_wav(), cut);
    EXPECT_EQ(fs::last_write_time(*cut), written);
    EXPECT_EQ(wavs_left().size(), 1u);
    // A trim move discards it; a new window cuts anew and replaces it.
    sound->_cleanup_trimmed_preview_audio();
    EXPECT_FALSE(fs::exists(*cut));
    bounds = {0.1, 0.2};
    const auto second = sound->_prepare_trimmed_preview_wav();
    bounds = {0.3, 0.4};
    ASSERT_TRUE(sound->_prepare_trimmed_preview_wav());
    EXPECT_FALSE(fs::exists(*second));
    EXPECT_EQ(wavs_left().size(), 1u);
    // An owner torn down without close() takes its cut with it.
    sound.reset();
    EXPECT_TRUE(wavs_left().empty());
}

TEST_F(SoundImportTest, BuildSequenceSlicesButKeepsTheWholeAnalysis) {
    // No sound is loaded either, so this also fixes the order of the checks: the missing engine is
    // reported before the missing audio.
    make(/*with_engine=*/false);
    sound->audio_build_sequence();
    EXPECT_EQ(boxes.back().text, "AudioFXEngine not available.");
    make();
    sound->audio_build_sequence();
    EXPECT_EQ(boxes.back().title, "No Audio");

    const fs::path wav = root_ / "tone.wav";
    std::vector<long long> samples(44100);
    // The sign changes every 50 samples, a square wave with a period of 100 samples, or 441 Hz.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 50) % 2 ? 12000 : -12000;
    write_wav(wav, 1, 44100, 2, samples);
    // The paths are set directly, without a load, so there is no analysis yet and the build has to
    // make one.
    sound->audio_wav_path = wav.string();
    sound->audio_source_path = (root_ / "Tone.MP3").string();
    bounds = {0.25, 0.75};
    sound->audio_build_sequence();
    EXPECT_EQ(statuses.back(), "Building sequence\u2026");
    bounds = {0.0, 1.0};  // the window read at the start holds
    drain();
    const std::size_t whole = engine.analyze_wav(wav)["rms"].size();
    ASSERT_TRUE(sound->audio_analysis.is_object());
    EXPECT_EQ(sound->audio_analysis["rms"].size(), whole);
    EXPECT_EQ(sound->audio_analysis["_norm"]["rms"].size(), whole);
    const json& meta = sound->audio_sequence["meta"];
    // Both ends are rounded down on their own before subtracting. With 103 frames that is 77 - 25
    // = 52, while half of 103 rounded down would be 51.
    const std::size_t sliced = static_cast<std::size_t>(0.75 * whole) - static_cast<std::size_t>(0.25 * whole);
    EXPECT_EQ(meta["trim_frames"], sliced);
    EXPECT_EQ(meta["trim_start_pct"], 25.0);
    EXPECT_EQ(meta["trim_end_pct"], 75.0);
    // Name and extension come from the picked source and not from the WAV analysed in its place;
    // the extension is lowercased.
    EXPECT_EQ(meta["source_file"], "Tone.MP3");
    EXPECT_EQ(meta["source_ext"], ".mp3");
    EXPECT_GT(meta["generated_at"].get<long long>(), 1700000000LL);
    EXPECT_EQ(statuses.back(), "Sequence built (25.0% - 75.0%), " + std::to_string(sliced) + " frames.");

    // 300 frames at 10.0-10.5 % leave one frame.
    json small = {{"frame_time", 0.01}, {"rms", json::array()}};
    for (int i = 0; i < 300; ++i) small["rms"].push_back(0.5);
    // An analysis already held is used instead of reading the WAV again. The window runs from
    // 0.100 * 300 = 30 to 0.105 * 300 = 31.5, rounded down to 31, hence the single frame.
    sound->audio_analysis = small;
    bounds = {0.100, 0.105};
    sound->audio_build_sequence();
    drain();
    EXPECT_EQ(boxes.back().title, "Trim Too Small");
    EXPECT_EQ(statuses.back(), "Trim too small. Increase trim window and try again.");
    // A refused build must leave the held analysis as it was, without even adding the "_norm"
    // series.
    EXPECT_EQ(sound->audio_analysis, small);

    // A WAV that is gone by now.
    sound->audio_wav_path = (root_ / "gone.wav").string();
    // The analysis is still held, yet the missing file decides, and the answer comes without a job
    // to drain.
    sound->audio_build_sequence();
    EXPECT_EQ(boxes.back().title, "No Audio");
}

TEST_F(SoundImportTest, NormalisedSeriesAndBrokenAnalyses) {
    // Each series is scaled from its own minimum and maximum to 0..1. The text "x" counts as 0 and
    // so becomes the minimum of "rms": 1 becomes (1 - 0) / (3 - 0), a third, and 3 becomes 1.
    const json norm = SoundImport::normalised_series(
        {{"rms", {1.0, 3.0, "x"}}, {"bass", {0.5, 0.5 + 1e-10}}, {"mid", json::array()}});
    EXPECT_EQ(norm["rms"], json({1.0 / 3.0, 1.0, 0.0}));
    // A spread of 1e-10 counts as flat and gives zeros; dividing by it would blow rounding noise
    // up to full scale.
    EXPECT_EQ(norm["bass"], json({0.0, 0.0}));
    EXPECT_EQ(norm["mid"], json::array());
    // "treble" is not in the input at all, yet the result has it as an empty array, so readers
    // find the key.
    EXPECT_EQ(norm["treble"], json::array());

    make();
    const fs::path broken = root_ / "broken.wav";
    // The RIFF and WAVE marks are there but no readable chunks follow, so the load starts normally
    // and the failure comes from the analysis job.
    write_text(broken, "RIFF....WAVEnothing");
    sound->load_picked_file(broken.string());
    drain();
    EXPECT_TRUE(sound->audio_analysis.is_null());
    EXPECT_EQ(statuses.back().rfind("Waveform analysis failed: ", 0), 0u) << statuses.back();
}

}  // namespace
}  // namespace vx::app

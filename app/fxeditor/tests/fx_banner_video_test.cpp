// The banner picture and the intro video in a strip of their own, with a
// fake video reader, a fake mixer and a fake ffmpeg script that writes a WAV.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>

#include "banner_strip.hpp"
#include "fx_banner_video.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

// Script and record in one: the test sets the rate, length and open result, and the reader writes
// back what it did. The fixture owns it and readers only hold a reference, so read and released
// can still be checked after the reader is gone.
struct Film {
    double fps = 25.0;
    int frames = 2;
    bool opens = true;
    int read = 0;
    bool released = false;
};

class FakeReader : public VideoReader {
public:
    explicit FakeReader(Film& f) : f_(f) {}
    // The path is ignored; the scripted result is both stored and returned, so is_open() agrees
    // with what the caller was told.
    bool open(const fs::path&) override { return open_ = f_.opens; }
    bool is_open() const override { return open_; }
    double fps() const override { return f_.fps; }
    bool read(VideoFrame& frame) override {
        // The count lives in the Film, not in the reader, so a later reader on the same Film
        // carries on where the last one stopped. A test that needs a film from its start must
        // assign a new Film.
        if (f_.read >= f_.frames) return false;
        ++f_.read;
        frame.width = 2;
        frame.height = 1;
        frame.bgr = {255, 0, 0, 0, 0, 255};  // blue, then red
        return true;
    }
    void release() override {
        open_ = false;
        f_.released = true;
    }

private:
    Film& f_;
    bool open_ = false;
};

struct FakeSound : VideoSound {
    bool running = false;
    std::vector<std::string> calls;
    bool music_fails = false;
    bool mixer_running() const override { return running; }
    void start_mixer() override { running = true; }
    void play_music_once(const fs::path& f) override {
        // Throws before anything is recorded, so a failed MP3 leaves no entry in calls and the
        // fallback's "sound ..." can be compared as the whole list.
        if (music_fails) throw std::runtime_error("no decoder");
        calls.push_back("music " + f.filename().string());
    }
    void stop_music() override { calls.push_back("stop music"); }
    int play_sound(const fs::path& wav) override {
        calls.push_back("sound " + wav.string());
        // A fixed channel number that returns in "stop channel 3", which shows that the video
        // stops the channel it was given.
        return 3;
    }
    void stop_channel(int c) override { calls.push_back("stop channel " + std::to_string(c)); }
};

// Runs the video object against files in a temporary root, with fakes for reading, sound and time.
// Nothing advances by itself: frames and the music stop come only when a test fires the manual
// tickers.
class BannerVideo : public ::testing::Test {
protected:
    void SetUp() override {
        assets_ = root_.path() / "assets";
        fs::create_directories(assets_);
        QImage(4, 2, QImage::Format_RGB32).save(QString::fromStdString((assets_ / "VexilonBanner.png").string()));
        // Plain text will do, since FakeReader never looks into the file.
        write_text(assets_ / "Video_Generation_Complete.mp4", "not really a film");
        frame_ = new QWidget();
        frame_->resize(8, 8);  // too small to scale to: frames keep their size
        strip_ = std::make_unique<BannerStrip>(frame_);
        sound_ = std::make_shared<FakeSound>();
    }
    void TearDown() override {
        // The video was given a raw pointer to the strip, so it goes first, while the strip and
        // its frame still exist.
        video_.reset();
        delete frame_;
        QApplication::processEvents();
    }
    // Builds a new video from the current fixture state. Before a second call a test resets video_
    // and clears timers_; otherwise frame_timer() and music_timer() would still pick the tickers
    // of the earlier video.
    void make(bool with_reader = true, bool with_sound = true) {
        FxBannerVideoDeps d;
        if (with_reader) d.make_reader = [this] { return std::make_unique<FakeReader>(film_); };
        if (with_sound) d.sound = sound_;
        d.asset = [this](const std::string& f) { return assets_ / f; };
        d.ffmpeg = [this]() -> std::optional<fs::path> {
            // An empty ffmpeg_ plays the part of a machine without ffmpeg. The member is read at
            // each call, not when the video is made.
            if (ffmpeg_.empty()) return std::nullopt;
            return ffmpeg_;
        };
        d.timers = [this] {
            auto t = std::make_unique<ManualTicker>();
            // The video owns the ticker; the raw pointer kept here is for firing it by hand and is
            // valid only as long as that video lives.
            timers_.push_back(t.get());
            return t;
        };
        d.console = &console_;
        video_ = std::make_unique<FxBannerVideo>(strip_.get(), settings_, std::move(d));
    }
    // Relies on the order in which the video asks for its tickers: the frame ticker first, the
    // music stop second.
    ManualTicker& frame_timer() { return *timers_.at(0); }
    ManualTicker& music_timer() { return *timers_.at(1); }

    TempDir root_;
    fs::path assets_;
    fs::path ffmpeg_;
    QWidget* frame_ = nullptr;
    std::unique_ptr<BannerStrip> strip_;
    std::shared_ptr<FakeSound> sound_;
    Film film_;
    json settings_ = json::object();
    std::vector<ManualTicker*> timers_;
    std::ostringstream console_;
    std::unique_ptr<FxBannerVideo> video_;
};

TEST_F(BannerVideo, FramesAdvanceAtTheFileRateInRgbAndTheEndRestoresThePicture) {
    // 25 fps gives 1000 / 25 = 40 ms. 29.97 fps expects 34, which fits a rate cut to 29 first
    // (1000 / 29 = 34.5), not 1000 / 29.97 = 33.4. A file that reports 0 still needs a usable
    // period, 33 ms, and 2000 fps would give half a millisecond, so 1 is the floor.
    for (const auto& [fps, ms] : std::vector<std::pair<double, int>>{{25.0, 40}, {0.0, 33}, {29.97, 34}, {2000.0, 1}}) {
        film_ = Film{};
        film_.fps = fps;
        timers_.clear();
        make();
        video_->_ensure_banner_image();
        ASSERT_NE(strip_->banner_label(), nullptr);
        video_->_play_fx_editor_video_once();
        ASSERT_TRUE(video_->fx_video_playing) << fps;
        EXPECT_EQ(strip_->banner_label(), nullptr);
        EXPECT_EQ(frame_timer().interval_ms(), ms) << fps;
        // The first frame is read and shown by the start itself, before any tick.
        EXPECT_EQ(film_.read, 1);
        const QImage shown = video_->fx_video_label->pixmap().toImage();
        // The reader delivered blue as the bytes 255, 0, 0; without the swap from BGR to RGB this
        // pixel would come out red.
        EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 0, 255));
        EXPECT_EQ(shown.pixelColor(1, 0), QColor(255, 0, 0));

        // Once per visit of the VEXILON tab.
        video_->_play_fx_editor_video_once();
        EXPECT_EQ(film_.read, 1);
        frame_timer().fire();
        EXPECT_EQ(film_.read, 2);
        frame_timer().fire();  // the end of the file
        EXPECT_FALSE(video_->fx_video_playing);
        EXPECT_TRUE(film_.released);
        EXPECT_FALSE(frame_timer().active());
        EXPECT_EQ(video_->fx_video_label, nullptr);
        EXPECT_NE(strip_->banner_label(), nullptr);
        EXPECT_TRUE(video_->fx_video_played);
        video_.reset();
    }
}

TEST_F(BannerVideo, TheVexilonTabStopsTheMusicStreamAndLetsTheVideoPlayAgain) {
    write_text(assets_ / "arcade-gaming.mp3", "ID3");
    make();
    video_->_play_fx_editor_video_once();
    EXPECT_EQ(sound_->calls, std::vector<std::string>{"music arcade-gaming.mp3"});
    EXPECT_TRUE(music_timer().active());
    EXPECT_EQ(music_timer().interval_ms(), 14000);

    // Hidden on purpose, so that banner_visible() below proves that selecting the tab shows the
    // strip again.
    strip_->hide();
    video_->on_vexilon_selected();
    EXPECT_EQ(sound_->calls.back(), "stop music");
    EXPECT_FALSE(video_->fx_video_playing);
    EXPECT_FALSE(video_->fx_video_played);
    EXPECT_FALSE(music_timer().active());
    EXPECT_TRUE(strip_->banner_visible());
    EXPECT_NE(strip_->banner_label(), nullptr);

    // The 14 s stop, when the video runs that long.
    video_->_play_fx_editor_video_once();
    // The restart read the second and last frame of the film, so the video is still playing when
    // the music stop fires.
    ASSERT_TRUE(music_timer().fire());
    EXPECT_EQ(sound_->calls.back(), "stop music");
}

TEST_F(BannerVideo, SwitchesAndMissingPiecesKeepTheVideoOrItsSoundOff) {
    settings_["fx_editor_video_enabled"] = false;
    make();
    video_->_play_fx_editor_video_once();
    EXPECT_FALSE(video_->fx_video_playing);

    // No new make() is needed: the video sees the changed settings at its next start.
    settings_["fx_editor_video_enabled"] = true;
    settings_["fx_editor_video_audio_enabled"] = false;
    video_->_play_fx_editor_video_once();
    EXPECT_TRUE(video_->fx_video_playing);
    EXPECT_TRUE(sound_->calls.empty());
    video_.reset();

    // No reader: nothing starts, the picture stays.
    timers_.clear();
    make(/*with_reader=*/false);
    video_->_ensure_banner_image();
    video_->_play_fx_editor_video_once();
    EXPECT_FALSE(video_->fx_video_playing);
    EXPECT_NE(strip_->banner_label(), nullptr);
    video_.reset();

    // A file that does not open leaves the strip empty until VEXILON again.
    timers_.clear();
    film_.opens = false;
    settings_["fx_editor_video_audio_enabled"] = true;
    make(true, /*with_sound=*/false);
    video_->_play_fx_editor_video_once();
    EXPECT_FALSE(video_->fx_video_playing);
    EXPECT_EQ(strip_->banner_label(), nullptr);
    film_.opens = true;
    video_->_play_fx_editor_video_once();
    EXPECT_NE(console_.str().find("DEBUG: audio library not available. Video audio disabled."), std::string::npos);
}

// Walks down the soundtrack choices in order, one new video for each. All four starts share film_
// and read a frame each, which is why it is made longer than the default two frames.
TEST_F(BannerVideo, SoundtrackFallsBackToTheWavBesideTheVideoThenToAnFfmpegExtract) {
    // A failing MP3 falls through to the WAV beside the video, which is kept.
    film_.frames = 1000;
    write_text(assets_ / "arcade-gaming.mp3", "ID3");
    sound_->music_fails = true;
    const fs::path beside = assets_ / "Video_Generation_Complete.wav";
    write_text(beside, "RIFF");
    make();
    video_->_play_fx_editor_video_once();
    EXPECT_NE(console_.str().find("DEBUG: mp3 play failed: no decoder"), std::string::npos);
    EXPECT_EQ(sound_->calls, std::vector<std::string>{"sound " + beside.string()});
    video_->_stop_fx_editor_video();
    EXPECT_EQ(sound_->calls.back(), "stop channel 3");
    EXPECT_TRUE(fs::exists(beside));
    video_.reset();

    // No WAV, no ffmpeg.
    fs::remove(beside);
    fs::remove(assets_ / "arcade-gaming.mp3");
    timers_.clear();
    make();
    video_->_play_fx_editor_video_once();
    EXPECT_NE(console_.str().find("DEBUG: ffmpeg not found. Video audio disabled."), std::string::npos);
    video_.reset();

    // A fake ffmpeg writes the WAV; the extract is deleted when the video stops.
    ffmpeg_ = root_.path() / "bin" / "ffmpeg";
    fs::create_directories(ffmpeg_.parent_path());
    const fs::path args = root_.path() / "args.txt";
    // The script writes its arguments one per line to args.txt. The empty loop then leaves the
    // last argument in $last, which is the output path, and RIFF is written there.
    write_text(ffmpeg_, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args.string() + "'\n"
                        "for last; do :; done\nprintf RIFF > \"$last\"\n");
    // Without the execute permission the script could not be started as a program.
    fs::permissions(ffmpeg_, fs::perms::owner_all);
    timers_.clear();
    sound_->calls.clear();
    make();
    video_->_play_fx_editor_video_once();
    ASSERT_TRUE(video_->fx_video_audio_path) << console_.str();
    const fs::path extract = *video_->fx_video_audio_path;
    EXPECT_TRUE(fs::exists(extract));
    EXPECT_EQ(extract.extension(), ".wav");
    // The whole list is compared, so the order counts too. The file: prefix keeps ffmpeg from
    // taking a path with a colon for a protocol, and -y lets it overwrite an output that already
    // exists without asking.
    EXPECT_EQ(testing::read_text(args), "-y\n-i\nfile:" + (assets_ / "Video_Generation_Complete.mp4").string() +
                                            "\n-vn\n-acodec\npcm_s16le\n-ar\n44100\n-ac\n2\n" + extract.string() + "\n");
    EXPECT_EQ(sound_->calls, std::vector<std::string>{"sound " + extract.string()});
    video_->_stop_fx_editor_video();
    // Unlike the WAV beside the video, which is the user's file and stays.
    EXPECT_FALSE(fs::exists(extract));
    video_.reset();

    // An ffmpeg that fails leaves no temporary file behind.
    write_text(ffmpeg_, "#!/bin/sh\nfor last; do :; done\nprintf x > \"$last\"\nexit 1\n");
    // The script above writes one byte before it exits with 1, so there is a partial file to
    // remove, and the exit status has to decide, not the mere existence of the output.
    timers_.clear();
    make();
    // Collects the vx_intro_ files in the system's temporary folder. Leftovers of other runs may
    // lie there, so the test compares the sets before and after instead of expecting none.
    auto extracts = [] {
        std::set<fs::path> out;
        for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
            if (e.path().filename().string().rfind("vx_intro_", 0) == 0) out.insert(e.path());
        return out;
    };
    const auto before = extracts();
    video_->_play_fx_editor_video_once();
    EXPECT_FALSE(video_->fx_video_audio_path);
    EXPECT_NE(console_.str().find("DEBUG: ffmpeg audio extract failed: exit status 1"), std::string::npos);
    EXPECT_EQ(extracts(), before);
}

}  // namespace
}  // namespace vx::app

#pragma once
// The banner strip's picture and the intro video that can play once in it
// with a soundtrack. Nothing in the program starts the video; the tab change
// stops it. Frames come from a VideoReader (blue-green-red bytes and the
// file's frame rate); without one the video never plays. The soundtrack goes
// through a VideoSound: the MP3 "arcade-gaming.mp3" on the music stream for
// 14 s, else a WAV beside the video, else one ffmpeg extracts into a
// temporary file (an argument list, the video as "file:" and its absolute
// path; ffmpeg only from the installation's assets or absolute PATH entries).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>

#include "Ticker.hpp"
#include "child_process.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

class BannerStrip;

struct VideoFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgr;  // width * height * 3, blue first
};

class VideoReader {
public:
    virtual ~VideoReader() = default;
    virtual bool open(const std::filesystem::path& file) = 0;
    virtual bool is_open() const = 0;
    virtual double fps() const = 0;
    // The next frame; false at the end of the file.
    virtual bool read(VideoFrame& frame) = 0;
    virtual void release() = 0;
};

// The audio library as the soundtrack uses it; failures throw.
class VideoSound {
public:
    virtual ~VideoSound() = default;
    virtual bool mixer_running() const = 0;
    virtual void start_mixer() = 0;
    virtual void play_music_once(const std::filesystem::path& file) = 0;
    virtual void stop_music() = 0;
    // Plays a WAV on a free channel; the channel.
    virtual int play_sound(const std::filesystem::path& wav) = 0;
    // Stops the channel and drops its sound.
    virtual void stop_channel(int channel) = 0;
};

// The mixer of the game-input and audio library the program links.
std::unique_ptr<VideoSound> make_mixer_video_sound();

struct FxBannerVideoDeps {
    // A new reader; unset: no reader, the video never plays.
    std::function<std::unique_ptr<VideoReader>()> make_reader;
    // The audio library; nullptr: none (the soundtrack stays off).
    std::shared_ptr<VideoSound> sound;
    std::function<std::filesystem::path(const std::string&)> asset;  // default asset_path
    std::function<std::optional<std::filesystem::path>()> ffmpeg;    // default find_ffmpeg
    std::function<CapturedRun(const std::vector<std::string>&)> run;  // default run_captured
    TickerFactory timers;  // the frame timer and the MP3 stop timer; default the toolkit's
    std::ostream* console = &std::cout;
};

class FxBannerVideo {
public:
    static constexpr const char* BANNER_FILE = "VexilonBanner.png";
    static constexpr const char* VIDEO_FILE = "Video_Generation_Complete.mp4";
    static constexpr const char* MUSIC_FILE = "arcade-gaming.mp3";
    static constexpr int MUSIC_STOP_MS = 14000;

    // `strip`: the window's banner strip (may be nullptr); `settings`: the
    // live settings values (fx_editor_video_enabled, ..._audio_enabled).
    FxBannerVideo(BannerStrip* strip, const json& settings, FxBannerVideoDeps deps = {});
    ~FxBannerVideo();
    FxBannerVideo(const FxBannerVideo&) = delete;
    FxBannerVideo& operator=(const FxBannerVideo&) = delete;

    void _ensure_banner_image();
    void _play_fx_editor_video_once();
    void _fx_video_tick();
    void _stop_fx_editor_video(bool hide_strip = false);
    void _start_fx_video_audio(const std::filesystem::path& video);
    void _stop_fx_video_audio();

    // The VEXILON tab was selected: the video stops (strip kept), the strip
    // is packed, the picture restored, and the video may play again.
    void on_vexilon_selected();

    bool fx_video_playing = false;
    bool fx_video_played = false;
    std::unique_ptr<VideoReader> fx_video_cap;
    QPointer<QLabel> fx_video_label;
    std::optional<std::filesystem::path> fx_video_audio_path;  // the extracted WAV
    std::optional<int> fx_video_audio_channel;
    bool fx_video_audio_stop_pending() const;
    // The delay the last frame scheduled, in ms (0 before the first).
    int last_frame_delay_ms() const { return last_delay_ms_; }
    Ticker& frame_timer() { return *frame_timer_; }
    Ticker& audio_stop_timer() { return *audio_stop_timer_; }

private:
    bool setting_on(const char* key) const;
    void show_frame(const VideoFrame& frame);

    BannerStrip* strip_;
    const json& settings_;
    FxBannerVideoDeps deps_;
    std::unique_ptr<Ticker> frame_timer_;
    std::unique_ptr<Ticker> audio_stop_timer_;
    int last_delay_ms_ = 0;
};

}  // namespace vx::app

/*
 * Shows a still picture in the banner strip and can replace it once with a video and its
 * soundtrack. Playing takes the picture away, opens the reader, starts the sound and then runs a
 * tick that shows one frame and schedules the next. The end of the file or an outside stop goes
 * through _stop_fx_editor_video, which releases reader, label and sound and, unless the strip is
 * to be hidden, puts the picture back. Two flags steer this: one says a video is running, the
 * other blocks a second run until the VEXILON tab is selected. The tab's functions at the end
 * create the player on first use and forward to it.
 */
#include "fx_banner_video.hpp"

#include "AppState.hpp"
#include "FxEditorTab.hpp"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTemporaryFile>

#include <SDL.h>
#include <SDL_mixer.h>

#include "QtTicker.hpp"
#include "app_settings.hpp"
#include "asset_path.hpp"
#include "banner_strip.hpp"
#include "ffmpeg_lookup.hpp"
#include "guarded.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

// The strip's row layout, made on first use.
QHBoxLayout* strip_row(QWidget* frame) {
    // A layout of another kind gives nullptr, since a widget can hold just one layout; strip_label
    // then leaves its label outside it.
    if (auto* row = qobject_cast<QHBoxLayout*>(frame->layout())) return row;
    if (frame->layout()) return nullptr;
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(30, 0, 30, 10);
    row->addStretch(1);
    return row;
}

QLabel* strip_label(QWidget* frame, const char* name) {
    auto* label = new QLabel(frame);
    label->setObjectName(name);
    label->setStyleSheet(QString("background: %1;").arg(QString::fromStdString(color("BG"))));
    // Index 0 puts the label before the stretch, which keeps it at the left edge.
    if (QHBoxLayout* row = strip_row(frame)) row->insertWidget(0, label, 0, Qt::AlignLeft);
    label->show();
    return label;
}

class MixerVideoSound : public VideoSound {
public:
    ~MixerVideoSound() override {
        if (music_) Mix_FreeMusic(music_);
    }
    bool mixer_running() const override {
        int freq = 0, channels = 0;
        Uint16 format = 0;
        // Mix_QuerySpec returns how often the device was opened, so 0 means closed.
        return Mix_QuerySpec(&freq, &format, &channels) != 0;
    }
    void start_mixer() override {
        if (mixer_running()) return;
        // Audio is initialised only if nobody did so before, and a device that is already open is
        // reused with its own format.
        if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            throw std::runtime_error(SDL_GetError());
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) throw std::runtime_error(Mix_GetError());
    }
    void play_music_once(const std::filesystem::path& file) override {
        Mix_Music* m = Mix_LoadMUS(file.string().c_str());
        if (!m) throw std::runtime_error(Mix_GetError());
        // The new music must be playing before the old one is freed below. If it fails to start,
        // it is freed here and music_ still owns the earlier one.
        if (Mix_PlayMusic(m, 0) != 0) {
            Mix_FreeMusic(m);
            throw std::runtime_error(Mix_GetError());
        }
        if (music_) Mix_FreeMusic(music_);
        music_ = m;
    }
    void stop_music() override {
        if (mixer_running()) Mix_HaltMusic();
    }
    int play_sound(const std::filesystem::path& wav) override {
        Mix_Chunk* chunk = Mix_LoadWAV(wav.string().c_str());
        if (!chunk) throw std::runtime_error(Mix_GetError());
        const int channel = Mix_PlayChannel(-1, chunk, 0);
        if (channel < 0) {
            Mix_FreeChunk(chunk);
            throw std::runtime_error(Mix_GetError());
        }
        // The mixer plays from the chunk's memory without copying it, so the chunk has to stay
        // alive until stop_channel frees it.
        chunks_.emplace_back(channel, chunk);
        return channel;
    }
    void stop_channel(int channel) override {
        // Halting comes first, because the chunk's memory is freed in the loop. The loop goes
        // through the whole list, since a channel that finished and was picked again has more than
        // one entry.
        if (mixer_running()) Mix_HaltChannel(channel);
        for (auto it = chunks_.begin(); it != chunks_.end();) {
            if (it->first == channel) {
                Mix_FreeChunk(it->second);
                it = chunks_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    Mix_Music* music_ = nullptr;
    std::vector<std::pair<int, Mix_Chunk*>> chunks_;
};

}  // namespace

std::unique_ptr<VideoSound> make_mixer_video_sound() { return std::make_unique<MixerVideoSound>(); }

// Unset helpers get their defaults here, so later code calls them without a test. make_reader and
// sound stay empty if not given, and the code checks those before use. `settings` is held by
// reference and must outlive this object; changes to it take effect at the next check.
FxBannerVideo::FxBannerVideo(BannerStrip* strip, const json& settings, FxBannerVideoDeps deps)
    : strip_(strip), settings_(settings), deps_(std::move(deps)) {
    if (!deps_.asset) deps_.asset = [](const std::string& f) { return asset_path(f); };
    if (!deps_.ffmpeg) deps_.ffmpeg = [] { return find_ffmpeg(); };
    if (!deps_.run)
        deps_.run = [](const std::vector<std::string>& argv) {
            // ffmpeg ends on its own; the bound only keeps a hung one from
            // holding the window for ever.
            return run_captured(argv, std::chrono::seconds(120));
        };
    if (!deps_.timers) deps_.timers = [] { return make_qt_ticker(); };
    if (!deps_.console) deps_.console = &std::cout;
    frame_timer_ = deps_.timers();
    audio_stop_timer_ = deps_.timers();
}

FxBannerVideo::~FxBannerVideo() {
    // The timer's callback uses this object, so it stops before anything is released. The rest
    // runs guarded, as an exception must not leave a destructor.
    frame_timer_->stop();
    guarded("intro video release", [this] {
        if (fx_video_cap) fx_video_cap->release();
        _stop_fx_video_audio();
    });
}

bool FxBannerVideo::setting_on(const char* key) const { return setting_is_on(settings_, key, true); }

bool FxBannerVideo::fx_video_audio_stop_pending() const { return audio_stop_timer_->active(); }

void FxBannerVideo::_ensure_banner_image() {
    guarded("banner picture", [this] {
        // An existing label ends the call, so it can be repeated without adding a second picture.
        if (!strip_ || !strip_->frame() || strip_->banner_label()) return;
        const std::filesystem::path path = deps_.asset(BANNER_FILE);
        // With an error code, exists reports a file system failure as false and does not throw.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return;
        const QImage image = QImageReader(QString::fromStdString(path.string())).read();
        if (image.isNull()) return;
        QLabel* label = strip_label(strip_->frame(), "banner_label");
        label->setPixmap(QPixmap::fromImage(image));
        strip_->set_banner_label(label);
    });
}

void FxBannerVideo::_play_fx_editor_video_once() {
    if (!setting_on("fx_editor_video_enabled") || fx_video_playing || fx_video_played || !deps_.make_reader) return;
    if (!strip_ || !strip_->frame()) return;
    const std::filesystem::path video = deps_.asset(VIDEO_FILE);
    std::error_code ec;
    if (!std::filesystem::exists(video, ec)) return;
    if (!strip_->banner_visible()) strip_->pack();
    // The pointer in the strip is cleared together with the label; otherwise _ensure_banner_image
    // would take the picture for present and not restore it after the video. deleteLater leaves
    // the deletion to the event loop.
    if (QLabel* banner = strip_->banner_label()) {
        banner->hide();
        banner->deleteLater();
        strip_->set_banner_label(nullptr);
    }
    std::unique_ptr<VideoReader> reader = deps_.make_reader();
    if (!reader || !reader->open(video) || !reader->is_open()) return;
    // The flags are set only once the reader is open, so a file that fails to open does not use up
    // the single run. They must be set before the tick at the end, which returns at once unless a
    // video is playing.
    fx_video_cap = std::move(reader);
    fx_video_playing = true;
    fx_video_played = true;
    _start_fx_video_audio(video);
    fx_video_label = strip_label(strip_->frame(), "fx_video_label");
    _fx_video_tick();
}

void FxBannerVideo::_fx_video_tick() {
    // The timer is stopped and started anew for each frame, so the delay counts from the end of
    // this frame's work and a slow frame cannot pile up ticks.
    frame_timer_->stop();
    if (!fx_video_playing || !fx_video_cap || !fx_video_cap->is_open()) return;
    VideoFrame frame;
    if (!fx_video_cap->read(frame)) {
        _stop_fx_editor_video(false);
        return;
    }
    show_frame(frame);
    const double fps = fx_video_cap->fps();
    // The rate is cut to whole frames and the delay to whole milliseconds: 29.97 becomes 29 and 34
    // ms, 25 gives 40 ms. A rate below 1, infinite or not a number falls back to 30, hence 33 ms.
    // The lower bound of 1 ms covers rates above 1000, where the division gives 0.
    int whole = std::isfinite(fps) && fps >= 1.0 ? static_cast<int>(std::floor(fps)) : 0;
    if (whole <= 0) whole = 30;
    last_delay_ms_ = std::max(1, 1000 / whole);
    frame_timer_->start(last_delay_ms_, [this] { _fx_video_tick(); });
}

void FxBannerVideo::show_frame(const VideoFrame& frame) {
    if (!fx_video_label || frame.width <= 0 || frame.height <= 0) return;
    // A buffer shorter than the stated size would be read past its end below, so such a frame is
    // skipped and the previous one stays visible.
    if (frame.bgr.size() < static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3) return;
    QImage image(frame.width, frame.height, QImage::Format_RGB888);
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* src = frame.bgr.data() + static_cast<std::size_t>(y) * frame.width * 3;
        // QImage pads its rows to a multiple of 4 bytes, so each row's start is asked for: at
        // width 5 the source row has 15 bytes and the target row 16. The loop swaps blue and red.
        uchar* dst = image.scanLine(y);
        for (int x = 0; x < frame.width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    QWidget* f = strip_ ? strip_->frame() : nullptr;
    const int w = f ? f->width() : 0;
    const int h = f ? f->height() : 0;
    // A strip of 10 pixels or less is taken as not laid out yet, and the frame keeps its own size
    // in that direction. Otherwise it fills the strip, without keeping its proportions.
    if (w > 10) image = image.scaled(w, h > 10 ? h : frame.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fx_video_label->setPixmap(QPixmap::fromImage(image));
}

// Works with no video running too: every release tests for something to release, and the strip and
// picture are still brought to the wanted state. The timer stops first, so no tick can meet a
// released reader.
void FxBannerVideo::_stop_fx_editor_video(bool hide_strip) {
    frame_timer_->stop();
    fx_video_playing = false;
    if (fx_video_cap) {
        guarded("intro video release", [this] { fx_video_cap->release(); });
        fx_video_cap.reset();
    }
    if (fx_video_label) {
        fx_video_label->hide();
        fx_video_label->deleteLater();
    }
    fx_video_label = nullptr;
    _stop_fx_video_audio();
    if (!strip_) return;
    // Hiding returns before the picture is restored, so a later call to _ensure_banner_image has
    // to bring it back.
    if (hide_strip) {
        strip_->hide();
        return;
    }
    if (!strip_->banner_visible()) strip_->pack();
    _ensure_banner_image();
}

// Tries the MP3, then a WAV next to the video, then a WAV extracted from the video. A failed MP3
// falls through to the WAV; later failures are written to the console and the video goes on
// without sound.
void FxBannerVideo::_start_fx_video_audio(const std::filesystem::path& video) {
    std::ostream& out = *deps_.console;
    if (!setting_on("fx_editor_video_audio_enabled")) return;
    VideoSound* sound = deps_.sound.get();
    if (!sound) {
        out << "DEBUG: audio library not available. Video audio disabled." << std::endl;
        return;
    }
    std::error_code ec;
    const std::filesystem::path mp3 = deps_.asset(MUSIC_FILE);
    if (std::filesystem::exists(mp3, ec)) {
        try {
            sound->start_mixer();
            sound->play_music_once(mp3);
            audio_stop_timer_->stop();
            // The callback stops its own timer first, so the music is halted once and not every 14
            // s.
            audio_stop_timer_->start(MUSIC_STOP_MS, [this] {
                audio_stop_timer_->stop();
                guarded("intro music stop", [this] { deps_.sound->stop_music(); });
            });
            return;
        } catch (const std::exception& e) {
            out << "DEBUG: mp3 play failed: " << e.what() << std::endl;
        }
    }
    std::filesystem::path wav = video;
    wav.replace_extension(".wav");
    if (!std::filesystem::exists(wav, ec)) {
        const auto ffmpeg = deps_.ffmpeg();
        if (!ffmpeg) {
            out << "DEBUG: ffmpeg not found. Video audio disabled." << std::endl;
            return;
        }
        // The temporary file serves to reserve a unique name. Automatic removal is off because the
        // file must outlast this object; _stop_fx_video_audio deletes it.
        QTemporaryFile tmp(QDir::tempPath() + "/vx_intro_XXXXXX.wav");
        tmp.setAutoRemove(false);
        if (!tmp.open()) {
            out << "DEBUG: ffmpeg audio extract failed: " << tmp.errorString().toStdString() << std::endl;
            return;
        }
        const std::filesystem::path out_path = tmp.fileName().toStdString();
        tmp.close();
        // The "file:" prefix keeps ffmpeg from reading a colon in the path as a protocol. The
        // target already exists as an empty file, so "-y" is needed to let ffmpeg overwrite it.
        const std::string source = "file:" + std::filesystem::absolute(video, ec).string();
        const CapturedRun r = deps_.run({ffmpeg->string(), "-y", "-i", source, "-vn", "-acodec", "pcm_s16le", "-ar",
                                         "44100", "-ac", "2", out_path.string()});
        if (!r.started || r.timed_out || r.exit_code != 0) {
            // A failed run may leave a partial file, and its path has not been stored yet, so it
            // is removed here.
            std::filesystem::remove(out_path, ec);
            const std::string why = !r.started ? r.error
                                    : r.timed_out ? std::string("timed out")
                                                  : "exit status " + std::to_string(r.exit_code);
            out << "DEBUG: ffmpeg audio extract failed: " << why << std::endl;
            return;
        }
        // Stored before playback starts, so the file is still deleted on stop if playing it
        // throws.
        fx_video_audio_path = out_path;
        wav = out_path;
    }
    try {
        sound->start_mixer();
        fx_video_audio_channel = sound->play_sound(wav);
    } catch (const std::exception& e) {
        out << "DEBUG: video audio play failed: " << e.what() << std::endl;
    }
}

// The channel is stopped and its sound dropped before the extracted file is deleted. The stored
// channel and path are then reset, so a second call finds nothing left to do.
void FxBannerVideo::_stop_fx_video_audio() {
    audio_stop_timer_->stop();
    if (VideoSound* sound = deps_.sound.get()) {
        guarded("intro music stop", [sound] {
            if (sound->mixer_running()) sound->stop_music();
        });
        if (fx_video_audio_channel) guarded("intro sound stop", [&] { sound->stop_channel(*fx_video_audio_channel); });
    }
    fx_video_audio_channel.reset();
    if (fx_video_audio_path) {
        std::error_code ec;
        std::filesystem::remove(*fx_video_audio_path, ec);
        fx_video_audio_path.reset();
    }
}

void FxBannerVideo::on_vexilon_selected() {
    _stop_fx_editor_video(false);
    // _stop_fx_editor_video leaves this flag alone, so the video that just ended does not start
    // again; clearing it here allows the next run.
    fx_video_played = false;
}

// ---------------------------------------------------------------- the FX EDITOR tab's side

FxBannerVideo& FxEditorTab::banner_video() {
    if (!banner_video_) {
        // Sound is supplied only with SDL on; without it the pointer stays empty and the
        // soundtrack code reports that and returns.
        FxBannerVideoDeps deps;
        // No video reader is part of this build: the intro video stays off.
        if (state_.modes.sdl_on) deps.sound = make_mixer_video_sound();
        banner_video_ = std::make_unique<FxBannerVideo>(host_.banner_strip(), state_.settings.values, std::move(deps));
    }
    return *banner_video_;
}

void FxEditorTab::_ensure_banner_image() { banner_video()._ensure_banner_image(); }
void FxEditorTab::_stop_fx_editor_video(bool hide_strip) { banner_video()._stop_fx_editor_video(hide_strip); }
void FxEditorTab::clear_fx_video_played() { banner_video().fx_video_played = false; }

}  // namespace vx::app

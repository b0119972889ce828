// The FX editor's sound players (sound_preview.hpp).
#include "sound_preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "AppState.hpp"
#include "AudioWav.hpp"
#include "FxEditorTab.hpp"
#include "TabHost.hpp"
#include "fx_quick_test.hpp"
#include "modulation_panel.hpp"
#include "guarded.hpp"
#include "fx_preview.hpp"
#include "modulation.hpp"
#include "preview_music.hpp"
#include "sound_import.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

// One decimal and no percent sign, which the caller adds: 0.125 gives "12.5".
std::string pct(double fraction) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", fraction * 100.0);
    return buf;
}

// A frame that is not an object, a missing key and a value that is not a number all give the
// fallback, so a malformed frame still draws.
double field(const json& frame, const char* key, double fallback) {
    if (!frame.is_object() || !frame.contains(key)) return fallback;
    return fx::number_of(frame[key]).value_or(fallback);
}

// The buffer holds exactly "#rrggbb" and its terminator, so each channel must lie in 0 to 255; the
// tick clamps before calling.
std::string hex(int r, int g, int b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    return buf;
}

}  // namespace

SoundPreview::SoundPreview(FxEditorTab& tab, TabHost& host) : tab_(tab), state_(host.model()) {}

// The pointers become null by themselves if the frame has already destroyed the timers, and
// deleting null does nothing. Deleting a live timer also drops its connection, whose lambda holds
// this object.
SoundPreview::~SoundPreview() {
    if (music_) guarded("preview sound halt", [&] { music_->stop(); });
    // The timers live on the tab frame, which may outlast the tab.
    delete audio_preview_timer_.data();
    delete preview_audio_stop_job_.data();
}

void SoundPreview::_fx_editor_preview_audio_sequence(const json& sequence, const std::string& event) {
    // An unusable sequence, or one whose phase has no frames, returns before the model is touched,
    // so a preview already running carries on.
    if (!sequence.is_object() || sequence.empty()) return;
    // The event is compared trimmed and in upper case: " game_start " selects "entrance", FE_QUIT
    // selects "exit", and any other event, DEFAULT included, selects "main".
    const std::string ev = to_upper(trim(event));
    std::string phase = "main";
    if (ev == "START" || ev == "GAME_START" || ev == "FE_START") phase = "entrance";
    else if (ev == "END" || ev == "GAME_QUIT" || ev == "FE_QUIT") phase = "exit";
    json frames = json::array();
    if (auto it = sequence.find(phase); it != sequence.end() && it->is_object())
        if (auto f = it->find("frames"); f != it->end() && f->is_array()) frames = *f;
    if (frames.empty()) return;
    tab_.model().set("audio_preview_frames", std::move(frames));
    tab_.model().set("audio_preview_index", 0);
    tab_.model().set("audio_preview_frame_time", fx::sequence_frame_time(sequence));
    tab_.model().set("audio_preview_scope", "anim");
    tab_.model().set("audio_preview_active", true);
    // The first frame is drawn at once; the timer started by the tick brings the later ones.
    _fx_editor_audio_preview_tick();
}

// Draws the frame at the stored index, advances the index and restarts the timer. The position
// lives in the model, so a new sequence simply resets it and the running timer goes on with the
// new frames.
void SoundPreview::_fx_editor_audio_preview_tick() {
    if (!tab_.model().flag("audio_preview_active")) return;
    const json& frames = tab_.model().get("audio_preview_frames");
    // The index is stored as a double; a negative one is raised to zero because converting it to
    // an unsigned type would be undefined.
    const auto index = static_cast<std::size_t>(std::max(0.0, tab_.model().number("audio_preview_index", 0.0)));
    if (!frames.is_array() || index >= frames.size()) {
        // The phase plays once; the canvas keeps its last colours.
        tab_.model().set("audio_preview_active", false);
        return;
    }
    const json& frame = frames[index];
    const double bass = field(frame, "bass", 0.0), mid = field(frame, "mid", 0.0), treble = field(frame, "treble", 0.0);
    const double drive = fx::audio_drive_level(bass, mid, treble, field(frame, "brightness", 1.0), "full range");
    // Treble becomes red, mid green and bass blue, each scaled by the overall drive. A bass of 0.5
    // at a drive of 0.8 gives 0.5 * 255 * 0.8 = 102, so blue is 66 in hex.
    auto channel = [drive](double band) { return static_cast<int>(std::clamp(band * 255.0 * drive, 0.0, 255.0)); };
    const std::string colour = hex(channel(treble), channel(mid), channel(bass));
    if (tab_.canvas("preview_canvas") && !tab_.quick_test().preview_leds().empty()) {
        const bool anim = tab_.model().text("audio_preview_scope", "") == "anim";
        const fx::ModulationSet m = anim ? tab_.core()._fx_editor_get_anim_modulation() : tab_.core()._fx_editor_get_fx_modulation();
        const double now = system_seconds();
        for (std::size_t i = 0; i < tab_.quick_test().preview_leds().size(); ++i) {
            // The drive is a floor under the modulation: a loud frame stays lit on an LED whose
            // modulation is at its low point.
            const double level = std::max(fx::modulation_level(now, static_cast<double>(i), m), drive);
            tab_.quick_test().light_led(i, fx::_fx_editor_apply_modulation(colour, level));
        }
    }
    // The index moves on even when there is no canvas to draw on, so the phase still runs to its
    // end.
    tab_.model().set("audio_preview_index", static_cast<double>(index + 1));
    if (!tab_.fx_editor_window) return;
    // One timer, restarted: a second TRIGGER within a frame never adds a chain.
    if (!audio_preview_timer_) {
        audio_preview_timer_ = new QTimer(tab_.fx_editor_window);
        audio_preview_timer_->setSingleShot(true);
        audio_preview_timer_->setObjectName("audio_preview_tick");
        QObject::connect(audio_preview_timer_, &QTimer::timeout, audio_preview_timer_,
                         [this] { guarded("baked audio preview tick", [&] { _fx_editor_audio_preview_tick(); }); });
    }
    const double ft = tab_.model().number("audio_preview_frame_time", 0.05);
    // A frame time of 0.05 gives 50 ms; the floor of 10 ms keeps a zero or tiny frame time from
    // flooding the event loop.
    audio_preview_timer_->start(std::max(10, static_cast<int>(ft * 1000.0)));
}

// Length of the trim window in seconds, where 0.0 means unknown. The analysis is used first: 100
// rms entries of 0.05 s with a window from 0.25 to 0.75 give 0.5 * 100 * 0.05 = 2.5 s. Without a
// usable analysis the WAV file's own length and rate are read.
double SoundPreview::_fx_editor_trim_duration_seconds() const {
    const auto [start, end] = tab_.modulation()._fx_editor_trim_bounds();
    if (!(end > start)) return 0.0;
    const SoundImport* s = tab_.sound();
    if (!s) return 0.0;
    const json& a = s->audio_analysis;
    if (a.is_object() && a.contains("rms") && a["rms"].is_array() && !a["rms"].empty()) {
        const double ft = a.contains("frame_time") ? fx::number_of(a["frame_time"]).value_or(0.0) : 0.0;
        if (ft > 0) return (end - start) * static_cast<double>(a["rms"].size()) * ft;
    }
    std::error_code ec;
    if (s->audio_wav_path.empty() || !std::filesystem::is_regular_file(s->audio_wav_path, ec)) return 0.0;
    double seconds = 0.0;
    guarded("trimmed sound length", [&] {
        WavReader wav(s->audio_wav_path);
        if (wav.rate() > 0 && wav.length() > 0)
            seconds = (end - start) * static_cast<double>(wav.length()) / static_cast<double>(wav.rate());
    });
    return seconds;
}

void SoundPreview::_fx_editor_start_preview_audio() {
    if (!state_.modes.sdl_on || !tab_.model().flag("play_wav_var")) return;
    const auto bounds = tab_.modulation()._fx_editor_trim_bounds();
    // The tolerance lets a window such as 0.0004 to 0.9996 count as the whole sound.
    const bool partial = !(bounds.first <= 0.0005 && bounds.second >= 0.9995);
    SoundImport* s = tab_.sound();
    std::optional<std::string> file = s ? s->_prepare_trimmed_preview_wav() : std::nullopt;
    // The untrimmed file may stand in only while the window covers the whole sound; otherwise
    // parts outside the window would be heard.
    if (!file && !partial && s) {
        if (!s->audio_wav_path.empty()) file = s->audio_wav_path;
        else if (!s->audio_source_path.empty()) file = s->audio_source_path;
    }
    // Without a sound there is no file either, so past this return s is not null and the status
    // text below can read its paths.
    if (!file) {
        tab_.model().set("wave_status", partial ? "Trimmed preview unavailable for this source. Load WAV or enable ffmpeg."
                                               : "No WAV/audio source loaded.");
        return;
    }
    try {
        // A stop still pending from the previous sound would cut the new one short.
        if (preview_audio_stop_job_) preview_audio_stop_job_->stop();
        if (!music_) music_ = make_mixer_preview_music();
        if (!music_->mixer_running()) music_->start_mixer();
        music_->play_once(*file);
        tab_.model().set("audio_playing", true);
        const double seconds = _fx_editor_trim_duration_seconds();
        // With an unknown length no stop is scheduled and the file plays to its own end.
        if (seconds > 0 && tab_.fx_editor_window) {
            if (!preview_audio_stop_job_) {
                preview_audio_stop_job_ = new QTimer(tab_.fx_editor_window);
                preview_audio_stop_job_->setSingleShot(true);
                preview_audio_stop_job_->setObjectName("preview_audio_stop_job");
                QObject::connect(preview_audio_stop_job_, &QTimer::timeout, preview_audio_stop_job_,
                                 [this] { guarded("preview sound stop", [&] { _fx_editor_stop_preview_audio(); }); });
            }
            preview_audio_stop_job_->start(std::max(20, static_cast<int>(seconds * 1000.0)));
        }
        std::error_code ec;
        // The status follows the file really played, not the window: it says "trimmed" when the
        // file is the trim preview. Both paths are made absolute so that a relative and a full
        // spelling of the same file match.
        const bool trimmed = !s->audio_trim_preview_path.empty() &&
                             std::filesystem::absolute(*file, ec) == std::filesystem::absolute(s->audio_trim_preview_path, ec);
        // Shows the name of the sound the user loaded where it is known, rather than that of the
        // cut copy.
        const std::string named = std::filesystem::path(s->audio_source_path.empty() ? *file : s->audio_source_path)
                                      .filename()
                                      .string();
        tab_.model().set("wave_status", std::string("Playing ") + (trimmed ? "trimmed" : "full") + " preview (" +
                                           pct(bounds.first) + "% - " + pct(bounds.second) + "%): " + named);
    } catch (const std::exception& e) {
        tab_.model().set("audio_playing", false);
        tab_.model().set("wave_status", std::string("Audio preview failed: ") + e.what());
    }
}

void SoundPreview::_fx_editor_stop_preview_audio() {
    if (!state_.modes.sdl_on) return;
    if (preview_audio_stop_job_) preview_audio_stop_job_->stop();
    // The flag makes a second stop harmless, for instance when the timer fires after a stop by
    // hand.
    if (tab_.model().flag("audio_playing")) {
        if (music_) guarded("preview sound halt", [&] { music_->stop(); });
        tab_.model().set("audio_playing", false);
    }
}

}  // namespace vx::app

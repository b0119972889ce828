#pragma once
// The FX editor's two sound players: the baked audio preview, which plays one
// phase of an animation's light sequence on the preview canvas frame by
// frame, and the preview sound, the loaded sound cut to the trim window on
// the music stream. Both only draw on the tab's canvas; nothing is sent.

#include <memory>
#include <string>

#include <QPointer>
#include <QTimer>

#include "vx/json_io.hpp"

namespace vx::app {

struct AppState;
class FxEditorTab;
class PreviewMusic;
class TabHost;

class SoundPreview {
public:
    SoundPreview(FxEditorTab& tab, TabHost& host);
    ~SoundPreview();
    SoundPreview(const SoundPreview&) = delete;
    SoundPreview& operator=(const SoundPreview&) = delete;

    void _fx_editor_preview_audio_sequence(const json& sequence, const std::string& event);
    void _fx_editor_audio_preview_tick();
    double _fx_editor_trim_duration_seconds() const;
    void _fx_editor_start_preview_audio();
    void _fx_editor_stop_preview_audio();
    QTimer* audio_preview_timer() const { return audio_preview_timer_; }
    QTimer* preview_audio_stop_job() const { return preview_audio_stop_job_; }

private:
    FxEditorTab& tab_;
    AppState& state_;
    QPointer<QTimer> audio_preview_timer_;
    QPointer<QTimer> preview_audio_stop_job_;
    std::unique_ptr<PreviewMusic> music_;
};

}  // namespace vx::app

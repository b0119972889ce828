#pragma once
// The MODULATION panel of the FX EDITOR tab: the timeline strip, the preview
// and sound rows, the waveform with its trim window, the WAVE TYPES with
// their thumbnails and descriptions, and the EFFECTS and ANIMATION parameter
// columns. Its values are the editor's; it draws them (fx_editor_draw.cpp).

#include <string>
#include <utility>

#include <QPointer>
#include <QTimer>

#include "vx/json_io.hpp"

class QWidget;

namespace vx::app {

struct AppState;
class FxEditorTab;
class TabHost;

class ModulationPanel {
public:
    ModulationPanel(FxEditorTab& tab, TabHost& host);
    ~ModulationPanel();
    ModulationPanel(const ModulationPanel&) = delete;
    ModulationPanel& operator=(const ModulationPanel&) = delete;

    void build(QWidget* panel);

    // Timeline, trims and waveform.
    void _fx_editor_draw_timeline();
    void _fx_editor_scrub(int x);
    void _fx_editor_set_trim_start(double value);
    void _fx_editor_set_trim_end(double value);
    void _fx_editor_draw_waveform();
    void _schedule_waveform_redraw(int delay_ms = 90);
    // The trim window as fractions; the whole sound while nothing is trimmed.
    std::pair<double, double> _fx_editor_trim_bounds() const;
    json _fx_editor_trim_analysis(const json& analysis) const;

    // Wave types.
    void _fx_editor_draw_wave_type();
    void _fx_editor_tick_wave_info_marquee();

    QTimer* waveform_redraw_job() const { return _waveform_redraw_job; }
    QTimer* wave_info_marquee_job() const { return wave_info_marquee_job_; }

private:
    void build_parameter_column(QWidget* column, const std::string& side);
    void discard_trimmed_preview();
    const json& animation_library() const;
    const json& current_analysis() const;
    bool& waveform_dirty();

    FxEditorTab& tab_;
    TabHost& host_;
    AppState& state_;
    QPointer<QTimer> _waveform_redraw_job;
    QPointer<QTimer> wave_info_marquee_job_;
    bool in_trim_ = false;
};

}  // namespace vx::app

/*
 * Builds the panel with the timeline, the preview buttons, the sound and trim rows, the wave
 * choices and two columns of effect parameters, and keeps trim values and drawings in step.
 * Controls are registered under string names in the tab's shared controls, and the trim and scrub
 * methods work on those names through the tab's model. A trim change is stored, corrected against
 * the other end, drops the cut preview sound and queues a waveform redraw on one restarted timer.
 * The quick test calls back into this panel for the trimmed analysis and for timeline redraws.
 */
#include "modulation_panel.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "AppState.hpp"
#include "FxEditorTab.hpp"
#include "TabHost.hpp"
#include "button_assignments.hpp"
#include "composer_page.hpp"
#include "draw_canvas.hpp"
#include "fonts.hpp"
#include "fx_controls.hpp"
#include "fx_library_page.hpp"
#include "fx_quick_test.hpp"
#include "guarded.hpp"
#include "reference_libraries.hpp"
#include "sound_import.hpp"
#include "trim.hpp"
#include "vx_theme.hpp"

namespace vx::app {

using namespace fxui;

ModulationPanel::ModulationPanel(FxEditorTab& tab, TabHost& host) : tab_(tab), host_(host), state_(host.model()) {}

ModulationPanel::~ModulationPanel() {
    // The timers live on the window and the tab frame, which may outlast
    // the tab: none of them may fire into a panel that is gone.
    delete _waveform_redraw_job.data();
    delete wave_info_marquee_job_.data();
}

// Adds the rows from top to bottom, registering each canvas by name before its first draw. The
// button handlers look up the quick test, composer, library and sound when clicked, so those parts
// are not needed while the panel is being built.
void ModulationPanel::build(QWidget* panel_w) {
    FxControls& ui = tab_.controls();
    auto* layout = new QVBoxLayout(panel_w);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->setSpacing(4);

    auto* timeline = new DrawCanvas(panel_w, color("SURFACE"));
    // The scrub handler and the quick test's tick both look the canvas up by this name, so a
    // change here must be made there too.
    ui.remember("timeline_canvas", timeline);
    timeline->setFixedHeight(54);
    timeline->on_resize = [this] { _fx_editor_draw_timeline(); };
    // The second argument is ignored: each pointer report moves the cursor in the same way.
    timeline->on_pointer = [this](int x, bool) { _fx_editor_scrub(x); };
    layout->addWidget(timeline);
    _fx_editor_draw_timeline();

    auto* play_row_w = new QWidget(panel_w);
    auto* play_row = row_of(play_row_w);
    play_row->addWidget(ui.check(play_row_w, "play_wav_var", "Play Sound on Preview"));
    play_row->addWidget(button(play_row_w, "PREVIEW", Role::preview, [this] { tab_.quick_test()._fx_editor_preview_button(); }, 10));
    play_row->addWidget(button(play_row_w, "STOP", Role::stop, [this] { tab_.quick_test()._fx_editor_stop_preview(); }, 10));
    play_row->addWidget(button(play_row_w, "ALL OFF", Role::stop, [this] { tab_.composer()._fx_editor_all_off(); }));
    play_row->addWidget(button(play_row_w, "GLOBAL OFF", Role::stop, [this] { tab_.composer()._fx_editor_all_off_global(); }));
    play_row->addStretch(1);
    layout->addWidget(play_row_w);

    auto* mode_row_w = new QWidget(panel_w);
    auto* mode_row = row_of(mode_row_w);
    mode_row->addWidget(caption(mode_row_w, "Color Mode"));
    // The quick test passes the chosen text to fx::preview_mode_key, so a renamed entry must still
    // be one that function recognises.
    mode_row->addWidget(ui.combo(mode_row_w, "preview_color_mode",
                              {"Audio", "Assigned Cycle", "Assigned Pulse", "Assigned Random", "Primary Only"}, 24),
                        1);
    layout->addWidget(mode_row_w);

    auto* sound_row_w = new QWidget(panel_w);
    auto* sound_row = row_of(sound_row_w);
    // The sound part may be absent, so it is fetched and checked at each click; without it the
    // click does nothing.
    sound_row->addWidget(button(sound_row_w, "LOAD SOUND", Role::confirm, [this] {
        if (SoundImport* s = tab_.sound()) s->audio_load_wav();
    }));
    sound_row->addWidget(button(sound_row_w, "BUILD SEQ", Role::neutral, [this] {
        if (SoundImport* s = tab_.sound()) s->audio_build_sequence();
    }));
    sound_row->addWidget(button(sound_row_w, "SAVE TO LIB", Role::confirm, [this] { tab_.library().fx_save_to_library(); }));
    sound_row->addWidget(ui.status_label(sound_row_w, "wave_status", "TEXT_DIM"), 1);
    layout->addWidget(sound_row_w);

    auto* wave = new DrawCanvas(panel_w, color("SURFACE"));
    ui.remember("wave_canvas", wave);
    // The waveform gives way first when the window is short.
    wave->set_height_range(56, 102);
    // Unlike the timeline, the waveform is redrawn through the timer, so a burst of resize events
    // ends in a single redraw.
    wave->on_resize = [this] { _schedule_waveform_redraw(); };
    layout->addWidget(wave);
    _fx_editor_draw_waveform();

    auto* trims_w = new QWidget(panel_w);
    auto* trims = row_of(trims_w);
    trims->addWidget(caption(trims_w, "Trim Start"));
    // Percent of the sound, in whole steps. The handler may write a corrected value back to the
    // same name, which is why both trim setters guard against re-entry.
    auto* ts = ui.slider(trims_w, "trim_start_var", 0, 100, 1, [this](double v) { _fx_editor_set_trim_start(v); });
    ts->setFixedWidth(140);
    trims->addWidget(ts);
    trims->addWidget(caption(trims_w, "Trim End"));
    auto* te = ui.slider(trims_w, "trim_end_var", 0, 100, 1, [this](double v) { _fx_editor_set_trim_end(v); });
    te->setFixedWidth(140);
    trims->addWidget(te);
    trims->addStretch(1);
    layout->addWidget(trims_w);

    auto* waves = panel(panel_w, " WAVE TYPES ", "TEXT_DIM", 8);
    auto* waves_row = new QHBoxLayout(waves);
    waves_row->setContentsMargins(8, 2, 8, 6);
    std::vector<std::string> wave_names;
    for (const auto& w : fx::wave_types()) wave_names.push_back(w.name);
    // Builds the same column twice. The fx side uses the bare names and the anim side prefixes
    // them, so wave_type_var becomes anim_wave_type_var.
    for (const std::string side : {"fx", "anim"}) {
        const std::string p = side == "anim" ? "anim_" : "";
        auto* col = new QWidget(waves);
        auto* col_layout = new QVBoxLayout(col);
        col_layout->setContentsMargins(0, 0, 0, 0);
        auto* head = new QWidget(col);
        auto* head_row = row_of(head);
        head_row->addWidget(caption(head, side == "anim" ? "ANIMATION WAVE" : "FX WAVE"));
        // side is captured by value because the loop variable is gone by the time the user picks a
        // wave.
        head_row->addWidget(ui.combo(head, p + "wave_type_var", wave_names, 12,
                                  [this, side](const std::string& v) { tab_.core().set_wave_type(side, v); }));
        head_row->addStretch(1);
        col_layout->addWidget(head);
        auto* info = new QLabel(col);
        ui.remember(p + "wave_type_info", info);
        info->setFont(make_font(UI_FAMILY, 8));
        info->setStyleSheet(QString("color: %1;").arg(q(color("TEXT_DIM"))));
        col_layout->addWidget(info);
        auto* thumb = new DrawCanvas(col, color("SURFACE"));
        ui.remember(p + "wave_type_canvas", thumb);
        thumb->setMinimumWidth(260);
        thumb->set_height_range(40, 55);
        // The draw call takes no side, so a resize of either thumbnail runs the same redraw.
        thumb->on_resize = [this] { _fx_editor_draw_wave_type(); };
        col_layout->addWidget(thumb);
        waves_row->addWidget(col, 1);
    }
    layout->addWidget(waves);
    _fx_editor_draw_wave_type();

    auto* params = new QWidget(panel_w);
    auto* params_row = row_of(params);
    for (const std::string side : {"fx", "anim"}) {
        auto* col = new QWidget(params);
        build_parameter_column(col, side);
        params_row->addWidget(col, 1);
    }
    layout->addWidget(params);
    layout->addStretch(1);

    // The tab opens with the defaults of its waves on both sides.
    tab_.core()._fx_editor_apply_wave_defaults("fx", true);
    // Both calls stand after the loop over build_parameter_column, so the parameter controls of
    // both sides are registered before defaults are applied to them.
    tab_.core()._fx_editor_apply_wave_defaults("anim", true);
}

// Fills one side's column. Both sides share the dials, sliders, lock and curve and differ in the
// name prefix: width_var on the fx side is anim_width_var on the other. Only the fx side gets the
// preset choice.
void ModulationPanel::build_parameter_column(QWidget* column, const std::string& side) {
    FxControls& ui = tab_.controls();
    const bool anim = side == "anim";
    const std::string p = anim ? "anim_" : "";
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(caption(column, anim ? "ANIMATION" : "EFFECTS"));
    auto* preset_row_w = new QWidget(column);
    // The row is added on both sides with a fixed height, though the anim side leaves it empty, so
    // that the dials of the two columns start at the same level.
    preset_row_w->setFixedHeight(28);
    if (!anim) {
        auto* preset_row = row_of(preset_row_w);
        preset_row->addWidget(caption(preset_row_w, "Preset"));
        std::vector<std::string> names;
        // Preset entries that are not objects or have no string name are left out of the list, and
        // a library that is not an array gives an empty one.
        if (state_.effects.fx_presets.is_array())
            for (const auto& preset : state_.effects.fx_presets)
                if (preset.is_object() && preset.value("name", json()).is_string())
                    names.push_back(preset["name"].get<std::string>());
        preset_row->addWidget(ui.combo(preset_row_w, "preset_var", names, 14), 1);
        preset_row->addWidget(button(preset_row_w, "APPLY", Role::confirm, [this] { tab_.assignments()._fx_editor_apply_preset(); }));
    }
    layout->addWidget(preset_row_w);

    // The two dials beside the three sliders, each slider under its caption:
    // the column is as tall as the dials.
    auto* tune_w = new QWidget(column);
    auto* tune = row_of(tune_w);
    auto* dials_w = new QWidget(tune_w);
    auto* dials = row_of(dials_w);
    // Both dials start at 0.1, so neither rate nor intensity can be turned down to zero here.
    dials->addWidget(ui.dial(dials_w, p + "rate_var", "Rate", 0.1, 3.0, 0.1, anim ? "P2" : "P1"));
    dials->addWidget(ui.dial(dials_w, p + "intensity_var", "Intensity", 0.1, 2.0, 0.1, "SYS"));
    tune->addWidget(dials_w, 0, Qt::AlignTop);
    auto* sliders_w = new QWidget(tune_w);
    auto* sliders = new QVBoxLayout(sliders_w);
    sliders->setContentsMargins(0, 0, 0, 0);
    sliders->setSpacing(0);
    // The first entry spells out the tuple type, which lets the others be plain braces. Each holds
    // caption, name, lowest value, highest value and step; width stays 0.05 away from both 0 and
    // 1.
    for (const auto& [name, key, from, to, step] :
         {std::tuple<const char*, const char*, double, double, double>{"Stagger", "stagger_var", 0.0, 1.0, 0.05},
          {"Width", "width_var", 0.05, 0.95, 0.05},
          {"Bias", "bias_var", 0.0, 0.8, 0.05}}) {
        sliders->addWidget(caption(sliders_w, name));
        sliders->addWidget(ui.valued_slider(sliders_w, p + key, from, to, step));
    }
    sliders->addStretch(1);
    tune->addWidget(sliders_w, 1);
    layout->addWidget(tune_w);
    auto* curve_w = new QWidget(column);
    auto* curve = row_of(curve_w);
    curve->addWidget(ui.check(curve_w, p + "width_bias_lock_var", "Lock Width/Bias"));
    curve->addWidget(caption(curve_w, "Curve"));
    curve->addWidget(ui.combo(curve_w, p + "curve_var", fx::curve_names(), 0), 1);
    layout->addWidget(curve_w);
}

const json& ModulationPanel::animation_library() const {
    // A host without reference libraries has no animations: the timeline
    // keeps its even split.
    static const json empty = json::object();
    // Returns a reference in both cases, so the fallback has to be static: a local object would be
    // gone when the caller reads it.
    if (ReferenceLibraries* libs = host_.libraries()) return libs->animation_library;
    return empty;
}

// Gives the loaded sound's analysis, or a static null value without a sound. The result refers to
// the sound's own data and is not a copy, so it must not be kept beyond the life of that sound.
const json& ModulationPanel::current_analysis() const {
    static const json none;
    const SoundImport* s = tab_.sound();
    return s ? s->audio_analysis : none;
}

// The flag lives in the shared effects state, and the reference lets a caller both read and change
// it there.
bool& ModulationPanel::waveform_dirty() { return state_.effects._audio_waveform_dirty; }

// A slider that has no value in the model is passed on as absent and not as 0, so that
// fx::_fx_editor_trim_bounds can tell a missing bound from a real one.
std::pair<double, double> ModulationPanel::_fx_editor_trim_bounds() const {
    auto pct = [this](const char* key) -> std::optional<double> {
        if (!tab_.model().has(key)) return std::nullopt;
        return tab_.model().number(key);
    };
    return fx::_fx_editor_trim_bounds(pct("trim_start_var"), pct("trim_end_var"));
}

// Cuts an analysis to the present slider window. The bounds are read at each call, so a result
// made before a trim change does not follow it.
json ModulationPanel::_fx_editor_trim_analysis(const json& analysis) const {
    return fx::_fx_editor_trim_analysis(analysis, _fx_editor_trim_bounds());
}

// Moves the timeline cursor to a pointer position. A running preview writes scrub_x on its own
// ticks, so a cursor moved by hand then stays only until the next tick.
void ModulationPanel::_fx_editor_scrub(int x) {
    DrawCanvas* c = tab_.canvas("timeline_canvas");
    if (!c) return;
    tab_.model().set("scrub_x", fx::scrub_position(x, c->width()));
    _fx_editor_draw_timeline();
}

// Stores the new start, then lets fx::corrected_trim_start replace it if it does not fit the
// present end. in_trim_ turns away a nested call, which a write to the model can cause when the
// slider reports the change through this same handler.
void ModulationPanel::_fx_editor_set_trim_start(double value) {
    if (in_trim_) return;
    in_trim_ = true;
    guarded("FX editor trim start", [&] {
        tab_.model().set("trim_start_var", value);
        std::optional<double> end;
        if (tab_.model().has("trim_end_var")) end = tab_.model().number("trim_end_var");
        if (auto corrected = fx::corrected_trim_start(value, end)) tab_.model().set("trim_start_var", *corrected);
        // The cut sound is dropped on every accepted change, corrected or not, because the window
        // it was made for has moved.
        discard_trimmed_preview();
        _schedule_waveform_redraw();
    });
    // Cleared outside the guarded block, so that an error inside it does not leave the trim
    // sliders locked.
    in_trim_ = false;
}

// The mirror of _fx_editor_set_trim_start: here the start is the fixed side and the end is
// corrected against it. Both share in_trim_, so a correction on one side cannot set off the other.
void ModulationPanel::_fx_editor_set_trim_end(double value) {
    if (in_trim_) return;
    in_trim_ = true;
    guarded("FX editor trim end", [&] {
        tab_.model().set("trim_end_var", value);
        std::optional<double> start;
        if (tab_.model().has("trim_start_var")) start = tab_.model().number("trim_start_var");
        if (auto corrected = fx::corrected_trim_end(value, start)) tab_.model().set("trim_end_var", *corrected);
        discard_trimmed_preview();
        _schedule_waveform_redraw();
    });
    in_trim_ = false;
}

void ModulationPanel::discard_trimmed_preview() {
    // The cut for the old window no longer matches the sound that plays.
    if (SoundImport* s = tab_.sound()) s->_cleanup_trimmed_preview_audio();
}

// Queues a waveform redraw after delay_ms. Without a host window there is nothing to own a timer,
// so the waveform is drawn at once.
void ModulationPanel::_schedule_waveform_redraw(int delay_ms) {
    QObject* owner = host_.window();
    if (!owner) {
        _fx_editor_draw_waveform();
        return;
    }
    // One single-shot timer, restarted: the pending redraw gives way to the
    // new one without a timer being deleted, since a resize can arrive while
    // the window walks its children to show them.
    if (!_waveform_redraw_job) {
        auto* timer = new QTimer(owner);
        timer->setSingleShot(true);
        timer->setObjectName("_waveform_redraw_job");
        // With the timer as context, the connection ends with it, and the destructor deletes the
        // timer before the captured this becomes invalid.
        QObject::connect(timer, &QTimer::timeout, timer,
                         [this] { guarded("FX editor waveform redraw", [&] { _fx_editor_draw_waveform(); }); });
        _waveform_redraw_job = timer;
    }
    // Starting a running timer begins its wait anew: ten slider steps that each arrive within the
    // delay give one redraw, delay_ms after the last. A negative delay counts as 0.
    _waveform_redraw_job->start(std::max(0, delay_ms));
}

}  // namespace vx::app

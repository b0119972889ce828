// The drawings of the modulation panel: the timeline strip, the waveform
// with its trim window, and the wave thumbnails with their descriptions.
#include "modulation_panel.hpp"

#include <QLabel>
#include <QTimer>

#include "AppState.hpp"
#include "FxEditorTab.hpp"
#include "composer_page.hpp"
#include "fx_quick_test.hpp"
#include "draw_canvas.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "Ticker.hpp"
#include "trim.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

// Turns the model's values, the composer's selected animation and the current sound analysis into
// items on the timeline, waveform and wave thumbnail canvases. A draw method fetches its canvas
// through the tab, skips it when absent, clears it and builds the picture again from nothing, so
// no item is moved in place. Points and texts come largely from the fx helpers, while sizes,
// colours and the order of adding are settled here. Drawing the thumbnails also stores the full
// wave descriptions in the model, where the marquee tick reads them before it arms its own timer
// for the next step.
CanvasItem rect(double x0, double y0, double x1, double y1, const std::string& fill) {
    CanvasItem i;
    i.kind = CanvasItem::Kind::rect;
    i.rect = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    i.fill = fill;
    return i;
}

// The anchor says which part of the text sits on the point: with `ne` at (w - 8, 18) the text ends
// 8 pixels before the right edge, whatever its length.
CanvasItem text(double x, double y, const std::string& t, const std::string& colour, const QFont& font,
                CanvasItem::Anchor anchor) {
    CanvasItem i;
    i.kind = CanvasItem::Kind::text;
    i.points = {QPointF(x, y)};
    i.text = QString::fromStdString(t);
    i.fill = colour;
    i.font = font;
    i.anchor = anchor;
    return i;
}

// The stroke colour travels in `fill`, as there is no separate field set for it. The points are
// moved in, so a caller must not use its vector afterwards.
CanvasItem line(std::vector<QPointF> pts, const std::string& colour, double width, bool smooth = false) {
    CanvasItem i;
    i.kind = CanvasItem::Kind::line;
    i.points = std::move(pts);
    i.fill = colour;
    i.width = width;
    i.smooth = smooth;
    return i;
}

}  // namespace

void ModulationPanel::_fx_editor_draw_timeline() {
    DrawCanvas* c = tab_.canvas("timeline_canvas");
    if (!c) return;
    c->clear();
    const int cw = c->canvas_width(), ch = c->canvas_height();
    // A canvas without a real size yet reports 1 or less, and a usual size takes its place. The
    // height falls back to 24, which counts as compact, so the bands then run from y 4 to y 20.
    const double w = cw <= 1 ? 600 : cw;
    const double h = ch <= 1 ? 24 : ch;
    const bool compact = h < 40;
    const auto bands = fx::timeline_bands(w, animation_library(), tab_.composer().selected_animation_name());
    const double top = compact ? 4 : 10;
    const double bottom = compact ? h - 4 : h - 10;
    // Neighbouring bands share an edge (x1, then x2), so the three leave no gap between them; the
    // captions below are centred between the same edges.
    c->add(rect(bands.x0, top, bands.x1, bottom, "#303030"));
    c->add(rect(bands.x1, top, bands.x2, bottom, "#3a3a3a"));
    c->add(rect(bands.x2, top, bands.x3, bottom, "#303030"));
    const QFont label_font = make_font(UI_FAMILY, compact ? 7 : 8, "bold");
    const double mid_y = (top + bottom) / 2;
    c->add(text((bands.x0 + bands.x1) / 2, mid_y, "Entrance", color("TEXT_DIM"), label_font, CanvasItem::Anchor::center));
    c->add(text((bands.x1 + bands.x2) / 2, mid_y, "Main", color("TEXT_DIM"), label_font, CanvasItem::Anchor::center));
    c->add(text((bands.x2 + bands.x3) / 2, mid_y, "Exit", color("TEXT_DIM"), label_font, CanvasItem::Anchor::center));
    if (tab_.model().flag("preview_active") && !compact) {
        const json& start = tab_.model().get("preview_start_ts");
        const double started = fx::number_of(start).value_or(system_seconds());
        // The clamp keeps the elapsed time at 0 when the start lies ahead of the clock. A start of
        // 100 and a clock of 102.5 give 2.5 seconds, set against a duration of 6 when the model
        // holds none.
        const double elapsed = std::max(0.0, tab_.quick_test().clock() - started);
        c->add(text(w - 8, 18, fx::preview_progress_text(elapsed, tab_.model().number("preview_duration", 6.0)),
                    color("SYS"), make_font(UI_FAMILY, 8, "bold"), CanvasItem::Anchor::ne));
    }
    // The scrub position is taken as a canvas x in pixels, not as a share of the width.
    const double x = tab_.model().number("scrub_x", 20);
    c->add(line({QPointF(x, top), QPointF(x, bottom)}, color("SYS"), 2));
    CanvasItem knob;
    knob.kind = CanvasItem::Kind::oval;
    // The compact knob is 6 pixels across, from y 3 to y 9; the tall one is 8 across and centred
    // on the band's top edge at y 10.
    knob.rect = compact ? QRectF(QPointF(x - 3, top - 1), QPointF(x + 3, top + 5)) : QRectF(QPointF(x - 4, 6), QPointF(x + 4, 14));
    knob.fill = color("SYS");
    c->add(knob);
}

void ModulationPanel::_fx_editor_draw_waveform() {
    DrawCanvas* c = tab_.canvas("wave_canvas");
    if (!c) return;
    c->clear();
    const int cw = c->canvas_width(), ch = c->canvas_height();
    const int w = cw <= 1 ? 600 : cw;
    const int h = ch <= 1 ? 200 : ch;
    // The hint goes in before the analysis is looked at, so the early returns below still leave
    // text on the canvas. They also leave the dirty flag as it was.
    c->add(text(10, 10, "Load a sound file to visualize waveform", color("TEXT_DIM"), make_font(UI_FAMILY, 8),
                CanvasItem::Anchor::nw));
    const json& analysis = current_analysis();
    if (!analysis.is_object() || analysis.empty()) return;
    const json* norm = nullptr;
    // An absent or empty `_norm` leaves the pointer null. The choice is then made key by key: with
    // `rms` in `_norm` but no `bass`, the bass curve comes from the plain analysis.
    if (auto it = analysis.find("_norm"); it != analysis.end() && it->is_object() && !it->empty()) norm = &*it;
    auto series = [&](const char* key) -> json {
        if (norm && norm->contains(key)) return (*norm)[key];
        return analysis.contains(key) ? analysis[key] : json::array();
    };
    const json rms = series("rms");
    // The rms series decides for the whole picture: without it no trim window is drawn and no band
    // either, even if the bands have data.
    if (!rms.is_array() || rms.empty()) return;
    const auto bounds = _fx_editor_trim_bounds();
    const int left_x = fx::waveform_trim_x(bounds.first, w);
    const int right_x = fx::waveform_trim_x(bounds.second, w);
    // The drawing keeps a 10 pixel margin at both sides, so a trim edge at or outside the margin
    // needs no shade. A left edge at x 40 shades 10 to 40; at width 600 the right shade appears
    // once its edge is below 590.
    if (left_x > 10) {
        CanvasItem shade = rect(10, 0, left_x, h, "#000000");
        shade.fill_alpha = 0.5;
        shade.tag = "trim_shade";
        c->add(shade);
    }
    if (right_x < w - 10) {
        CanvasItem shade = rect(right_x, 0, w - 10, h, "#000000");
        shade.fill_alpha = 0.5;
        shade.tag = "trim_shade";
        c->add(shade);
    }
    c->add(text(w - 10, 10, fx::waveform_trim_label(bounds), color("SYS"), make_font(UI_FAMILY, 8, "bold"),
                CanvasItem::Anchor::ne));
    for (const auto& [key, colour] : {std::pair<const char*, const char*>{"rms", "#888888"},
                                      {"bass", "#00E5FF"},
                                      {"mid", "#FFB300"},
                                      {"treble", "#FF0055"}}) {
        const auto pts = fx::waveform_points(std::string(key) == "rms" ? rms : series(key), w, h);
        // A curve needs two points. A missing band arrives as an empty array and is passed over
        // without stopping the others.
        if (pts.size() < 2) continue;
        std::vector<QPointF> qp;
        qp.reserve(pts.size());
        for (const auto& [x, y] : pts) qp.emplace_back(x, y);
        CanvasItem curve = line(std::move(qp), colour, 1);
        curve.tag = key;
        c->add(curve);
    }
    c->add(line({QPointF(left_x, 8), QPointF(left_x, h - 8)}, color("SYS"), 2));
    c->add(line({QPointF(right_x, 8), QPointF(right_x, h - 8)}, color("SYS"), 2));
    // Drawn at a guessed size while hidden: it is drawn again once shown.
    if (c->isVisible()) waveform_dirty() = false;
}

void ModulationPanel::_fx_editor_draw_wave_type() {
    for (const std::string side : {"fx", "anim"}) {
        // Both sides run through the same code and differ in the key prefix alone: `width_var` for
        // one, `anim_width_var` for the other.
        const std::string p = side == "anim" ? "anim_" : "";
        const std::string wave = tab_.model().text(p + "wave_type_var", "Sine");
        // This comes before the canvas check, so a side with a label but no canvas still gets its
        // text. A wave name that is not found leaves the earlier description standing.
        if (const fx::WaveType* entry = fx::find_wave_type(wave); entry && tab_.control(p + "wave_type_info"))
            tab_.model().set(p + "wave_type_info_full", fx::wave_description(*entry));
        DrawCanvas* c = tab_.canvas(p + "wave_type_canvas");
        if (!c) continue;
        c->clear();
        const int cw = c->canvas_width(), ch = c->canvas_height();
        const int w = cw <= 1 ? 260 : cw;
        const int h = ch <= 1 ? 110 : ch;
        c->add(line({QPointF(8, h / 2), QPointF(w - 8, h / 2)}, "#333333", 1));
        const double width = tab_.model().number(p + "width_var", 0.5);
        const double bias = tab_.model().number(p + "bias_var", 0.0);
        const auto pts = fx::wave_thumbnail_points(wave, width, bias, w, h);
        if (pts.size() >= 2) {
            std::vector<QPointF> qp;
            for (const auto& [x, y] : pts) qp.emplace_back(x, y);
            // Smoothing would round off the upright edges of a square wave, so that shape is drawn
            // with straight segments.
            CanvasItem curve = line(std::move(qp), "#00E5FF", 2, wave != "Square");
            curve.tag = "wave";
            c->add(curve);
        }
    }
    // Ticking at once shows a changed description now instead of at the next timer step.
    _fx_editor_tick_wave_info_marquee();
}

// One run shows the current stretch of both descriptions and stores the offsets where the next run
// goes on. The timer at the end calls this method again, which keeps the text moving.
void ModulationPanel::_fx_editor_tick_wave_info_marquee() {
    for (const std::string p : {"", "anim_"}) {
        auto* label = dynamic_cast<QLabel*>(tab_.control(p + "wave_type_info"));
        if (!label) continue;
        const std::string full = tab_.model().text(p + "wave_type_info_full", "");
        const int offset = static_cast<int>(tab_.model().number(p + "wave_type_info_offset", 0));
        // A hidden label counts as 0 pixels wide, so its layout width does not enter the step.
        const int px = label->isVisible() ? label->width() : 0;
        const auto step = fx::marquee_step(full, px, offset);
        label->setText(QString::fromStdString(step.shown));
        if (!full.empty()) tab_.model().set(p + "wave_type_info_offset", step.offset);
    }
    // Without a window the timer is not started again, and the chain rests until another call,
    // such as a redraw of the thumbnails.
    if (!tab_.fx_editor_window) return;
    // One single-shot timer, restarted: a tick reached again from a resize
    // while the window shows its children must not delete one of them.
    if (!wave_info_marquee_job_) {
        // The window owns the timer, so it goes when the window goes. The timer is also the
        // context of the connection, which ends the callback with it.
        auto* timer = new QTimer(tab_.fx_editor_window);
        timer->setSingleShot(true);
        timer->setObjectName("wave_info_marquee_job");
        QObject::connect(timer, &QTimer::timeout, timer, [this] {
            guarded("FX editor wave description", [&] { _fx_editor_tick_wave_info_marquee(); });
        });
        wave_info_marquee_job_ = timer;
    }
    // Starting a running timer sets it back to the full 220 ms, so several calls in a row leave
    // one pending tick, not several.
    wave_info_marquee_job_->start(220);
}

}  // namespace vx::app

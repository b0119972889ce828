// The FX QUICK TEST panel (fx_quick_test.hpp).
#include "fx_quick_test.hpp"

#include <QVBoxLayout>

#include "AppState.hpp"
#include "FxEditorTab.hpp"
#include "TabHost.hpp"
#include "modulation_panel.hpp"
#include "sound_preview.hpp"
#include "draw_canvas.hpp"
#include "fonts.hpp"
#include "fx_controls.hpp"
#include "fx_preview.hpp"
#include "guarded.hpp"
#include "led_order.hpp"
#include "led_state.hpp"
#include "sound_import.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

// The canvas: its height, the height its deck drawing takes, and the least
// it shrinks to.
constexpr int PREVIEW_HEIGHT = 190;
constexpr int PREVIEW_DRAWING_HEIGHT = 170;
// Half the drawing's height: the room the QUIT above ASSIGNMENTS takes comes
// from here in the 720-pixel minimum.
constexpr int PREVIEW_LEAST_HEIGHT = 86;

// Gives one drawn LED a colour: the lens at a quarter opacity, the glow around it at half. The
// glow is added hidden and this call unhides it; nothing here hides it again, so a lit LED keeps
// its glow until _fx_editor_draw_preview rebuilds the items. Both numbers must be item ids
// returned by add on the same canvas since its last clear.
void light(DrawCanvas* c, int glow, int lens, const std::string& colour) {
    CanvasItem& l = c->item(lens);
    l.fill = colour;
    l.outline = colour;
    l.fill_alpha = 0.25;
    CanvasItem& g = c->item(glow);
    g.fill = colour;
    g.hidden = false;
    g.fill_alpha = 0.5;
    c->update();
}

}  // namespace

// state_ refers to the host's own model, so LED colours, assignments and the audio engine are read
// live on each use.
FxQuickTest::FxQuickTest(FxEditorTab& tab, TabHost& host)
    : tab_(tab), host_(host), state_(host.model()), sound_(std::make_unique<SoundPreview>(tab, host)) {}

// preview_timer_ is a QPointer: if the frame has already destroyed the timer it reads null, and
// deleting null does nothing.
FxQuickTest::~FxQuickTest() {
    // The timer lives on the tab frame, which may outlast the tab.
    delete preview_timer_.data();
}

void FxQuickTest::build(QWidget* quick) {
    auto* quick_layout = new QVBoxLayout(quick);
    quick_layout->setContentsMargins(6, 2, 6, 6);
    auto* preview = new DrawCanvas(quick, color("SURFACE"));
    // The other methods find the canvas by this name and return early while it is absent.
    tab_.controls().remember("preview_canvas", preview);
    // Where the window is short the canvas gives way and shows the deck
    // drawing scaled down, whole.
    preview->set_height_range(PREVIEW_LEAST_HEIGHT, PREVIEW_HEIGHT);
    preview->set_drawing_height(PREVIEW_DRAWING_HEIGHT);
    quick_layout->addWidget(preview);
    // The layout depends on the canvas width, so a resize rebuilds the whole drawing. build draws
    // nothing itself.
    preview->on_resize = [this] { _fx_editor_draw_preview(); };
}

// Lights the LED at position i of the last drawing. A position past the end is ignored, since a
// redraw can leave fewer LEDs than the caller counted.
void FxQuickTest::light_led(std::size_t i, const std::string& colour) {
    DrawCanvas* c = tab_.canvas("preview_canvas");
    if (!c || i >= preview_leds_.size()) return;
    light(c, preview_leds_[i].glow, preview_leds_[i].lens, colour);
}

// Rebuilds the canvas from the deck's LED state: lays out the keys in groups, adds a glow and a
// lens for each, then the trackball, and at last paints the stored primary colours. preview_leds_
// is emptied together with the canvas because its item ids mean nothing after clear.
void FxQuickTest::_fx_editor_draw_preview() {
    DrawCanvas* c = tab_.canvas("preview_canvas");
    if (!c) return;
    c->clear();
    preview_leds_.clear();
    const json& led_state = state_.deck.led_state;
    const auto keys = led::_ordered_led_keys(led_state, led::ClientLeds::of(state_.service.cab.get()));
    led::ButtonCountSource counts;
    counts.controller_config = &state_.deck.controller_config;
    const auto buttons = [&](int p) { return led::_configured_buttons_per_player(counts, p); };
    // The groups keep their spacing; a canvas too narrow for them shows the
    // drawing scaled down to its width as it does to its height.
    c->set_drawing_width(0);
    // A canvas that has no size yet reports a width of 1 or less; 600 stands in so that a layout
    // can still be made.
    int w = c->canvas_width() <= 1 ? 600 : c->canvas_width();
    fx::PreviewLayout layout = fx::preview_layout(keys, w, buttons);
    // The layout is made twice when the groups are wider than the canvas: the first pass finds the
    // extent, which becomes the drawing width, and the second is laid out for the width the canvas
    // then reports.
    if (layout.extent() > w && c->canvas_width() > 1) {
        c->set_drawing_width(layout.extent());
        w = c->canvas_width();
        layout = fx::preview_layout(keys, w, buttons);
    }
    const QFont font = make_font(UI_FAMILY, 8, "bold");
    auto add_led = [&](const fx::PreviewLed& led) {
        CanvasItem glow;
        glow.kind = CanvasItem::Kind::oval;
        glow.rect = QRectF(led.cx - led.glow_radius, led.cy - led.glow_radius, 2 * led.glow_radius, 2 * led.glow_radius);
        glow.hidden = true;
        glow.tag = led.key + ":glow";
        CanvasItem lens;
        lens.kind = CanvasItem::Kind::oval;
        lens.rect = QRectF(led.cx - led.radius, led.cy - led.radius, 2 * led.radius, 2 * led.radius);
        lens.fill = color("SURFACE_LIGHT");
        lens.outline = "#222222";
        lens.tag = led.key;
        // Braced initialisation runs left to right, so the glow is added before its lens. The
        // entry's position here follows the order of layout.leds, and the preview tick passes that
        // position on as the LED's index.
        preview_leds_.push_back({led.key, c->add(glow), c->add(lens)});
    };
    // One counter runs through all groups, because layout.leds is a flat list. With groups of 3
    // and 2 keys, the second group takes entries 3 and 4. An empty group is skipped without moving
    // the counter.
    std::size_t next = 0;
    for (const auto& g : layout.groups) {
        if (g.keys.empty()) continue;
        CanvasItem cap;
        cap.kind = CanvasItem::Kind::text;
        cap.points = {QPointF(g.left, 18)};
        cap.text = QString::fromStdString(g.caption);
        cap.fill = color("TEXT_DIM");
        cap.font = font;
        c->add(cap);
        for (std::size_t k = 0; k < g.keys.size(); ++k) add_led(layout.leds[next++]);
        CanvasItem box;
        box.kind = CanvasItem::Kind::rect;
        // The box grows by 40 pixels a row: one row ends at 88 and three rows at 168, just inside
        // the drawing height of 170.
        box.rect = QRectF(QPointF(g.box_left(), 14), QPointF(g.box_right(), 40 + g.rows() * 40 + 8));
        box.outline = color("SURFACE_LIGHT");
        box.tag = g.caption;
        c->add(box);
    }
    if (layout.trackball) {
        // With a trackball in the layout its LED is the last entry, which the group loop has not
        // consumed.
        const auto& tb = layout.leds.back();
        add_led(tb);
        CanvasItem label;
        label.kind = CanvasItem::Kind::text;
        label.points = {QPointF(tb.cx, tb.cy)};
        label.text = "TB";
        label.fill = color("TEXT_DIM");
        label.font = font;
        label.anchor = CanvasItem::Anchor::center;
        c->add(label);
        CanvasItem box;
        box.kind = CanvasItem::Kind::rect;
        box.rect = QRectF(QPointF(tb.cx - 40, tb.cy - 40), QPointF(tb.cx + 40, tb.cy + 40));
        box.outline = color("SURFACE_LIGHT");
        c->add(box);
    }
    // An LED without a record keeps its neutral lens and hidden glow. One whose record has no
    // usable primary is lit black, so the two cases look different.
    for (const auto& led : preview_leds_) {
        if (!led_state.is_object() || !led_state.contains(led.key)) continue;
        const json& rec = led_state[led.key];
        const auto rgb = rec.is_object() && rec.contains("primary") ? led::_coerce_rgb_slot(rec["primary"]) : std::nullopt;
        light(c, led.glow, led.lens, led::_rgb_to_hex(rgb.value_or(led::BLACK)));
    }
}

// Without the mode control the preview counts as audio; otherwise the text shown in the combo is
// translated into a mode key.
std::string FxQuickTest::preview_mode() const {
    if (!tab_.control("preview_color_mode")) return "audio";
    const std::string text = tab_.model().text("preview_color_mode", "");
    return fx::preview_mode_key(&text);
}

// Prepares a run and then toggles it, so the same button also stops a running preview. A fresh
// start drops the sequence of the last run, and audio mode builds its new one here because the
// toggle runs the first tick at once and that tick reads preview_duration.
void FxQuickTest::_fx_editor_preview_button() {
    const bool running = tab_.model().flag("preview_active");
    const std::string mode = preview_mode();
    if (!running) preview_audio_sequence_ = json();
    if (mode != "audio") {
        preview_audio_sequence_ = json();
        // Modes other than audio loop over at least 6 seconds: a stored 2.5 becomes 6, while a
        // stored 10 stays.
        tab_.model().set("preview_duration", std::max(6.0, tab_.model().number("preview_duration", 6.0)));
    }
    tab_.model().set("anim_preview_active", false);
    tab_.model().set("audio_preview_active", false);
    if (mode == "audio" && !running) {
        sequence_failed_ = false;
        build_preview_sequence();
    }
    _fx_editor_preview_toggle();
}

// Turns the loaded sound into preview_audio_sequence_ and sets the run's length from it. An
// analysis already made is used first; the wav is analysed only when there is none. Returns false
// without an engine, without a sound, or after a failure in this run.
bool FxQuickTest::build_preview_sequence() {
    const AudioFXEngine* engine = state_.effects.audio_engine.get();
    const SoundImport* s = tab_.sound();
    if (!engine || !s || sequence_failed_) return false;
    json analysis = s->audio_analysis;
    const std::string wav = s->audio_wav_path;
    if ((!analysis.is_object() || analysis.empty()) && wav.empty()) return false;
    const bool ok = guarded("FX preview sequence", [&] {
        if (!analysis.is_object() || analysis.empty()) analysis = engine->analyze_wav(wav);
        // The analysis is cut to the trim sliders' window first, so the lights cover the same part
        // that the user selected.
        const json seq = engine->build_sequence(tab_.modulation()._fx_editor_trim_analysis(analysis), 0.0, 0.0, false);
        if (!seq.is_object() || seq.empty()) return;
        preview_audio_sequence_ = seq;
        const double ft = fx::sequence_frame_time(seq);
        std::size_t main_frames = 0;
        if (seq.contains("main") && seq["main"].contains("frames") && seq["main"]["frames"].is_array())
            main_frames = seq["main"]["frames"].size();
        // Length is frame count times frame time: 100 frames of 0.05 s give 5 s. With no main
        // frames it falls back to one frame time.
        tab_.model().set("preview_duration", std::max(ft, static_cast<double>(main_frames) * ft));
    });
    // A build that failed is not tried again on every tick of this run.
    if (!ok) sequence_failed_ = true;
    // An empty sequence leaves the lambda early without an error, so success also needs a stored
    // sequence.
    return ok && !preview_audio_sequence_.is_null();
}

// The flag decides the direction. Stopping passes false so that the composer's status text is left
// as it was.
void FxQuickTest::_fx_editor_preview_toggle() {
    if (tab_.model().flag("preview_active")) {
        tab_.model().set("preview_active", false);
        _fx_editor_stop_preview(false);
        return;
    }
    // The flag and the start time must be set before the first tick, which returns at once without
    // the flag and measures elapsed time from that stamp.
    tab_.model().set("preview_active", true);
    tab_.model().set("preview_start_ts", clock_());
    sound_->_fx_editor_start_preview_audio();
    _fx_editor_preview_tick();
}

// Puts all preview state back to idle, stops both timers and the sound, and redraws. The flag is
// cleared first, so a tick that still comes through returns without painting. Clearing
// sequence_failed_ lets the next run try its build again.
void FxQuickTest::_fx_editor_stop_preview(bool update_status) {
    tab_.model().set("preview_active", false);
    tab_.model().set("anim_preview_active", false);
    tab_.model().set("audio_preview_active", false);
    tab_.model().set("audio_preview_frames", json::array());
    tab_.model().set("anim_preview_queue", json::array());
    tab_.model().set("audio_preview_index", 0);
    tab_.model().set("anim_preview_queue_index", 0);
    preview_audio_sequence_ = json();
    sequence_failed_ = false;
    tab_.model().set("anim_preview_mode", nullptr);
    if (preview_timer_) preview_timer_->stop();
    if (QTimer* baked = sound_->audio_preview_timer()) baked->stop();
    sound_->_fx_editor_stop_preview_audio();
    // A deck animation preview started elsewhere ends too, and the deck gets
    // its own colours back.
    const json& fx_active = state_.effects.fx_active;
    // Null, false, an empty string and an empty object all mean that no effect is active.
    const bool deck_effect = !fx_active.is_null() && fx_active != json(false) && fx_active != json("") &&
                             !(fx_active.is_object() && fx_active.empty());
    if (state_.modes.animating || deck_effect) guarded("FX editor stop animation", [&] { host_.effects().stop_animation(); });
    tab_.modulation()._fx_editor_draw_timeline();
    _fx_editor_draw_preview();
    if (update_status) tab_.model().set("composer_status_var", "Preview stopped.");
}

// One step of the preview: works out the progress, moves the timeline cursor, paints the LEDs and
// arms the next step. A missing start time counts as now, and a clock that went backwards gives 0
// elapsed.
void FxQuickTest::_fx_editor_preview_tick() {
    if (!tab_.model().flag("preview_active")) return;
    const double now = clock_();
    const double start = fx::number_of(tab_.model().get("preview_start_ts")).value_or(now);
    const double elapsed = std::max(0.0, now - start);
    double duration = tab_.model().number("preview_duration", 6.0);
    // Written as a negation so that NaN is replaced too, not just zero and negative lengths.
    if (!(duration > 0)) duration = 6.0;
    const std::string mode = preview_mode();
    // Audio runs once and the other modes loop. At 7.5 s of a 6 s run, audio is held at 1.0 and
    // ends below, while a looping mode is at 1.5 / 6 = 0.25.
    const double progress = mode == "audio" ? std::min(1.0, elapsed / duration) : std::fmod(elapsed, duration) / duration;
    if (DrawCanvas* t = tab_.canvas("timeline_canvas"); t && t->canvas_width() > 1) {
        // The cursor keeps a 10-pixel margin on both sides: on a canvas 220 wide, a progress of
        // 0.25 lands on 10 + 50 = 60.
        tab_.model().set("scrub_x", 10 + static_cast<int>((t->canvas_width() - 20) * progress));
        tab_.modulation()._fx_editor_draw_timeline();
    }
    // The natural end of an audio run: no new tick is armed and the last colours stay. Clearing
    // the flag makes the next PREVIEW a start and not a stop.
    if (mode == "audio" && progress >= 1.0) {
        tab_.model().set("preview_active", false);
        sound_->_fx_editor_stop_preview_audio();
        return;
    }
    DrawCanvas* c = tab_.canvas("preview_canvas");
    if (!c) return;
    const json& led_state = state_.deck.led_state;
    const fx::ModulationSet m = tab_.core()._fx_editor_get_fx_modulation();
    // Returns a key's colour slots as hex strings, with at least one entry: a key without a record
    // or without slots gets the neutral surface colour.
    auto slots_of = [&](const std::string& key, bool keep_black) {
        std::vector<std::string> out;
        if (!led_state.is_object() || !led_state.contains(key)) return std::vector<std::string>{color("SURFACE_LIGHT")};
        for (const auto& rgb : led::_get_button_color_slots(led_state, key, keep_black)) out.push_back(led::_rgb_to_hex(rgb));
        if (out.empty()) out.push_back(color("SURFACE_LIGHT"));
        return out;
    };
    if (mode == "assigned_cycle") {
        // Speed follows the rate but does not drop below 2: a rate of 1.0 gives 4.0, and 0.1 would
        // give 0.4 and is raised to 2.0.
        const double speed = std::max(2.0, 4.0 * m.rate);
        for (std::size_t i = 0; i < preview_leds_.size(); ++i) {
            const auto& led = preview_leds_[i];
            const std::string colour = led_state.is_object() && led_state.contains(led.key)
                                           ? led::_slot_cycle_color_hex(led_state, led.key, elapsed, speed,
                                                                        static_cast<double>(i), false)
                                           : color("SURFACE_LIGHT");
            light(c, led.glow, led.lens, colour);
        }
        arm_preview_tick();
        return;
    }
    // Builds a sequence during the run when an analysis is there but no sequence, as after the
    // button dropped it for a mode other than audio. Asking for a ready analysis keeps the slow
    // reading of a wav out of the tick.
    if (const SoundImport* s = tab_.sound();
        preview_audio_sequence_.is_null() && s && s->audio_analysis.is_object() && !s->audio_analysis.empty())
        build_preview_sequence();
    fx::PreviewTick tick;
    tick.mode = mode;
    tick.elapsed = elapsed;
    tick.epoch = system_seconds();
    tick.effects = m;
    bool paint = true;
    if (!preview_audio_sequence_.is_null()) {
        const auto frames = fx::sequence_frames(preview_audio_sequence_);
        const double ft = fx::sequence_frame_time(preview_audio_sequence_);
        // A sequence without frames leaves the LEDs as they are, and the tick chain goes on.
        if (frames.empty()) paint = false;
        else {
            tab_.model().set("preview_duration", static_cast<double>(frames.size()) * ft);
            // With frames of 0.05 s, 0.12 s elapsed picks frame 2. The index is held at the last
            // frame once time runs past the end.
            tick.frame = frames[std::min(frames.size() - 1, static_cast<std::size_t>(elapsed / ft))];
        }
    }
    if (paint) {
        const json& bands = state_.effects.fx_assignments;
        for (std::size_t i = 0; i < preview_leds_.size(); ++i) {
            const auto& led = preview_leds_[i];
            std::string band;
            if (bands.is_object() && bands.contains(led.key) && bands[led.key].is_string())
                band = bands[led.key].get<std::string>();
            light(c, led.glow, led.lens,
                  fx::preview_led_colour(tick, static_cast<int>(i), slots_of(led.key, true), slots_of(led.key, false),
                                         band));
        }
    }
    arm_preview_tick();
}

// Schedules the next step 60 ms after this one finished its work, so a slow tick delays the chain
// and ticks do not pile up. Without the tab frame there is no owner for the timer and the chain
// ends.
void FxQuickTest::arm_preview_tick() {
    if (!tab_.fx_editor_window) return;
    // One timer per preview, restarted: a second PREVIEW never starts a second chain.
    if (!preview_timer_) {
        preview_timer_ = new QTimer(tab_.fx_editor_window);
        preview_timer_->setSingleShot(true);
        preview_timer_->setObjectName("preview_tick");
        // The timer is also the connection's context, so the lambda and its captured this go away
        // when the destructor deletes the timer.
        QObject::connect(preview_timer_, &QTimer::timeout, preview_timer_,
                         [this] { guarded("FX preview tick", [&] { _fx_editor_preview_tick(); }); });
    }
    preview_timer_->start(60);
}

}  // namespace vx::app

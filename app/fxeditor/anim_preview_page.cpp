// The canvas animation preview of the FX EDITOR tab (TRIGGER, the composer's
// asset PREVIEW) and the ALL OFF / GLOBAL OFF buttons. The preview draws on
// the tab's preview canvas only; GLOBAL OFF alone reaches the deck.
#include <QTimer>

#include "AppState.hpp"
#include "FxEditorTab.hpp"
#include "TabHost.hpp"
#include "animation_preview.hpp"
#include "composer_page.hpp"
#include "draw_canvas.hpp"
#include "fx_quick_test.hpp"
#include "sound_preview.hpp"
#include "guarded.hpp"
#include "shared_effects.hpp"
#include "vx_theme.hpp"

namespace vx::app {

void ComposerPage::_fx_editor_start_anim_sequence(const json& steps, const std::string& event_key) {
    if (!steps.is_array() || steps.empty()) return;
    // The canvas shows one preview at a time.
    tab_.model().set("preview_active", false);
    tab_.model().set("audio_preview_active", false);
    tab_.quick_test().sound_preview()._fx_editor_stop_preview_audio();
    const PresetMap* presets = &host_.model().effects.preset_map;
    const CatalogueLookup lookup = [presets](const std::string& name) { return shared_effect_queue_name(presets, name); };
    const auto queue = build_animation_queue(animation_library(), lookup, steps, event_key);
    if (!fx::start_anim_preview(tab_.model(), queue, tab_.quick_test().clock())) return;
    _fx_editor_anim_preview_tick();
}

void ComposerPage::_fx_editor_anim_preview_tick() {
    const fx::AnimPreviewFrame frame = fx::advance_anim_preview(tab_.model(), tab_.quick_test().clock());
    if (!frame.running) return;  // the canvas keeps its last colours
    if (tab_.model().flag("preview_active")) return;
    DrawCanvas* c = tab_.canvas("preview_canvas");
    const auto& leds = tab_.quick_test().preview_leds();
    if (!c || leds.empty()) return;
    const fx::ModulationSet m = tab_.core()._fx_editor_get_anim_modulation();
    const std::string surface = color("SURFACE_LIGHT");
    for (std::size_t i = 0; i < leds.size(); ++i)
        tab_.quick_test().light_led(i, fx::anim_led_colour(frame.mode, frame.t, static_cast<int>(i), m, surface));
    if (!tab_.fx_editor_window) return;
    // One timer, restarted: a second start never adds a chain.
    if (!anim_timer_) {
        anim_timer_ = new QTimer(tab_.fx_editor_window);
        anim_timer_->setSingleShot(true);
        anim_timer_->setObjectName("anim_preview_tick");
        QObject::connect(anim_timer_, &QTimer::timeout, anim_timer_,
                         [this] { guarded("animation preview tick", [&] { _fx_editor_anim_preview_tick(); }); });
    }
    anim_timer_->start(40);
}

void ComposerPage::draw_all_off() {
    DrawCanvas* c = tab_.canvas("preview_canvas");
    if (!c) return;
    const std::string surface = color("SURFACE_LIGHT");
    for (const auto& led : tab_.quick_test().preview_leds()) {
        CanvasItem& lens = c->item(led.lens);
        lens.fill = surface;
        lens.outline = "#222222";
        lens.fill_alpha = 1.0;
        CanvasItem& glow = c->item(led.glow);
        glow.fill.clear();
        glow.hidden = true;
    }
    c->update();
}

void ComposerPage::_fx_editor_all_off() {
    tab_.quick_test()._fx_editor_stop_preview(false);
    // The stop redraws the deck's own colours; OFF means dark.
    draw_all_off();
}

void ComposerPage::_fx_editor_all_off_global() {
    _fx_editor_all_off();
    host_.all_off();
}

}  // namespace vx::app

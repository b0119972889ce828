#pragma once
// The FX QUICK TEST panel of the FX EDITOR tab: the deck drawn on its canvas,
// the FX preview (PREVIEW, STOP, the 60 ms tick) and the sound players that
// play with it. It draws only on its own canvas and sends nothing anywhere.

#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QTimer>

#include "Ticker.hpp"
#include "vx/json_io.hpp"

class QWidget;

namespace vx::app {

struct AppState;
class FxEditorTab;
class SoundPreview;
class TabHost;

class FxQuickTest {
public:
    FxQuickTest(FxEditorTab& tab, TabHost& host);
    ~FxQuickTest();
    FxQuickTest(const FxQuickTest&) = delete;
    FxQuickTest& operator=(const FxQuickTest&) = delete;

    // The canvas into its panel.
    void build(QWidget* panel);

    void _fx_editor_draw_preview();
    void light_led(std::size_t i, const std::string& colour);
    // FX preview; its colours come with the preview's own work.
    void _fx_editor_preview_button();
    void _fx_editor_preview_toggle();
    void _fx_editor_stop_preview(bool update_status = true);
    void _fx_editor_preview_tick();

    // The previews' clock (seconds); tests set their own.
    void set_clock(Clock clock) { clock_ = std::move(clock); }
    double clock() const { return clock_(); }
    struct DrawnLed {
        std::string key;
        int glow, lens;  // canvas items
    };
    const std::vector<DrawnLed>& preview_leds() const { return preview_leds_; }
    QTimer* preview_timer() const { return preview_timer_; }
    SoundPreview& sound_preview() { return *sound_; }

private:
    std::string preview_mode() const;
    bool build_preview_sequence();
    void arm_preview_tick();

    FxEditorTab& tab_;
    TabHost& host_;
    AppState& state_;
    Clock clock_ = system_seconds;
    std::vector<DrawnLed> preview_leds_;
    json preview_audio_sequence_;
    bool sequence_failed_ = false;
    QPointer<QTimer> preview_timer_;
    std::unique_ptr<SoundPreview> sound_;
};

}  // namespace vx::app

#pragma once
// The FX EDITOR tab: the MODULATION panel (timeline, sound, waveform and
// trims, wave types, the EFFECTS and ANIMATION parameter columns), the
// ASSIGNMENTS panel (animation workstation with its Asset Manager and
// Composer pages, the button workbench and grid) and the FX QUICK TEST
// preview canvas.
//
// The values live in a widget-free model (fx::FxEditorCore); every control
// carries its state key as object name, shows the model's value as far as
// it can, and writes back only what the operator changes, so a stored value
// a control cannot show (a rate of 5, "Ease Out") survives a round trip.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include "AppTab.hpp"
#include "FXLibrary.hpp"
#include "Ticker.hpp"
#include "fx_banner_video.hpp"
#include "fx_editor_core.hpp"
#include "seams.hpp"
#include "when_shown.hpp"

class QComboBox;
class QLabel;
class QSlider;


namespace vx::app {

class ComposerPage;
class DrawCanvas;
class MultiColorButton;
class NumberVar;
class PreviewMusic;
class SoundImport;

class FxEditorTab : public AppTab, public FxEditorServices {
public:
    explicit FxEditorTab(TabHost& host);
    ~FxEditorTab() override;

    // build_fx_editor_tab: a frame filling the tab, then the editor's
    // interface. Nothing is caught here: the shell shows a failure.
    void build(QWidget* frame) override;
    void build_fx_editor_tab(QWidget* frame);
    void _build_fx_editor_ui(QWidget* parent);

    // The tab's operations; those marked override are its FxEditorServices.
    void _fx_editor_load_selected_fx();
    void _fx_editor_draw_preview();
    void _fx_editor_draw_waveform() override;
    // The banner strip's picture and intro video (fx_banner_video).
    void _ensure_banner_image() override;
    void _play_fx_editor_video_once();
    void _stop_fx_editor_video(bool hide_strip = false) override;
    void clear_fx_video_played() override;
    FxBannerVideo& banner_video();
    std::pair<double, double> _fx_editor_trim_bounds() const override;
    json _fx_editor_trim_analysis(const json& analysis) const;
    bool has_editor_window() const override { return !fx_editor_window.isNull(); }
    void _fx_editor_sync_grid_button_colors();
    void _fx_editor_set_wave_status(const std::string& text) override;

    // Timeline, trims and waveform.
    void _fx_editor_draw_timeline();
    void _fx_editor_scrub(int x);
    void _fx_editor_set_trim_start(double value);
    void _fx_editor_set_trim_end(double value);
    void _schedule_waveform_redraw(int delay_ms = 90);

    // Wave types.
    void _fx_editor_draw_wave_type();
    void _fx_editor_tick_wave_info_marquee();
    void _fx_editor_apply_wave_defaults(const std::string& side = "fx", bool force = false);

    // Workbench.
    void _fx_editor_toggle_button(const std::string& key);
    void _fx_editor_assign(bool notify = true);
    void _fx_editor_assign_preview();
    void _fx_editor_apply_preset();
    json _fx_editor_collect_state() const;
    void _fx_editor_apply_state(const json& record);

    // FX preview; its colours come with the preview's own work.
    void _fx_editor_preview_button();
    void _fx_editor_preview_toggle();
    void _fx_editor_stop_preview(bool update_status = true);
    void _fx_editor_preview_tick();
    // The preview's clock (seconds); tests set their own.
    void set_clock(Clock clock) { clock_ = std::move(clock); }
    struct DrawnLed {
        std::string key;
        int glow, lens;  // canvas items
    };
    const std::vector<DrawnLed>& preview_leds() const { return preview_leds_; }
    QTimer* preview_timer() const { return preview_timer_; }

    // Sound preview: the baked audio preview of an animation's sequence and
    // the loaded sound, cut to the trim window, on the music stream.
    void _fx_editor_preview_audio_sequence(const json& sequence, const std::string& event);
    void _fx_editor_audio_preview_tick();
    double _fx_editor_trim_duration_seconds() const;
    void _fx_editor_start_preview_audio();
    void _fx_editor_stop_preview_audio();
    QTimer* audio_preview_timer() const { return audio_preview_timer_; }
    QTimer* preview_audio_stop_job() const { return preview_audio_stop_job_; }

    // The Asset Manager page (asset_manager_tab.cpp).
    void _fx_assets_refresh();
    // What the list shows may have changed: its rows follow when they differ,
    // now or, while its page is hidden, when it is shown.
    void request_assets_refresh();
    void _fx_assets_select();
    json _fx_assets_selected_entry();
    json _fx_assets_item_from_index(int row) const;
    void _fx_assets_load_selected();
    void _fx_assets_preview_selected();
    void _fx_assets_import();
    void _fx_assets_import_animation();
    void _fx_assets_import_button_map();
    void _fx_assets_export_selected();
    void _fx_assets_delete_selected();
    void _fx_editor_refresh_profile_choices();
    void _fx_editor_load_profile_to_editor();
    const json& asset_manager_entries() const { return asset_entries_; }
    // How often the asset list's rows were filled (tests count them).
    int asset_list_fills() const { return asset_list_fills_; }
    // How often the BUTTON ASSIGNMENTS grid followed the LED state.
    int grid_redraws() const { return grid_redraws_; }
    // The page's first fill and its refreshes on the window's changes.
    void build_library_views();
    // The composer's part in the asset manager; its page fills these in.
    // Unset, selecting an animation only names it on the composer.
    struct ComposerHooks {
        std::function<void(const std::string& name)> select_animation;
        std::function<void(const std::string& name)> preview_animation;
        std::function<void()> refresh_lists;
    } composer_hooks;

    // The FX library's records in the editor (fx_library_tab.cpp).
    void _fx_editor_preview_selected_fx();
    void _fx_library_import();
    void _fx_library_export();
    void _fx_library_delete();
    void fx_save_to_library();
    void _fx_library_refresh() { _fx_assets_refresh(); }
    void _fx_library_bind_hover();
    json _fx_library_item_from_index(int row) const;
    // Built as handlers, bound to nothing.
    void _fx_library_select();
    void _fx_library_context_menu(int row, int screen_x, int screen_y);
    void _fx_library_rename();
    void _fx_library_duplicate();
    void _fx_library_toggle_star();
    void _fx_library_start_drag(int row);
    void _fx_library_drag_motion() {}
    void _fx_library_drop(const std::string& led_key);
    void _fx_library_hover(int row);
    json selected_fx;  // the record in focus

    // Access for tests and the other parts of the editor.
    fx::FxEditorCore& core() { return core_; }
    fx::FxEditorModel& model() { return core_.model; }
    QWidget* control(const std::string& key) const;
    DrawCanvas* canvas(const std::string& key) const;
    const std::map<std::string, QPointer<MultiColorButton>>& grid_buttons() const { return grid_buttons_; }
    QTabWidget* workstation() const { return workstation_; }
    QTimer* waveform_redraw_job() const { return _waveform_redraw_job; }
    QTimer* wave_info_marquee_job() const { return wave_info_marquee_job_; }
    // The tab frame (fx_editor_window).
    QPointer<QWidget> fx_editor_window;
    // The Composer page's operations and the canvas animation preview.
    ComposerPage& composer() { return *composer_; }

private:
    friend class ComposerPage;
    std::unique_ptr<FxBannerVideo> banner_video_;
    // Controls bound to the model.
    QComboBox* combo(QWidget* parent, const std::string& key, const std::vector<std::string>& values, int width_chars,
                     std::function<void(const std::string&)> on_pick = {});
    QWidget* entry(QWidget* parent, const std::string& key, int width_chars, bool read_only = false,
                   bool search = false);
    QWidget* check(QWidget* parent, const std::string& key, const std::string& caption);
    QSlider* slider(QWidget* parent, const std::string& key, double from, double to, double step,
                    std::function<void(double)> on_move = {});
    // A slider with its value shown beside it, in a row of its own.
    QWidget* valued_slider(QWidget* parent, const std::string& key, double from, double to, double step);
    QWidget* dial(QWidget* parent, const std::string& key, const std::string& caption, double from, double to,
                  double step, const std::string& accent);
    QLabel* status_label(QWidget* parent, const std::string& key, const std::string& colour);
    void sync(const std::string& key, std::function<void(const json&)> show);
    void on_model_write(const std::string& key, const json& value);
    void remember(const std::string& key, QWidget* w);

    void build_asset_manager_page(QWidget* page);
    // The selected asset; none after telling the operator to select one.
    json selected_asset_or_ask();
    void build_composer_page(QWidget* page);
    void build_modulation_panel(QWidget* panel);
    void build_parameter_column(QWidget* column, const std::string& side);
    QWidget* build_map_loader(QWidget* parent, const std::string& value_key, bool narrow_source);
    void build_button_grid(QWidget* parent);

    std::string preview_mode() const;
    SoundImport* sound() const { return host_.sound_import(); }
    void light_led(std::size_t i, const std::string& colour);
    void discard_trimmed_preview();
    bool build_preview_sequence();
    void arm_preview_tick();
    double preview_clock() const { return clock_(); }
    const json& animation_library() const;
    const json& current_analysis() const;
    bool& waveform_dirty();

    fx::FxEditorCore core_;
    int listener_ = 0;
    std::map<std::string, QPointer<QWidget>> controls_;
    std::map<std::string, std::vector<std::function<void(const json&)>>> shows_;
    std::map<std::string, QPointer<MultiColorButton>> grid_buttons_;
    std::map<std::string, NumberVar*> dial_vars_;
    QPointer<QTabWidget> workstation_;
    QPointer<QTimer> _waveform_redraw_job;
    QPointer<QTimer> wave_info_marquee_job_;
    std::string selected_animation_name;
    std::map<std::string, int> marquee_offsets_;
    Clock clock_ = system_seconds;
    std::vector<DrawnLed> preview_leds_;
    json preview_audio_sequence_;
    bool sequence_failed_ = false;
    QPointer<QTimer> preview_timer_;
    QPointer<QTimer> audio_preview_timer_;
    QPointer<QTimer> preview_audio_stop_job_;
    std::unique_ptr<PreviewMusic> music_;
    // Asset Manager state.
    QObject library_views_context_;
    json asset_entries_ = json::array();
    // The keys of the FX library records as the library list shows them.
    std::vector<std::string> fx_library_cache_;
    int asset_list_fills_ = 0;
    int grid_redraws_ = 0;
    // The announcements' refresh of the list and of the grid, put off while
    // their pages are hidden.
    QPointer<WhenShown> assets_when_shown_;
    QPointer<WhenShown> grid_when_shown_;
    // Rebuilds the entries; the rows are filled again when `force` or when
    // the entries changed.
    void refresh_assets(bool force);
    // An entry with its FX record (a copy of the stored one) under "fx".
    json with_record(json entry) const;
    json selected_asset_;
    std::string selected_asset_key_;
    std::string hover_fx_id_;
    json drag_fx_;
    // Runs the FX library write `make` gives through the session's saves:
    // while another program holds the lock it says it waits, naming the file;
    // once the file holds it the library takes it in, the lists follow and
    // `saved` runs. A refusal (or a throw of `make`) is told under `title`,
    // the library as it was.
    void fx_library_write(const std::string& title, const std::function<FXLibrary::RecordWrite()>& make,
                          std::function<void()> saved);
    int syncing_ = 0;     // a model value is being shown: controls do not write back
    bool in_trim_ = false;
    std::unique_ptr<ComposerPage> composer_;  // last: it leaves before the model
};

}  // namespace vx::app

#pragma once
// The Composer page of the FX EDITOR tab and the canvas animation preview.
//
// The page builds its controls on the editor's values by state key
// (anim_name_var, event_type_var, asset_selected_var, event_dur_var,
// asset_search_var, asset_filter_var, composer_status_var), with its
// BUTTON WORKBENCH and BUTTON ASSIGNMENTS panels; this class runs the page's
// operations on the window's animation library and keeps its three lists
// (composer_anim_list, composer_step_list, asset_list) in step with it. The
// edits themselves are the widget-free composer's. Every change is written
// to the library file at once; a failed write shows its error in place of
// the change's own box or status, and the change stays.
//
// The animation preview plays a flat queue on the tab's preview canvas on
// one 40 ms timer on the tab frame; it draws on the canvas only.

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "composer.hpp"
#include "vx/json_io.hpp"

class QListWidget;
class QTimer;
class QWidget;

namespace vx::app {

class FxEditorTab;
class TabHost;

class ComposerPage {
public:
    ComposerPage(FxEditorTab& tab, TabHost& host);
    ~ComposerPage();
    ComposerPage(const ComposerPage&) = delete;
    ComposerPage& operator=(const ComposerPage&) = delete;

    void build(QWidget* page);
    // Binds the page's lists and fills them (the end of the tab's construction).
    void start();

    // The library edited: the window's, else one of the page's own.
    json& animation_library();
    // The animation edited; empty while none is.
    std::string selected_animation_name() const;
    void set_selected_animation_name(const std::string& name);

    // Buttons and list events.
    void _fx_editor_new_animation_draft();
    void _fx_editor_save_animation();
    void _fx_editor_delete_animation();
    void _fx_editor_composer_anim_select();
    void _fx_editor_refresh_animation_steps();
    void _fx_editor_composer_step_select();
    void _fx_editor_refresh_asset_cards();
    void _fx_editor_composer_asset_select();
    void _fx_editor_composer_preview_selected_asset();
    void _fx_editor_composer_add_selected_asset();
    void _fx_editor_add_or_update_animation_step();
    void _fx_editor_remove_animation_step();
    void _fx_editor_move_animation_step(int direction);
    void _fx_editor_trigger_event_preview();

    // Other operations.
    // With `sync_index` the workstation index takes the animations too; a
    // change of the reference data comes with the index rebuilt already.
    void _fx_editor_refresh_animation_library(bool sync_index = true);
    void _fx_editor_select_animation(const std::string& name);
    void _fx_editor_sync_animation_listbox(QListWidget* list, const std::string& name);
    std::optional<std::size_t> _fx_editor_selected_step_index() const;
    void _fx_editor_set_selected_asset(const std::string& name, bool refresh_list = false);
    std::vector<fx::AssetEntry> _fx_editor_asset_entries() const;
    std::optional<std::string> _fx_editor_selected_asset_name() const;
    void _fx_editor_composer_preview_asset(const std::string& name);
    void _fx_editor_composer_add_asset(const std::string& name);

    // The canvas animation preview.
    void _fx_editor_start_anim_sequence(const json& steps, const std::string& event_key = "GAME_START");
    void _fx_editor_anim_preview_tick();
    // ALL OFF: every preview stopped and every canvas LED off, nothing sent;
    // GLOBAL OFF: the same, then the window's all-off.
    void _fx_editor_all_off();
    void _fx_editor_all_off_global();
    QTimer* anim_preview_timer() const { return anim_timer_; }

    // Set while the page itself changes a list's selection.
    bool anim_select_sync = false;
    bool asset_select_sync = false;

private:
    QListWidget* list(const char* key) const;
    std::string text(const std::string& key) const;
    void set_status(const std::string& text);
    // After an edit: its refusal, or the write, the lists, the animation
    // and step selected, then its status or box (the write's error instead
    // when the write failed).
    void finish(const fx::ComposerOutcome& outcome);
    void select_step_row(std::optional<std::size_t> stored);
    std::vector<std::string> catalogue_labels() const;
    void on_value_written(const std::string& key);
    void on_libraries_changed();
    void draw_all_off();

    FxEditorTab& tab_;
    TabHost& host_;
    json own_library_ = json::object();
    std::string selected_animation_name_;
    fx::StepRows steps_;
    fx::AssetRows assets_;
    int listener_ = 0;
    QPointer<QObject> context_;  // receiver of the page's connections
    QPointer<QTimer> anim_timer_;
};

}  // namespace vx::app

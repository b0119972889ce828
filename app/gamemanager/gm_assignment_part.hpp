#pragma once
// The GAME MANAGER workspace's assignment boxes: QUICK ASSIGN (Profile page),
// EVENT ASSIGNMENT (Event Assignments page), BUTTON MAP ASSIGNMENTS and MAP
// PREVIEW (Button Maps + Preview page). The rules are in assignment/; this
// part shows them and writes through the tab's database save.

#include <memory>
#include <set>

#include "GameManagerTab.hpp"

class QListWidget;
class QLineEdit;
class QLabel;
class QComboBox;

namespace vx::app {

class MultiColorButton;
class GmMapPreview;

class GmAssignmentPart : public GmWorkspacePart {
public:
    void build(GameManagerTab& tab) override;
    void record_loaded(const std::string& rom_key, const json& record) override;
    void record_cleared() override;
    void refresh_reference_lists() override;
    void sync_button_colors() override;

    // The boxes' operations.
    void _gm_filter_event_lists();
    void _gm_filter_quick_lists();
    void _gm_on_quick_list_select(const std::string& source);
    void _gm_sync_quick_selection_label();
    void _gm_assign_event();
    void _gm_assign_quick_event();
    void _gm_assign_all_quick_events();
    void _gm_preview_assignment();
    void _gm_preview_quick_event();
    void _gm_preview_event_values(const std::string& event, const std::string& effect, const std::string& map);
    void _gm_toggle_button_assignment_button(const std::string& led);
    std::vector<std::string> _gm_resolved_button_assignment_keys() const;
    void _gm_button_preview();
    void _gm_button_assign();
    void _gm_draw_map_preview(const json& controls);
    static bool _gm_select_listbox_value(QListWidget* list, const std::string& value);

    // Widgets and state, for tests.
    QPointer<QListWidget> quick_event_list, quick_anim_list, quick_map_list;
    QPointer<QLineEdit> quick_anim_search;
    QPointer<QLabel> quick_selection_label;
    QPointer<QListWidget> btn_map_list, anim_list, event_list;
    QPointer<QLineEdit> btn_map_search, anim_search, event_search;
    QPointer<QComboBox> button_assign_var, button_assign_group_var;
    std::map<std::string, QPointer<MultiColorButton>> gm_grid_buttons;
    std::vector<std::string> grid_order;
    std::set<std::string> gm_selected_buttons;
    QPointer<GmMapPreview> gm_preview_canvas;
    json gm_preview_controls = json::object();
    std::string quick_event = "GAME_START", quick_anim = "NONE", quick_map = "Current Deck";
    std::vector<std::string> quick_event_items, quick_anim_items, quick_map_items;
    std::vector<std::string> btn_map_items, anim_items, event_items;

private:
    TabHost& host() { return tab_->host(); }
    // The selected game's record (a copy) and its key.
    json selected_record(std::string& key);
public:
    // The fields an edit of `before` changed, written as one operation of
    // the catalogue; `then` once it is written (the error box when refused).
    static void save_record_edit(GameManagerTab& tab, const std::string& key, const json& before, const json& after,
                                 std::function<void()> then);
private:
    json current_record() const;
    std::vector<std::string> map_choices();
    // The effect choices for `record` (an empty record: those of no game).
    std::vector<std::string> effect_choices(const json& record);
    void fill_items(const json& record);
    void set_status(const std::string& text);
    bool no_game(const char* title);
    // The buttons PREVIEW and ASSIGN act on; none after telling the operator.
    std::vector<std::string> targets_or_tell(const char* title);
    std::string chosen_band() const;
    // A map on the grid's preview, the VEXILON deck and the virtual deck.
    void show_map(const json& map);
    void reload_editor();

    GameManagerTab* tab_ = nullptr;
};

std::unique_ptr<GmWorkspacePart> make_gm_assignment_part();

}  // namespace vx::app

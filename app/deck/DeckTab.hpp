#pragma once
// The VEXILON main deck tab: the LOAD EFFECT row's place, the game library
// panel and the PLAYER 1, SYSTEM and PLAYER 2 cards with their colour editor
// (palette popup, slot and context menus, group modes and speeds), and the
// LED profiles of the SYSTEM card.
//
// The tab frame holds, top to bottom: the widget "vexilon_fx_row" (the LOAD
// EFFECT row's place), the card row, and the widget "utilities_place" (the
// utilities bar's and status strip's place); both places carry an empty
// vertical layout for their owners to fill.
//
// What the rules do to the LED state is deck_editor's and led_profiles'; this
// class shows it and decides what reaches the service: only a slot-1 write of
// an LED without pulse, while the client counts as connected.

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>

#include "AppState.hpp"
#include "AppTab.hpp"
#include "game_list_model.hpp"
#include "deck_editor.hpp"
#include "seams.hpp"

#include "vx/rgb.hpp"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSlider;
class QWidget;

namespace vx::app {

class MultiColorButton;

class DeckTab : public AppTab, public DeckServices {
public:
    explicit DeckTab(TabHost& host);
    ~DeckTab() override;
    void build(QWidget* frame) override;

    // Redraws the cards from the LED state (on every AppEvents::led_state_changed).
    void refresh_gui_from_state();

    // The one write of a colour slot of this tab's editor, and the LED menu
    // (which other tabs' grids ask for through AppEvents::led_menu_requested).
    void _set_slot_color(const std::string& name, int slot, const Rgb& rgb);
    void show_context_menu(int screen_x, int screen_y, const std::string& name);
    // DeckServices.
    void create_default_profile() override;
    void autoload_last_profile() override;
    // The title list under the search text; with `autoselect` its first
    // title selected and loaded.
    void _refresh_game_list(bool autoselect = true);
    // The pick of the highlighted title (a click, a search's first match).
    void _on_game_select();
    // A picked game (AppEvents::game_selected) highlighted in the title list
    // as a selection does (the search emptied when it hides the game), and
    // the details and controller mode it carries shown.
    void show_selected_game(const std::string& rom, const json& record, const json& controls);
    void _set_controller_mode(const std::string& mode);
    GameListView* game_listbox() override;
    // The search emptied without its key handler.
    void clear_game_search();
    // The details panel showing `vars` (detail key -> text).
    void show_game_details(const json& vars);
    // The selected game is gone: nothing highlighted, no details, and a
    // search that now finds nothing emptied.
    void show_no_game();
    // The search text read and set (the list refilled, nothing loaded), and
    // a shown detail of the selected game ("profile_rom", ...).
    std::string game_search_text() const;
    void set_game_search(const std::string& text);
    std::string game_detail(const std::string& key) const;

    // The game library panel (column 0 of the card row).
    void build_game_db_panel(int column);
    void new_game_entry();    // NEW GAME
    void save_game_entry();   // ASSIGN MAP
    QPointer<QLineEdit> game_search;
    QPointer<GameListView> game_list;
    json game_detail_vars;  // detail key -> shown text
    std::map<std::string, QPointer<QLabel>> game_detail_labels;
    int value_least_width_ = 0;  // the narrowest a detail value gets
    // The colour COPY COLOR took, which PASTE COLOR sets (empty until a copy).
    std::string color_clipboard;
    // The selected game's controller mode as the player cards show it.
    std::string current_controller_mode = "UNKNOWN";

    // Cards.
    QWidget* build_card_frame(int column, const std::string& title, const std::string& accent);
    void build_player_card(int column, const std::string& title, const std::string& accent,
                           const std::vector<std::string>& names);
    void build_system_card(int column);
    MultiColorButton* create_visual_btn(QWidget* parent, const std::string& name, int width = 6, int height = 2);
    QWidget* create_group_theme_controls(QWidget* parent, const std::vector<std::string>& names,
                                         const std::string& accent);
    QWidget* create_pulse_toggle(QWidget* parent, const std::vector<std::string>& names, const std::string& accent);

    // Slots of one LED.
    std::string _get_slot_color_hex(const std::string& name, int slot);
    void _copy_slot_color(const std::string& name, int slot);
    void _paste_slot_color(const std::string& name, int slot);
    void _clear_slot_color(const std::string& name, int slot);
    void _show_slot_menu(const std::string& name, int slot, int x, int y);
    void _open_palette_popup(const std::string& name, int slot, int x, int y);
    void _apply_palette_color(const std::string& name, int slot, const std::string& colour);
    void _open_advanced_color(const std::string& name, int slot);

    // Slots of a group.
    void _set_group_slot_color(const std::vector<std::string>& group, int slot, const Rgb& rgb);
    void _copy_group_slot_color(const std::vector<std::string>& group, int slot);
    void _paste_group_slot_color(const std::vector<std::string>& group, int slot);
    void _clear_group_slot_color(const std::vector<std::string>& group, int slot);
    void _show_group_slot_menu(const std::vector<std::string>& group, int slot, int x, int y);
    void _open_group_palette_popup(const std::vector<std::string>& group, int slot, int x, int y);
    void _apply_group_palette_color(const std::vector<std::string>& group, int slot, const std::string& colour);
    void _open_group_advanced_color(const std::vector<std::string>& group, int slot);
    void _apply_group_button_colors(MultiColorButton* widget, const std::vector<std::string>& group,
                                    const std::string& mode = "theme");
    void _refresh_group_theme_swatch(const std::vector<std::string>& group);
    void _refresh_group_theme_swatch_for_button(const std::string& name);

    // Modes, effects, menus.
    void _apply_group_fx_mode(const std::vector<std::string>& group, const std::optional<std::string>& mode);
    void assign_fx(const std::string& name, int slot, const std::optional<std::string>& animation);
    void assign_group_fx(const std::vector<std::string>& group, int slot, const std::optional<std::string>& animation);
    void show_group_context_menu(const std::vector<std::string>& group, const std::string& title = "GROUP");
    void hardware_test(const std::string& name);

    // Profiles.
    void save_profile();
    void load_profile();
    // False when the file could not be read whole (nothing changed then).
    bool load_profile_internal(const std::filesystem::path& file, bool silent = false);

    // One group of controls of a card.
    struct PulseControl {
        std::vector<std::string> buttons;
        QPointer<MultiColorButton> theme_btn;
        std::map<std::string, QPointer<QCheckBox>> mode_vars;  // mode name -> box
        std::optional<std::string> current_mode;
        QPointer<QSlider> scale;  // the speed scale (speed_scale and scale)
        QPointer<QCheckBox> var;  // the trackball's PULSE box
        double shown_speed = 1.0;
    };
    struct MasterRef {
        QPointer<MultiColorButton> btn;
        std::vector<std::string> group;
        std::string mode = "theme";
    };

    // What the Parts' fields hold, for the other steps and for tests.
    std::map<std::string, QPointer<MultiColorButton>> buttons;
    std::map<std::string, PulseControl> pulse_controls;
    std::vector<MasterRef> master_refs;
    std::map<std::string, QPointer<QLabel>> player_mode_labels;
    QPointer<QWidget> _palette_popup;
    QPointer<QMenu> last_menu;  // the menu posted last
    QWidget* cards_container() const { return container_; }

private:
    using Group = std::vector<std::string>;
    json& leds() { return state_.deck.led_state; }
    void show_slots(const std::string& name);
    void on_button_click(const std::string& name, MultiColorButton* widget, QPoint pos, bool right);
    void on_theme_click(const Group& group, MultiColorButton* widget, QPoint pos, bool right);
    void on_mode_box(const std::string& key, const std::string& mode, bool ticked);
    void on_group_scale(const std::string& key, int tenths);
    void post_menu(QMenu* menu, QPoint at);
    void add_assign_fx_menu(QMenu* menu, const std::function<void(int, std::optional<std::string>)>& assign);
    using SlotApply = std::function<void(const std::string& colour)>;
    void open_popup(int x, int y, const SlotApply& apply, const std::function<void()>& more,
                    const std::function<void(int, int)>& right_click);
    QSlider* make_scale(QWidget* parent, int length);

    QWidget* container_ = nullptr;
    QGridLayout* grid_ = nullptr;
};

}  // namespace vx::app

#pragma once
// The EMULATOR tab: the virtual deck or, switched by the operator, the
// layout designer in the view area; below it the LOAD GAME card (search,
// game list, the game line) and the ASSETS & EVENT ASSIGNMENTS card (button
// maps, effects, animations, a game's event assignments) that try them on
// the deck; then the window's compact tools row. An animation's step list is
// played by the session's sequence runner, which the tab asks through AppEvents.
//
// The deck reaches the lighting service only through the five hardware
// callbacks on the model's client; the rules without widgets are in
// vyra_logic.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>

#include "AppTab.hpp"
#include "game_list_model.hpp"
#include "seams.hpp"
#include "vyra_logic.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace vx::app {

class EmulatorApp;
class LayoutDesigner;
class ModernButton;

class EmulatorTab : public AppTab, public EmulatorServices {
public:
    // `deck_modules`: whether the virtual deck and the designer are part of
    // this run.
    explicit EmulatorTab(TabHost& host, bool deck_modules = true);
    ~EmulatorTab() override;
    void build(QWidget* frame) override;

    // --- the tab's operations; those marked override are its EmulatorServices ---
    void _vyra_preview_from_rom(const std::string& rom_key) override;
    bool has_virtual_deck() const override;
    bool virtual_deck_on_screen() const override;
    void apply_snapshot(const json& snapshot) override;
    void trigger_event(const std::string& event, bool deck_only = false) override;
    void _stop_pulse_loop() override;
    void _vyra_refresh_list();
    std::vector<std::string> vyra_led_ids() const override;
    void _vyra_unlight_leds() override;
    // The lower-case ROM key last previewed on the deck; empty for none.
    std::string vyra_last_rom() const { return vyra_last_rom_.value_or(""); }
    // Highlights the game's row in the game list (the search is cleared and
    // the list refilled when it is not listed), showing the game when asked;
    // false without the list or the row. The list runs it for every selection.
    bool _sync_select_vyra_game(const std::string& rom_key, bool trigger_handler);
    // The selected game is gone: nothing highlighted, no game line, no event
    // assignments, and a search that now finds nothing emptied.
    void show_no_game();
    static constexpr const char* NO_GAME_META = "Select a game to view DB profile and keymap settings.";
    void _vyra_refresh_button_map_list();
    void _vyra_refresh_effect_list();
    void _vyra_refresh_animation_list();
    void _vyra_refresh_event_assignment_list(const std::optional<std::string>& rom_key = std::nullopt);

    // --- the view area ---
    void _vyra_switch_view();
    void _toggle_catchlight();
    void _update_catchlight_btn();
    // The picture the deck pulls from the hardware.
    json _vyra_hw_snapshot();

    // --- the cards ---
    std::optional<std::string> _vyra_selected_or_search_rom();
    void _vyra_on_select();
    void _vyra_load_selected();
    // The search text set and the list refilled.
    void set_vyra_search(const std::string& text);
    void _vyra_update_game_meta(const std::string& rom_key);
    void _vyra_apply_selected();
    void _vyra_apply_effect_selection();
    void _vyra_apply_button_map_selection();
    void _vyra_apply_animation_selection();
    void _vyra_refresh_emulator_assets_panel();
    std::optional<EventAssignment> _vyra_selected_event_assignment() const;
    void _vyra_on_event_assignment_select();
    void _vyra_apply_event_assignment();

    // --- what the tab shows, for the window and for tests ---
    EmulatorApp* vyra_emulator() const { return vyra_emulator_.get(); }
    LayoutDesigner* vyra_designer() const { return vyra_designer_.get(); }
    QWidget* vyra_view_host() const { return view_host_; }
    QComboBox* vyra_view_combo() const { return view_combo_; }
    ModernButton* vyra_catchlight_btn() const { return catchlight_btn_; }
    QCheckBox* vyra_catchlight_check() const { return catchlight_check_; }
    bool vyra_catchlight() const;
    QLineEdit* vyra_search() const { return search_; }
    GameListView* vyra_listbox() const override { return listbox_; }
    QLabel* vyra_game_meta() const { return game_meta_; }
    QListWidget* vyra_map_listbox() const { return map_list_; }
    QListWidget* vyra_fx_listbox() const { return fx_list_; }
    QListWidget* vyra_anim_lib_list() const { return anim_list_; }
    QComboBox* vyra_anim_event() const { return anim_event_; }
    QListWidget* vyra_event_assign_listbox() const { return event_list_; }
    QLabel* vyra_fx_status() const { return fx_status_; }
    const LabelMap& vyra_label_to_rom() const { return label_to_rom_; }
    const std::vector<EventAssignment>& vyra_event_assign_cache() const { return event_cache_; }

protected:
    // Build the deck and the designer on the view host; they throw on failure.
    virtual std::unique_ptr<EmulatorApp> make_virtual_deck(QWidget* host, const std::filesystem::path& assets);
    virtual std::unique_ptr<LayoutDesigner> make_designer(QWidget* host, const std::filesystem::path& assets);

private:
    void build_view_area(QWidget* parent);
    void build_deck_and_designer();
    void show_load_failure(const std::string& what, const std::string& context, const std::string& failure);
    QWidget* build_load_game_card(QWidget* parent);
    QWidget* build_assets_card(QWidget* parent);
    ModernButton* button(QWidget* parent, const std::string& text, int width, std::function<void()> action,
                         const std::string& bg_key = "SURFACE_LIGHT", const std::string& fg = "#ffffff");
    // Runs `work` as the handler of a control: nothing escapes.
    void handler(const char* what, const std::function<void()>& work);

    json button_map_controls(const std::string& name) const;
    const json& animation_library() const;
    void set_status(const std::string& text);
    void load_game(const std::string& rom);
    std::optional<std::string> selected_text(QListWidget* list) const;
    // Selects the first line equal to `value` ignoring case; false when none.
    static bool select_line(QListWidget* list, const std::string& value);
    static void refill(QListWidget* list, const std::vector<std::string>& items,
                       const std::optional<std::string>& prefer = std::nullopt);

    bool deck_modules_;

    std::unique_ptr<EmulatorApp> vyra_emulator_;
    std::unique_ptr<LayoutDesigner> vyra_designer_;
    bool catchlight_fallback_ = true;  // the setting while there is no deck

    QPointer<QWidget> view_host_;
    QPointer<QWidget> designer_container_;
    QPointer<QComboBox> view_combo_;
    QPointer<ModernButton> catchlight_btn_;
    QPointer<QCheckBox> catchlight_check_;
    QPointer<QLineEdit> search_;
    QPointer<GameListView> listbox_;
    QPointer<QLabel> game_meta_;
    QPointer<QListWidget> map_list_;
    QPointer<QListWidget> fx_list_;
    QPointer<QListWidget> anim_list_;
    QPointer<QComboBox> anim_event_;
    QPointer<QListWidget> event_list_;
    QPointer<QLabel> fx_status_;

    void _vyra_filter_list();
    // The label map of the catalogue as the game list labels it.
    void remember_labels();
    LabelMap label_to_rom_;  // every game, in catalogue order
    std::optional<std::string> vyra_last_rom_;
    std::vector<EventAssignment> event_cache_;
};

}  // namespace vx::app

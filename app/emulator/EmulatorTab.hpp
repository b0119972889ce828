#pragma once
// The EMULATOR tab: the virtual deck or, switched by the operator, the
// layout designer in the view area; below it the LOAD GAME card (search,
// game list, the game line) and the ASSETS & EVENT ASSIGNMENTS card (button
// maps, effects, animations, a game's event assignments) that try them on
// the deck; then the window's compact tools row. An animation's step list is
// played by the session's sequence runner, which the tab asks through AppEvents.
//
// Each of the three is a class of its own (EmulatorView, EmulatorGameCard,
// EmulatorAssetsCard); the tab builds them and serves the other tabs
// through them. The rules without widgets are in vyra_logic.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppTab.hpp"
#include "emulator_assets_card.hpp"
#include "emulator_game_card.hpp"
#include "emulator_view.hpp"
#include "game_list_model.hpp"
#include "seams.hpp"
#include "vyra_logic.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

namespace vx::app {

class EmulatorApp;
class LayoutDesigner;

class EmulatorTab : public AppTab, public EmulatorServices {
public:
    // `deck_modules`: whether the virtual deck and the designer are part of
    // this run.
    explicit EmulatorTab(TabHost& host, bool deck_modules = true);
    ~EmulatorTab() override;
    void build(QWidget* frame) override;

    // --- its EmulatorServices ---
    void _vyra_preview_from_rom(const std::string& rom_key) override;
    // A picked game's picture in the colours its pick carries.
    virtual void _vyra_preview_from_rom(const std::string& rom_key, const json& controls);
    bool has_virtual_deck() const override;
    bool virtual_deck_on_screen() const override;
    void apply_snapshot(const json& snapshot) override;
    void trigger_event(const std::string& event, bool deck_only = false) override;
    void _stop_pulse_loop() override;
    std::vector<std::string> vyra_led_ids() const override;
    void _vyra_unlight_leds() override;
    GameListView* vyra_listbox() const override { return game_card_->vyra_listbox(); }

    // --- its parts ---
    EmulatorView& view() const { return *view_; }
    EmulatorGameCard& game_card() const { return *game_card_; }
    EmulatorAssetsCard& assets_card() const { return *assets_card_; }

    // --- what the windows and their tests reach most ---
    EmulatorApp* vyra_emulator() const { return view_->vyra_emulator(); }
    LayoutDesigner* vyra_designer() const { return view_->vyra_designer(); }
    QComboBox* vyra_view_combo() const { return view_->vyra_view_combo(); }
    void _vyra_switch_view() { view_->_vyra_switch_view(); }
    // The lower-case ROM key last previewed on the deck; empty for none.
    std::string vyra_last_rom() const { return view_->last_preview().value_or(""); }
    QLineEdit* vyra_search() const { return game_card_->vyra_search(); }
    void set_vyra_search(const std::string& text) { game_card_->set_vyra_search(text); }
    QLabel* vyra_game_meta() const { return game_card_->vyra_game_meta(); }
    QListWidget* vyra_map_listbox() const { return assets_card_->vyra_map_listbox(); }
    void _vyra_apply_button_map_selection() { assets_card_->_vyra_apply_button_map_selection(); }
    QComboBox* vyra_anim_event() const { return assets_card_->vyra_anim_event(); }
    QListWidget* vyra_event_assign_listbox() const { return assets_card_->vyra_event_assign_listbox(); }
    const std::vector<EventAssignment>& vyra_event_assign_cache() const {
        return assets_card_->vyra_event_assign_cache();
    }

protected:
    // Build the deck and the designer on the view host; they throw on failure.
    virtual std::unique_ptr<EmulatorApp> make_virtual_deck(QWidget* host, const std::filesystem::path& assets);
    virtual std::unique_ptr<LayoutDesigner> make_designer(QWidget* host, const std::filesystem::path& assets);

private:
    std::unique_ptr<EmulatorView> view_;
    std::unique_ptr<EmulatorAssetsCard> assets_card_;
    std::unique_ptr<EmulatorGameCard> game_card_;
};

}  // namespace vx::app

#pragma once
// The EMULATOR tab's ASSETS & EVENT ASSIGNMENTS card: the button maps,
// effects and animations to try on the deck (LOAD MAP, APPLY FX, APPLY ANIM
// with its Event choice), a game's event assignments with APPLY EVENT, and
// the card's status line.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "TabHost.hpp"
#include "vyra_logic.hpp"

class QComboBox;
class QLabel;
class QListWidget;
class QWidget;

namespace vx::app {

struct AppState;

class EmulatorAssetsCard {
public:
    // The game the event assignments are of when no game is named: the
    // LOAD GAME card's.
    using ShownGame = std::function<std::optional<std::string>()>;
    // Plays an animation's step list on the tab's sequence runner.
    using StartSequence = std::function<void(const json& steps, const std::string& event)>;

    EmulatorAssetsCard(TabHost& host, ShownGame shown_game, StartSequence start_sequence);
    EmulatorAssetsCard(const EmulatorAssetsCard&) = delete;
    EmulatorAssetsCard& operator=(const EmulatorAssetsCard&) = delete;

    QWidget* build(QWidget* parent);

    void _vyra_refresh_emulator_assets_panel();
    void _vyra_refresh_button_map_list();
    void _vyra_refresh_effect_list();
    void _vyra_refresh_animation_list();
    // The assignments of `rom_key` (an empty key: none), or of the shown game.
    void _vyra_refresh_event_assignment_list(const std::optional<std::string>& rom_key = std::nullopt);
    // The assignments of a game's `record` (nothing: no game shown).
    void show_event_assignments(const std::optional<json>& record);
    std::optional<EventAssignment> _vyra_selected_event_assignment() const;
    void _vyra_on_event_assignment_select();
    void _vyra_apply_event_assignment();
    void _vyra_apply_effect_selection();
    void _vyra_apply_button_map_selection();
    void _vyra_apply_animation_selection();
    // The animation library of the reference data (an empty object without one).
    const json& animation_library() const;

    QListWidget* vyra_map_listbox() const;
    QListWidget* vyra_fx_listbox() const;
    QListWidget* vyra_anim_lib_list() const;
    QComboBox* vyra_anim_event() const;
    QListWidget* vyra_event_assign_listbox() const;
    QLabel* vyra_fx_status() const;
    const std::vector<EventAssignment>& vyra_event_assign_cache() const { return event_cache_; }

private:
    json button_map_controls(const std::string& name) const;
    void set_status(const std::string& text);

    TabHost& host_;
    AppState& state_;
    ShownGame shown_game_;
    StartSequence start_sequence_;

    QPointer<QListWidget> map_list_;
    QPointer<QListWidget> fx_list_;
    QPointer<QListWidget> anim_list_;
    QPointer<QComboBox> anim_event_;
    QPointer<QListWidget> event_list_;
    QPointer<QLabel> fx_status_;
    std::vector<EventAssignment> event_cache_;
};

}  // namespace vx::app

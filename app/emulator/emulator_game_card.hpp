#pragma once
// The EMULATOR tab's LOAD GAME card: the Catchlight box, the search with
// APPLY, REFRESH and LOAD, the game list (a view of the one game-list
// model) and the game line. A game picked here is the application's
// selection; the selection, wherever it was made, is highlighted here and
// shown on the deck, in the game line and in the event assignments.

#include <functional>
#include <optional>
#include <string>

#include <QPointer>

#include "TabHost.hpp"
#include "game_list_model.hpp"
#include "vyra_logic.hpp"

class QLabel;
class QLineEdit;
class QWidget;

namespace vx::app {

struct AppState;
class EmulatorAssetsCard;
class EmulatorView;

class EmulatorGameCard {
public:
    static constexpr const char* NO_GAME_META = "Select a game to view DB profile and keymap settings.";

    // Puts a game's still picture on the deck in `controls` (LED name ->
    // colour), or, without them, in the colours that apply to it now: the
    // tab's preview, which windows and tests may stand in for.
    using Preview = std::function<void(const std::string& rom, const json* controls)>;

    EmulatorGameCard(TabHost& host, EmulatorView& view, EmulatorAssetsCard& assets, Preview preview);
    EmulatorGameCard(const EmulatorGameCard&) = delete;
    EmulatorGameCard& operator=(const EmulatorGameCard&) = delete;

    QWidget* build(QWidget* parent);

    void _vyra_refresh_list();
    std::optional<std::string> _vyra_selected_or_search_rom();
    // The game the card stands for: the selected or searched one, else the
    // one last previewed on the deck.
    std::optional<std::string> shown_rom();
    void _vyra_load_selected();
    // The search text set and the list refilled.
    void set_vyra_search(const std::string& text);
    void _vyra_apply_selected();
    // Highlights the game's row in the game list (the search is cleared and
    // the list refilled when it is not listed); false without the list or
    // the row.
    bool _sync_select_vyra_game(const std::string& rom_key);
    // A game picked in any list: highlighted, and shown on the deck, in the
    // game line and in the event assignments as the pick carries it (`key`
    // the database's key of `record`, null for a game listed without one),
    // not as the database reads now.
    void show_selected_game(const std::string& key, const json& record, const json& controls);
    // The selected game is gone: nothing highlighted, no game line, no event
    // assignments, and a search that now finds nothing emptied.
    void show_no_game();

    QLineEdit* vyra_search() const;
    GameListView* vyra_listbox() const { return listbox_; }
    QLabel* vyra_game_meta() const;
    const LabelMap& vyra_label_to_rom() const { return label_to_rom_; }

private:
    void _vyra_filter_list();
    // The label map of the catalogue as the game list labels it.
    void remember_labels();
    // LOAD of a game the selection did not show: as the database reads.
    void load_game(const std::string& rom);
    void show_game(const std::string& rom, const json& record, const std::string& key);

    TabHost& host_;
    AppState& state_;
    EmulatorView& view_;
    EmulatorAssetsCard& assets_;
    Preview preview_;
    QPointer<QLineEdit> search_;
    QPointer<GameListView> listbox_;
    QPointer<QLabel> game_meta_;
    LabelMap label_to_rom_;  // every game, in catalogue order
};

}  // namespace vx::app

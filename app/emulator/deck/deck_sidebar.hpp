#pragma once
// The stand-alone deck window's sidebar: the visual options, a game list and
// the event simulation buttons. The list is a view of the one game-list
// model: on the application's catalogue when the window is given it, else on
// a catalogue of its own read from the database file.

#include <filesystem>
#include <memory>

#include <QCheckBox>
#include <QObject>
#include <QPointer>

#include "deck_failures.hpp"

class QWidget;

namespace vx::app {

struct AppState;
class AppEvents;
class EmulatorApp;
class GameListView;

// The application's model for a stand-alone deck window opened in its
// process: the window's game list then views the catalogue every other list
// views, and the deck reads a game's colours from it. Both or neither.
struct DeckGames {
    AppState* state = nullptr;
    AppEvents* events = nullptr;
};

class DeckSidebar : public QObject {
public:
    // Fills `host` and drives `deck`; reads the database file at `db_path`
    // when it views a catalogue of its own.
    DeckSidebar(QWidget* host, EmulatorApp& deck, DeckGames games, std::filesystem::path db_path,
                DeckFailures& failures);
    ~DeckSidebar() override;

    GameListView* game_list() const;
    QCheckBox* catchlight_check() const { return catchlight_check_; }
    // Reads the database file into the window's own catalogue, which its
    // game list follows; nothing when the window views the application's.
    void load_db_list();

private:
    void build(QWidget* host);
    // The catalogue and events the game list views (the application's, or
    // the window's own, made on first use).
    AppState& games_state();
    AppEvents& games_events();
    void _on_list_pick();

    EmulatorApp& deck_;
    DeckGames games_;
    std::filesystem::path db_path_;
    DeckFailures& failures_;
    struct OwnGames;
    std::unique_ptr<OwnGames> own_games_;
    QPointer<GameListView> game_list_;
    QPointer<QCheckBox> catchlight_check_;
};

}  // namespace vx::app

/*
 * Fills a host widget with the deck's visual options, a game list and the event buttons, and turns
 * input there into calls on the deck. The constructor builds the widgets, and from then on their
 * Qt signals drive the work, each handler going through failures_.guarded under a label naming its
 * control. The game list views one AppState and AppEvents pair, either the caller's or a pair made
 * here on demand, and that choice also decides whether load_db_list does anything. A picked row is
 * translated to the database's spelling of its key before it goes to the deck.
 */
#include "deck_sidebar.hpp"

#include <QBoxLayout>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "EmulatorApp.hpp"
#include "game_library.hpp"
#include "game_list_model.hpp"

namespace vx::app {

namespace {

QFont segoe(int points, bool bold) {
    QFont f("Segoe UI");
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

}  // namespace

// A stand-alone window's own catalogue and events, when it is not given the
// application's: its list is still the one game-list model, read from the
// catalogue as the main window reads it.
struct DeckSidebar::OwnGames {
    AppState state;
    AppEvents events;
    // Links the two members once both are constructed, so that a later load into state reaches the
    // list through events.
    OwnGames() { announce_model_changes(state, events); }
};

DeckSidebar::DeckSidebar(QWidget* host, EmulatorApp& deck, DeckGames games, std::filesystem::path db_path,
                         DeckFailures& failures)
    : deck_(deck), games_(games), db_path_(std::move(db_path)), failures_(failures) {
    // Runs after the initialisers because it reads deck_ and games_ and may create own_games_. The
    // database file is not read here: a catalogue of the window's own is filled when load_db_list
    // is called.
    build(host);
}

// Defined here, where OwnGames is a complete type. The header only declares it, and unique_ptr
// cannot delete an incomplete type.
DeckSidebar::~DeckSidebar() = default;

void DeckSidebar::build(QWidget* host) {
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    host->setStyleSheet(QString("background: %1;").arg(DECK_COLORS.BG));

    auto* options = new QGroupBox(" VISUAL OPTIONS ", host);
    options->setStyleSheet("QGroupBox { color: white; font-family: 'Segoe UI'; font-size: 8pt; font-weight: bold; }");
    auto* options_col = new QVBoxLayout(options);
    catchlight_check_ = new QCheckBox("Show Catchlight", options);
    // Set before the signal is connected, so that taking over the deck's current value does not
    // count as a toggle.
    catchlight_check_->setChecked(deck_.catchlight_var());
    catchlight_check_->setStyleSheet(
        "QCheckBox { color: #CCC; } QCheckBox::indicator { background: #222; border: 1px solid #555; }"
        " QCheckBox::indicator:checked { background: #CCC; }");
    connect(catchlight_check_, &QCheckBox::toggled, this, [this](bool on) {
        failures_.guarded("Show Catchlight", [&] {
            // Stored first, since toggle_catchlight gets no argument that could carry the new
            // value.
            deck_.set_catchlight_var(on);
            deck_.toggle_catchlight();
        });
    });
    options_col->addWidget(catchlight_check_);
    col->addWidget(options);

    auto* caption = new QLabel("SELECT CONTEXT (GAME)", host);
    caption->setFont(segoe(9, true));
    caption->setStyleSheet(QString("color: %1;").arg(DECK_COLORS.P1));
    col->addWidget(caption);
    // The two arguments may be evaluated in either order. Whichever getter runs first creates the
    // own pair if one is needed, and the other finds it.
    auto* list = new GameListView(GameListModel::of(games_state(), games_events()), GameListFilter::Shows::labels, host);
    game_list_ = list;
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QString("QListView { background: %1; color: #EEE; }"
                                " QListView::item:selected { background: %2; color: black; }")
                            .arg(DECK_COLORS.SURFACE, DECK_COLORS.ACCENT));
    // Twelve text lines in the list's own font: at 16 pixels a line the list is at least 192
    // pixels high.
    list->setMinimumHeight(12 * list->fontMetrics().height());
    connect(list, &GameListView::picked, this, [this] { failures_.guarded("game list", [this] { _on_list_pick(); }); });
    col->addWidget(list);

    auto* sim = new QGroupBox(" EVENT SIMULATION ", host);
    sim->setStyleSheet(QString("QGroupBox { color: %1; font-family: 'Segoe UI'; font-size: 9pt; font-weight: bold; }")
                           .arg(DECK_COLORS.SYS));
    auto* sim_col = new QVBoxLayout(sim);
    // The click handler outlives this call, so it holds copies of action and of the text pointer.
    // The text itself is not copied and must live as long as the button, as a string literal does.
    // It also serves as the label for guarded.
    const auto add_button = [&](const char* text, const char* bg, const char* fg, auto action) {
        auto* b = new QPushButton(QString::fromUtf8(text), sim);
        b->setFlat(true);
        b->setStyleSheet(deck_button_css(bg, fg, 9, false));
        connect(b, &QPushButton::clicked, this, [this, action, text] { failures_.guarded(text, [&] { action(); }); });
        sim_col->addWidget(b);
        return b;
    };
    add_button("\u25B6  LAUNCH EVENT", DECK_COLORS.HILITE, "white", [this] { deck_.trigger_event("launch"); });
    add_button("\u23F8  PAUSE MENU", DECK_COLORS.HILITE, "white", [this] { deck_.trigger_event("pause"); });
    add_button("\u23F9  STOP / GAME OVER", DECK_COLORS.HILITE, "white", [this] { deck_.trigger_event("stop"); });
    sim_col->addSpacing(10);
    add_button("\u27F3  IDLE / ATTRACT", DECK_COLORS.SURFACE, DECK_COLORS.P2, [this] { deck_.trigger_event("idle"); });
    sim_col->addSpacing(10);
    add_button("\u2716  RESET TO STATIC", "#D50000", "white", [this] { deck_.reset_to_static(); });
    col->addWidget(sim);
    col->addStretch(1);
}

// Null once the list is gone: host owns the list, so it can be destroyed before this object, and
// the QPointer notices.
GameListView* DeckSidebar::game_list() const { return game_list_.data(); }

// The two getters choose independently of each other. Given a state without events, the list would
// show one catalogue and listen for changes to another, so DeckGames must hold both pointers or
// neither.
AppState& DeckSidebar::games_state() {
    if (games_.state) return *games_.state;
    if (!own_games_) own_games_ = std::make_unique<OwnGames>();
    return own_games_->state;
}

AppEvents& DeckSidebar::games_events() {
    if (games_.events) return *games_.events;
    if (!own_games_) own_games_ = std::make_unique<OwnGames>();
    return own_games_->events;
}

// build has already gone through both getters, so a missing own_games_ means the caller's
// catalogue is in use.
void DeckSidebar::load_db_list() {
    // The application's catalogue is loaded and followed by its owner.
    if (!own_games_) return;
    own_games_->state.games.load(db_path_);
}

void DeckSidebar::_on_list_pick() {
    // A destroyed list counts as row -1 and leaves by the same exit as a list with no selection.
    const int row = game_list_ ? game_list_->selected_row() : -1;
    if (row < 0) return;
    // The list carries the catalogue's lower-cased key; the colours are
    // stored under the database's own spelling of it.
    const std::string& rom = game_list_->filter().entry(row).rom;
    const std::string key = _resolve_db_key(games_state().games.db(), rom);
    // An empty key means no database spelling was found. The list's own key is passed on then, so
    // the deck still learns of the pick.
    deck_.on_game_selected(key.empty() ? rom : key);
}

}  // namespace vx::app

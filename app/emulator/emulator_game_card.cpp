// The LOAD GAME card's widgets and what its list, search and buttons do.

#include "emulator_game_card.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "ModernButton.hpp"
#include "Theme.hpp"
#include "emulator_assets_card.hpp"
#include "emulator_view.hpp"
#include "emulator_widgets.hpp"
#include "fonts.hpp"
#include "game_library.hpp"
#include "game_transfer.hpp"
#include "guarded.hpp"
#include "seams.hpp"
#include "vx/text.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

// Turns the UTF-8 text the application keeps into Qt's string type. QString::fromStdString reads
// its input as UTF-8, so labels with accents survive the trip to the widgets and back through
// toStdString.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Return in the search entry loads; every released key filters the list.
class SearchKeys : public QObject {
public:
    // The parent owns the filter, because installEventFilter does not take ownership. Here the
    // parent is the search entry itself, so the two go together.
    SearchKeys(QObject* parent, std::function<void()> on_return, std::function<void()> on_release)
        : QObject(parent), on_return_(std::move(on_return)), on_release_(std::move(on_release)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Filtering waits for the release because by then the entry has handled the press and its
        // text is up to date. Return and Enter are left out: filtering clears the highlight, so
        // letting go of Return would undo the selection its press had just made.
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) on_release_();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                on_return_();
                // Returning true ends the event here, so the entry itself does not also handle
                // Return.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_return_, on_release_;
};


}  // namespace

// Host, view and assets card are kept by reference and must outlive this card.
EmulatorGameCard::EmulatorGameCard(TabHost& host, EmulatorView& view, EmulatorAssetsCard& assets, Preview preview)
    : host_(host), state_(host.model()), view_(view), assets_(assets), preview_(std::move(preview)) {}

QLineEdit* EmulatorGameCard::vyra_search() const { return search_; }
QLabel* EmulatorGameCard::vyra_game_meta() const { return game_meta_; }

// The callbacks below capture this object, so it has to live as long as the widgets can fire them.
// The widget members are QPointers, which read null before this call and after Qt has deleted the
// widgets; the other methods test them for that reason.
QWidget* EmulatorGameCard::build(QWidget* parent) {
    auto* c = emulator_card(parent, "vyra_load_card");
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(10, 6, 10, 6);
    col->setSpacing(4);
    col->addWidget(emulator_caption(c, "LOAD GAME", color("P1"), 9));

    auto* tools = new QHBoxLayout();
    tools->addWidget(emulator_caption(c, "VISUALIZER", color("TEXT_DIM"), 8));
    tools->addWidget(view_.make_catchlight_check(c));
    tools->addStretch(1);
    col->addLayout(tools);

    auto* search_row = new QHBoxLayout();
    search_ = new QLineEdit(c);
    search_->setObjectName("vyra_search_var");
    search_->setFont(make_font(MONO_FAMILY, 10));
    host_.theme()._style_search_entry(search_, "vyra");
    search_->installEventFilter(new SearchKeys(
        search_, [this] { emulator_handler("search Return", [this] { _vyra_load_selected(); }); },
        [this] { emulator_handler("search", [this] { _vyra_filter_list(); }); }));
    search_row->addWidget(search_, 1);
    search_row->addWidget(emulator_button(c, "APPLY", 6, [this] { _vyra_apply_selected(); }));
    search_row->addWidget(emulator_button(c, "REFRESH", 7, [this] { _vyra_refresh_list(); }));
    ModernButton* load = emulator_button(c, "LOAD", 6, [this] { _vyra_load_selected(); });
    load->setObjectName("vyra_load");
    search_row->addWidget(load);
    col->addLayout(search_row);

    listbox_ = new GameListView(GameListModel::of(state_, host_.events()), GameListFilter::Shows::labels, c);
    listbox_->setObjectName("vyra_listbox");
    listbox_->setFixedHeight(140);
    listbox_->setFont(make_font(UI_FAMILY, 9));
    listbox_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    listbox_->setStyleSheet(
        QString("QListView { background: %1; color: %2; border: none; }").arg(q(color("BG")), q("#888")));
    // A pick is only announced here. The highlight, the deck picture and the game line follow from
    // the game_selected connection below, so a pick in this list takes the same path as one made
    // elsewhere.
    QObject::connect(listbox_, &GameListView::picked, c, [this] {
        emulator_handler("game list", [this] {
            if (const int row = listbox_->selected_row(); row >= 0)
                host_.select_game(listbox_->filter().entry(row).rom, "vyra");
        });
    });
    // Rows and labels change when the catalogue is reloaded, so the label map is rebuilt each
    // time. The call after this connection covers a catalogue that was loaded before anyone
    // listened.
    QObject::connect(&listbox_->filter(), &GameListFilter::reloaded, listbox_,
                     [this] { emulator_handler("game labels", [this] { remember_labels(); }); });
    remember_labels();
    // A game picked in any list (of this window or of another window of the
    // application, this list included) is highlighted here and shown.
    QObject::connect(&host_.events(), &AppEvents::game_selected, listbox_,
                     [this](const std::string& rom, const std::string&, const json& record, const json& controls) {
                         // An empty key is the message that no game is selected any more.
                         if (rom.empty()) emulator_handler("the selected game is gone", [&] { show_no_game(); });
                         else emulator_handler("the selected game", [&] { show_selected_game(rom, record, controls); });
                     });
    col->addWidget(listbox_);

    game_meta_ = emulator_caption(c, NO_GAME_META, color("TEXT_DIM"), 8, false);
    game_meta_->setObjectName("vyra_game_meta");
    game_meta_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    game_meta_->setWordWrap(true);
    game_meta_->setMaximumWidth(420);
    col->addWidget(game_meta_);
    col->addStretch(1);

    _vyra_refresh_list();
    return c;
}

void EmulatorGameCard::_vyra_refresh_list() {
    // The model holds the catalogue already: the list shows it again under
    // its search text.
    _vyra_filter_list();
}

// Reads the filter's source rather than the filter, so the map covers the whole catalogue whatever
// the search hides. Entries without a label are left out.
void EmulatorGameCard::remember_labels() {
    label_to_rom_.clear();
    if (!listbox_) return;
    for (const GameListModel::Entry& e : listbox_->filter().source().entries())
        if (!e.label.isEmpty()) label_to_rom_.emplace_back(e.label.toStdString(), e.rom);
}

void EmulatorGameCard::_vyra_filter_list() {
    if (!listbox_) return;
    listbox_->set_search(search_ ? search_->text().toStdString() : std::string());
    // As a refilled list would: nothing stays selected.
    listbox_->clear_highlight();
    // The empty key means no assignments. Leaving the argument out would instead ask for those of
    // the shown game.
    assets_._vyra_refresh_event_assignment_list(std::string());
}

// A selected row wins over the search text. Without one, the search is matched against the visible
// games and the match is selected, so this call can change the highlight. Nothing is returned
// without a list or a match.
std::optional<std::string> EmulatorGameCard::_vyra_selected_or_search_rom() {
    if (!listbox_) return std::nullopt;
    const GameListFilter& listed = listbox_->filter();
    if (const int row = listbox_->selected_row(); row >= 0) return listed.entry(row).rom;
    // The first match among the games the search lists, in catalogue order.
    LabelMap shown;
    const auto& entries = listed.source().entries();
    // A negative row marks a game the search hides. With games A, B and C and a search that lists
    // B and C, only those two are offered for matching.
    for (size_t i = 0; i < entries.size(); ++i)
        if (listed.row_of_source(static_cast<int>(i)) >= 0) shown.emplace_back(entries[i].label.toStdString(), entries[i].rom);
    const std::string search = search_ ? search_->text().toStdString() : std::string();
    const auto match = vyra_search_match(shown, state_.games.db(), search);
    if (!match) return std::nullopt;
    listbox_->select_row(listed.row_of_text(q(match->first)));
    return match->second;
}

// The fallback lets APPLY work for a game that was loaded without having a row in the list.
std::optional<std::string> EmulatorGameCard::shown_rom() {
    std::optional<std::string> rom = _vyra_selected_or_search_rom();
    if (!rom) rom = view_.last_preview();
    return rom;
}

// The row is highlighted first, since the ROM key is then read back from the selected row. A game
// that cannot be highlighted ends the call with the deck and the game line unchanged.
void EmulatorGameCard::show_selected_game(const std::string& key, const json& record, const json& controls) {
    if (!_sync_select_vyra_game(key)) return;
    const std::string rom = to_lower(trim(listbox_->filter().entry(listbox_->selected_row()).rom));
    if (rom.empty()) return;
    // The one preview of a selection, whichever list it was made in; the
    // selection itself loads the game's colours into the LED state.
    preview_(rom, &controls);
    // A game listed without a record shows under its listed key.
    const bool has_record = record.is_object();
    show_game(rom, has_record ? record : json(), has_record ? key : std::string());
}

// Setting the text from code produces no key release, so the list has to be refilled explicitly.
void EmulatorGameCard::set_vyra_search(const std::string& text) {
    if (search_) search_->setText(QString::fromStdString(text));
    _vyra_refresh_list();
}

// LOAD (and Return in the search) picks the game; one the list does not
// show is shown here all the same.
void EmulatorGameCard::_vyra_load_selected() {
    const auto rom = _vyra_selected_or_search_rom();
    if (!rom || trim(*rom).empty()) return;
    const std::string lower = to_lower(trim(*rom));
    const std::string key = _db_entry(state_.games.db(), lower).second;
    // Forgotten so that the comparison below sees only a preview made by this selection. If
    // "pacman" was already the last preview and selecting it showed nothing, the old value would
    // match and load_game would be skipped.
    view_.forget_last_preview();
    host_.select_game(key.empty() ? lower : key, "vyra");
    // An empty last preview also compares unequal, so load_game runs whenever the selection did
    // not put this game on the deck.
    if (view_.last_preview() != lower) load_game(lower);
}

// No colours are passed, so the preview uses those that apply now, and the record is read fresh
// from the database.
void EmulatorGameCard::load_game(const std::string& rom_text) {
    const std::string rom = to_lower(trim(rom_text));
    if (rom.empty()) return;
    preview_(rom, nullptr);
    const auto [record, key] = _db_entry(state_.games.db(), rom);
    show_game(rom, record, key);
}

// The last step shared by a picked game and a directly loaded one.
void EmulatorGameCard::show_game(const std::string& rom, const json& record, const std::string& key) {
    if (game_meta_) game_meta_->setText(q(vyra_game_meta_line(record, key, rom)));
    guarded("EMULATOR tab: event assignments of the shown game", [&] { assets_.show_event_assignments(record); });
}

void EmulatorGameCard::show_no_game() {
    if (!listbox_) return;
    forget_game_in(*listbox_, [this] {
        if (search_) search_->clear();
    });
    if (game_meta_) game_meta_->setText(QString::fromUtf8(NO_GAME_META));
    assets_._vyra_refresh_event_assignment_list(std::string());
}

// Clearing the search here sends no key release, so _vyra_filter_list does not run and cannot wipe
// the new highlight.
bool EmulatorGameCard::_sync_select_vyra_game(const std::string& rom_key) {
    return listbox_ && select_game_in(*listbox_, rom_key, [this] {
               if (search_) search_->clear();
           });
}

void EmulatorGameCard::_vyra_apply_selected() {
    const std::optional<std::string> rom = shown_rom();
    if (!rom || rom->empty()) return;
    apply_game_profile(host_, *rom, "start");
}

}  // namespace vx::app

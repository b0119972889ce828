#pragma once
// The one game-list model of the process and the views of it. Every game
// list (VEXILON, GAME MANAGER, EMULATOR, in the main window and in any window
// of the same process) shows the catalogue rows through this model, each
// through a filter of its own that applies its search text. A change of the
// catalogue reloads the model once; every list follows, and each keeps the
// game it had highlighted. No list is filled or refilled by hand.
//
// The texts each list compares and sorts by are worked out once per reload,
// so that typing in a search box of a 100,000-game collection costs one pass
// over prepared texts and no sort.

#include <functional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QAbstractProxyModel>
#include <QListView>

namespace vx::app {

struct AppState;
class AppEvents;
struct CatalogRow;

// A model that announces a run of rows going or coming around the change
// that makes it (as apply_list_edit hands it over).
template <class Model>
class RowAnnouncing : public Model {
protected:
    using Model::Model;
    void announced_rows(bool removes, int first, int last, const std::function<void()>& change) {
        if (removes) this->beginRemoveRows({}, first, last);
        else this->beginInsertRows({}, first, last);
        change();
        if (removes) this->endRemoveRows();
        else this->endInsertRows();
    }
};

class GameListModel : public RowAnnouncing<QAbstractListModel> {
    Q_OBJECT
public:
    enum Role { RomRole = Qt::UserRole + 1, LabelRole };

    // One entry per catalogue row, in catalogue order.
    struct Entry {
        QString title;            // its "Game Name", as the title lists show it
        QString label;            // as the EMULATOR list shows it; empty: not listed there
        std::string title_lower;
        std::string label_lower;
        std::string rom;          // the row's ROM key
        std::string rom_lower;
    };

    // The model of the process: made on first use beside `events`, which
    // every window of the process shares, and reloaded on each catalogue
    // change it announces.
    static GameListModel& of(AppState& state, AppEvents& events);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Reads the catalogue rows again (announced as a reset).
    void reload();
    // Reads the catalogue rows again and announces the rows that went, came
    // or changed, between about_to_follow and followed.
    void follow();
    // The catalogue rows at these places changed in place: each is announced
    // as changed, unless its title moved it, which follows the catalogue.
    void update(const std::vector<std::size_t>& rows);

    const std::vector<Entry>& entries() const { return entries_; }
    // The catalogue row the model's row `model_row` shows; nullptr when the
    // catalogue no longer holds it.
    const CatalogRow* catalogue_row(int model_row) const;
    // Rows with a title, by title ignoring case (equal ones in catalogue order).
    const std::vector<int>& title_order() const { return title_order_; }
    // Rows with a label, by label ignoring case.
    const std::vector<int>& label_order() const { return label_order_; }

Q_SIGNALS:
    // Around the row announcements of follow(); the entries and orders are
    // whole again at followed.
    void about_to_follow();
    void followed();

private:
    GameListModel(AppState& state, AppEvents& events);
    std::vector<Entry> built_entries() const;
    // The entries from now on, with their orders.
    void take(std::vector<Entry> entries);

    AppState& state_;
    std::vector<Entry> entries_;
    std::vector<int> title_order_;
    std::vector<int> label_order_;
};

// One list's view of the model: the rows its search text lets through, in
// its order.
class GameListFilter : public RowAnnouncing<QAbstractProxyModel> {
    Q_OBJECT
public:
    // titles: the VEXILON and GAME MANAGER lists (every non-empty title, two
    // rows of one title listed twice; the search trimmed, matched in the title
    // ignoring case). labels: the EMULATOR list (a title shared by two games
    // carries the ROM key of the second; the search, not trimmed, matched in
    // the label or the ROM key ignoring case).
    enum class Shows { titles, labels };

    GameListFilter(GameListModel& source, Shows shows, QObject* parent);

    void set_search(const std::string& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int count() const { return static_cast<int>(rows_.size()); }
    const GameListModel& source() const { return source_; }
    // The row here of the model's row `source_row`; -1 when it is not listed.
    int row_of_source(int source_row) const {
        return source_row >= 0 && source_row < static_cast<int>(at_.size()) ? at_[static_cast<size_t>(source_row)] : -1;
    }
    // The entry listed at `row` (which must be listed).
    const GameListModel::Entry& entry(int row) const;
    QString text(int row) const;
    // The first listed row showing `text` exactly; -1 when none.
    int row_of_text(const QString& text) const;
    // The first listed row of the game `rom` (compared trimmed, ignoring
    // case), in catalogue order; -1 when none.
    int row_of_rom(const std::string& rom) const;
    // The row a selection of the game `rom` made in another list highlights
    // here: the game's own row (by its key, never by the text it shows), else
    // in a title list the first row showing the key itself as its title.
    // -1 when none is listed.
    int row_for_game(const std::string& rom) const;

Q_SIGNALS:
    // Around the reset that follows a reload of the model, or the rows
    // announced as the model follows the catalogue (not a search).
    void about_to_reload();
    void reloaded();

private:
    std::vector<int> listed_rows() const;
    void rebuild();
    void take(std::vector<int> rows);
    // A listed row as the filter orders it; unique within the list.
    struct RowKey {
        std::string text_lower, text, rom;
        auto operator<=>(const RowKey&) const = default;
    };
    RowKey key_of(const GameListModel::Entry& e) const;
    void before_follow();
    void after_follow();
    std::vector<RowKey> before_;
    std::vector<QString> before_text_;

    GameListModel& source_;
    Shows shows_;
    std::string needle_;
    std::vector<int> rows_;  // row here -> model row
    std::vector<int> at_;    // model row -> row here, or -1
};

// A game list: a list view of its own filter of the model. The operator's
// selection is told through `picked`; a selection made by the program
// (select_row) is not, and a reload of the model keeps the highlighted game.
class GameListView : public QListView {
    Q_OBJECT
public:
    GameListView(GameListModel& model, GameListFilter::Shows shows, QWidget* parent);

    GameListFilter& filter() { return *filter_; }
    const GameListFilter& filter() const { return *filter_; }
    // Applies the search text; what was highlighted is no longer.
    void set_search(const std::string& text);

    // The highlighted row, -1 for none.
    int selected_row() const;
    // Its text, empty for none.
    QString selected_text() const;
    // The ROM key of the highlighted row (its key role), empty for none:
    // what a handler loads, since two games may show the same text.
    std::string selected_rom() const;
    // The catalogue row highlighted; nullptr for none.
    const CatalogRow* selected_game() const;
    // Highlights `row` as a click would leave it (active, scrolled into
    // view) without telling `picked`. Out of range: nothing.
    void select_row(int row);
    void clear_highlight();

Q_SIGNALS:
    // The operator highlighted a row, or clicked the one highlighted.
    void picked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    GameListFilter* filter_;
    bool quiet_ = false;
    bool quiet_before_reload_ = false;
    QString kept_text_;
    std::string kept_rom_;
};

// Highlights the game `rom` in `view` (row_for_game) as a selection made in
// another list does. When the view does not list it, `clear_search` empties
// the list's search entry, the view lists every game and looks once more;
// a game it still does not list leaves nothing highlighted. Whether it is
// highlighted; the view's `picked` is not told.
bool select_game_in(GameListView& view, const std::string& rom, const std::function<void()>& clear_search);

// The selected game is gone from the catalogue: `view` highlights nothing,
// and a search that now lists nothing (it found the game that went) is
// emptied by `clear_search`, so the view lists every game.
void forget_game_in(GameListView& view, const std::function<void()>& clear_search);

}  // namespace vx::app

/*
 * Turns the catalogue rows into a shared list model, lets a filter per list pick and order rows
 * from it, and shows them in a list view. A catalogue change enters through game_list_changed; the
 * model rebuilds its entries and announces the difference between about_to_follow and followed.
 * The filter copies what it lists at the first signal, works out its own row changes at the
 * second, and wraps both in about_to_reload and reloaded, where the view saves and restores its
 * highlight. Filters hold model row numbers, not entries, so their maps must be rebuilt whenever
 * the entries change.
 */
#include "game_list_model.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QSignalBlocker>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "game_selection.hpp"
#include "guarded.hpp"
#include "list_edit.hpp"
#include "vx/text.hpp"

namespace vx::app {

// ---------------------------------------------------------------- model

GameListModel::GameListModel(AppState& state, AppEvents& events) : RowAnnouncing<QAbstractListModel>(&events), state_(state) {
    // of() finds the model by this name among the direct children of `events`, so the name and the
    // parent passed above must both match what it looks for.
    setObjectName("game_list_model");
    // The catalogue rows are rebuilt before this is heard.
    QObject::connect(&events, &AppEvents::game_list_changed, this, [this, &events](const std::vector<std::size_t>& rows) {
        // An empty list names no particular rows, so the whole catalogue is compared; otherwise
        // the named rows are tried in place first.
        guarded("game list model after a catalogue change", [&] { rows.empty() ? follow() : update(rows); });
        // Once every list shows the new rows: a selected game that went with
        // this change is selected no more, and no view shows it.
        guarded("selection after a catalogue change", [&] { drop_vanished_selection(state_, events); });
    });
    reload();
}

// The model is a QObject child of `events`, which owns and deletes it. Once it exists, later calls
// return it and `state` is not looked at.
GameListModel& GameListModel::of(AppState& state, AppEvents& events) {
    if (auto* found = events.findChild<GameListModel*>("game_list_model", Qt::FindDirectChildrenOnly)) return *found;
    return *new GameListModel(state, events);
}

int GameListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant GameListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Entry& e = entries_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole: return e.title;
        case LabelRole: return e.label;
        case RomRole: return QString::fromStdString(e.rom);
        default: return {};
    }
}

const CatalogRow* GameListModel::catalogue_row(int model_row) const {
    if (model_row < 0 || model_row >= rowCount()) return nullptr;
    const std::string& rom = entries_[static_cast<size_t>(model_row)].rom;
    // The model's rows are the catalogue's, in its order, until the next
    // reload; a catalogue changed without one is searched by the key.
    const std::vector<CatalogRow>& rows = state_.games.rows.rows();
    // The usual case costs one key comparison; the size test comes first because the catalogue may
    // have become shorter than the model.
    if (static_cast<size_t>(model_row) < rows.size() && GameList::row_rom_key(rows[static_cast<size_t>(model_row)]) == rom)
        return &rows[static_cast<size_t>(model_row)];
    return state_.games.rows.find_by_rom(rom);
}

// Announces in place only if the row count and every named title still agree with the entries. All
// rows are checked before the first dataChanged, so a change is told either wholly in place or
// wholly by follow(), never half of each.
void GameListModel::update(const std::vector<std::size_t>& rows) {
    const std::vector<CatalogRow>& catalogue = state_.games.rows.rows();
    if (catalogue.size() != entries_.size()) return follow();
    // A row keeps its key; one whose title changed moves in the title order,
    // which following the catalogue works out.
    for (const std::size_t at : rows)
        if (at >= entries_.size() || catalogue[at].get(GameList::title_key()) != entries_[at].title.toStdString())
            return follow();
    // The entries need no rebuilding here, since their titles were just found equal; the signal
    // makes listeners read the catalogue row again.
    for (const std::size_t at : rows) {
        const QModelIndex changed = index(static_cast<int>(at), 0);
        Q_EMIT dataChanged(changed, changed);
    }
}

void GameListModel::reload() {
    beginResetModel();
    // The swap sits inside the reset because the filters answer modelAboutToBeReset while the old
    // entries are still there, and rebuild on modelReset from the new ones.
    take(built_entries());
    endResetModel();
}

std::vector<GameListModel::Entry> GameListModel::built_entries() const {
    std::vector<Entry> entries;
    const std::vector<CatalogRow>& rows = state_.games.rows.rows();
    entries.reserve(rows.size());
    // Label -> ROM of the labels given so far: a title a second game shares
    // is told apart by that game's ROM key, and one game listed twice is
    // listed once.
    std::unordered_map<std::string, std::string> taken;
    taken.reserve(rows.size());
    for (const CatalogRow& row : rows) {
        Entry e;
        const std::string& title = row.get(GameList::title_key());
        e.title = QString::fromStdString(title);
        e.title_lower = to_lower(title);
        e.rom = GameList::row_rom_key(row);
        // Trimmed and lowered to match the needle row_of_rom makes; `rom` itself stays exact, as
        // follow() matches rows by it.
        e.rom_lower = to_lower(trim(e.rom));
        const std::string trimmed = trim(title);
        // A blank title or a missing key leaves the label empty, which keeps the row out of
        // label_order_ while its entry still holds its place.
        if (!trimmed.empty() && !e.rom.empty()) {
            std::string label = trimmed;
            // With rows (Pac, a), (Pac, b), (Pac, a) in that order, the first is labelled "Pac"
            // and the second "Pac [b]". The third finds "Pac" taken by its own key, keeps that
            // label, and the emplace below refuses it, so it gets none.
            if (const auto t = taken.find(trimmed); t != taken.end() && t->second != e.rom)
                label = trimmed + " [" + e.rom + "]";
            if (taken.emplace(label, e.rom).second) {
                e.label = QString::fromStdString(label);
                e.label_lower = to_lower(label);
            }
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Both orders hold positions in entries_, so they are worked out anew whenever the entries are
// replaced. The caller makes the announcements; nothing is emitted here.
void GameListModel::take(std::vector<Entry> entries) {
    entries_ = std::move(entries);
    title_order_.clear();
    label_order_.clear();
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        // The title is tested untrimmed: one made of spaces is in the title order, though it has
        // no label.
        if (!entries_[static_cast<size_t>(i)].title.isEmpty()) title_order_.push_back(i);
        if (!entries_[static_cast<size_t>(i)].label.isEmpty()) label_order_.push_back(i);
    }
    const auto at = [this](int i) -> const Entry& { return entries_[static_cast<size_t>(i)]; };
    // Stability is what leaves equal titles in catalogue order, and GameListFilter::key_of relies
    // on that.
    std::stable_sort(title_order_.begin(), title_order_.end(),
                     [&](int a, int b) { return at(a).title_lower < at(b).title_lower; });
    // Labels are unique but may differ in case alone, such as "Pac" and "PAC"; the exact text then
    // decides, so the order is fully determined.
    std::stable_sort(label_order_.begin(), label_order_.end(), [&](int a, int b) {
        const Entry& x = at(a);
        const Entry& y = at(b);
        return x.label_lower != y.label_lower ? x.label_lower < y.label_lower : x.label < y.label;
    });
}

// Compares the old and the new entries by ROM key and announces the difference as runs of removed
// and inserted rows, so that views can keep selection and scrolling, which a reset would drop.
void GameListModel::follow() {
    std::vector<Entry> next = built_entries();
    // The catalogue keeps its rows in the order of their keys; a row is
    // known by its key.
    std::vector<const std::string*> before, after;
    // These point at the keys inside entries_ and `next`, so neither may be altered until the edit
    // has been worked out.
    before.reserve(entries_.size());
    after.reserve(next.size());
    for (const Entry& e : entries_) before.push_back(&e.rom);
    for (const Entry& e : next) after.push_back(&e.rom);
    const ListEdit edit =
        sorted_list_edit(before, after, [](const std::string* a, const std::string* b) { return *a < *b; });
    // A label can change though its own row did not: when the first of two games titled "Pac"
    // goes, "Pac [b]" becomes "Pac". The comparison must run before entries_ is edited, and the
    // numbers noted are positions in the new list.
    std::vector<int> changed;
    for (const auto& [was, now] : edit.kept) {
        const Entry& a = entries_[was];
        const Entry& b = next[now];
        if (a.title != b.title || a.label != b.label) changed.push_back(static_cast<int>(now));
    }
    if (edit.removed.empty() && edit.inserted.empty() && changed.empty()) return;
    // Must come before the first edit, as the filters read their old keys and texts from entries_
    // in answer to it.
    Q_EMIT about_to_follow();
    // Between the announcements the entries are the next ones in place of
    // the rows announced so far; the orders are worked out at the end.
    apply_list_edit(edit, entries_, next, [this](bool removes, int first, int last, const std::function<void()>& change) {
        announced_rows(removes, first, last, change);
    });
    take(std::move(next));
    for (const int row : changed) Q_EMIT dataChanged(index(row, 0), index(row, 0));
    Q_EMIT followed();
}

// ---------------------------------------------------------------- filter

GameListFilter::GameListFilter(GameListModel& source, Shows shows, QObject* parent)
    : RowAnnouncing<QAbstractProxyModel>(parent), source_(source), shows_(shows) {
    // The base class does not pass on resets or row changes of its source, so the connections
    // below do it. The call is qualified because virtual dispatch does not reach further than this
    // class in a constructor.
    QAbstractProxyModel::setSourceModel(&source);
    // The filter's reset stays open from this signal until modelReset. about_to_reload goes out
    // before it opens, while the view can still read its selected row, and reloaded after it
    // closes, when rows can be selected again.
    QObject::connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        Q_EMIT about_to_reload();
        beginResetModel();
    });
    QObject::connect(&source, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        endResetModel();
        Q_EMIT reloaded();
    });
    // The model's row insertions and removals are not connected: its neighbours may lie far apart
    // here, so the filter works out its own runs once the model is whole.
    QObject::connect(&source, &GameListModel::about_to_follow, this, [this] { before_follow(); });
    QObject::connect(&source, &GameListModel::followed, this, [this] { after_follow(); });
    QObject::connect(&source, &QAbstractItemModel::dataChanged, this,
                     [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                         // Taken row by row, since a run of model rows need not be a run here;
                         // rows not listed map to an invalid index and are skipped.
                         for (int row = from.row(); row <= to.row(); ++row)
                             if (const QModelIndex here = mapFromSource(source_.index(row, 0)); here.isValid())
                                 Q_EMIT dataChanged(here, here, roles);
                     });
    rebuild();
}

// Compares the prepared needle, not the raw text, so in a title list going from "Pac" to " pac "
// resets nothing and the highlight stays. A real change is a plain reset without about_to_reload,
// so the view does not restore its highlight.
void GameListFilter::set_search(const std::string& text) {
    std::string needle = shows_ == Shows::titles ? to_lower(trim(text)) : to_lower(text);
    if (needle == needle_) return;
    beginResetModel();
    needle_ = std::move(needle);
    rebuild();
    endResetModel();
}

// Walks the order the model has already sorted, so the rows let through come out sorted too.
std::vector<int> GameListFilter::listed_rows() const {
    const auto& entries = source_.entries();
    const auto& order = shows_ == Shows::titles ? source_.title_order() : source_.label_order();
    std::vector<int> rows;
    rows.reserve(order.size());
    for (int i : order) {
        const GameListModel::Entry& e = entries[static_cast<size_t>(i)];
        bool listed = needle_.empty();
        if (!listed) {
            listed = shows_ == Shows::titles
                         ? e.title_lower.find(needle_) != std::string::npos
                         : e.label_lower.find(needle_) != std::string::npos ||
                               e.rom_lower.find(needle_) != std::string::npos;
        }
        if (listed) rows.push_back(i);
    }
    return rows;
}

void GameListFilter::rebuild() { take(listed_rows()); }

// Keeps at_ the inverse of rows_. With five entries and rows_ = {4, 0}, at_ becomes {1, -1, -1,
// -1, 0}.
void GameListFilter::take(std::vector<int> rows) {
    rows_ = std::move(rows);
    at_.assign(source_.entries().size(), -1);
    for (std::size_t row = 0; row < rows_.size(); ++row) at_[static_cast<size_t>(rows_[row])] = static_cast<int>(row);
}

// These keys must sort exactly as listed_rows() orders the rows, because sorted_list_edit is given
// both lists as sorted. Titles leave the exact text out, so "Pac" and "PAC" rank by ROM key, as
// the model's stable sort leaves them.
GameListFilter::RowKey GameListFilter::key_of(const GameListModel::Entry& e) const {
    // The orders of the model: by text ignoring case, equal ones in
    // catalogue order, which is the order of the keys.
    if (shows_ == Shows::titles) return {e.title_lower, {}, e.rom};
    return {e.label_lower, e.label.toStdString(), e.rom};
}

// Copies keys and texts, because the entries they come from are replaced before after_follow()
// needs them.
void GameListFilter::before_follow() {
    Q_EMIT about_to_reload();
    before_.clear();
    before_text_.clear();
    before_.reserve(rows_.size());
    before_text_.reserve(rows_.size());
    for (int row = 0; row < count(); ++row) {
        before_.push_back(key_of(entry(row)));
        before_text_.push_back(text(row));
    }
}

void GameListFilter::after_follow() {
    std::vector<int> next = listed_rows();
    std::vector<RowKey> after;
    after.reserve(next.size());
    for (const int i : next) after.push_back(key_of(source_.entries()[static_cast<size_t>(i)]));
    const ListEdit edit = sorted_list_edit(before_, after);
    // Between the announcements a row that stays shows its next entry; one
    // that goes shows nothing.
    std::vector<int> working(rows_.size(), -1);
    for (const auto& [was, now] : edit.kept) working[was] = next[now];
    rows_ = std::move(working);
    apply_list_edit(edit, rows_, next, [this](bool removes, int first, int last, const std::function<void()>& change) {
        announced_rows(removes, first, last, change);
    });
    take(std::move(next));
    // A kept row can still show another text: in a title list the key ignores case, so "Pac"
    // turned into "PAC" stays in place and has to be announced as changed.
    for (const auto& [was, now] : edit.kept)
        if (before_text_[was] != text(static_cast<int>(now)))
            Q_EMIT dataChanged(index(static_cast<int>(now), 0), index(static_cast<int>(now), 0));
    before_.clear();
    before_text_.clear();
    Q_EMIT reloaded();
}

int GameListFilter::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int GameListFilter::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QModelIndex GameListFilter::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || column != 0 || row < 0 || row >= count()) return {};
    return createIndex(row, column);
}

QModelIndex GameListFilter::parent(const QModelIndex&) const { return {}; }

// While rows are being announced a departing row holds -1, for which the model gives an invalid
// index.
QModelIndex GameListFilter::mapToSource(const QModelIndex& proxy) const {
    if (!proxy.isValid() || proxy.row() >= count()) return {};
    return source_.index(rows_[static_cast<size_t>(proxy.row())], 0);
}

QModelIndex GameListFilter::mapFromSource(const QModelIndex& source) const {
    if (!source.isValid() || source.row() >= static_cast<int>(at_.size())) return {};
    const int row = at_[static_cast<size_t>(source.row())];
    return row < 0 ? QModelIndex() : index(row, 0);
}

// The text depends on the kind of list, whereas the model's display role is the title; other roles
// are read from the model through mapToSource.
QVariant GameListFilter::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole && index.isValid() && index.row() < count()) return text(index.row());
    return QAbstractProxyModel::data(index, role);
}

const GameListModel::Entry& GameListFilter::entry(int row) const {
    static const GameListModel::Entry none;
    const int at = rows_[static_cast<size_t>(row)];
    return at < 0 ? none : source_.entries()[static_cast<size_t>(at)];
}

QString GameListFilter::text(int row) const {
    const GameListModel::Entry& e = entry(row);
    return shows_ == Shows::titles ? e.title : e.label;
}

int GameListFilter::row_of_text(const QString& text) const {
    for (int row = 0; row < count(); ++row)
        if (this->text(row) == text) return row;
    return -1;
}

// Searches in catalogue order, so of several listed rows with this key the first in the catalogue
// wins, not the topmost on screen. A blank key matches nothing.
int GameListFilter::row_of_rom(const std::string& rom) const {
    const std::string needle = to_lower(trim(rom));
    if (needle.empty()) return -1;
    const auto& entries = source_.entries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (at_[i] >= 0 && entries[i].rom_lower == needle) return at_[i];
    return -1;
}

int GameListFilter::row_for_game(const std::string& rom) const {
    if (const int row = row_of_rom(rom); row >= 0 || shows_ == Shows::labels) return row;
    return row_of_text(QString::fromStdString(trim(rom)));
}

// ---------------------------------------------------------------- view

GameListView::GameListView(GameListModel& model, GameListFilter::Shows shows, QWidget* parent)
    : QListView(parent), filter_(new GameListFilter(model, shows, this)) {
    // Must precede the connection to selectionModel() below, because setModel() installs a new
    // selection model.
    setModel(filter_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line per title: the view lays out 100,000 rows without measuring each.
    setUniformItemSizes(true);
    QObject::connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!quiet_) Q_EMIT picked();
    });
    // The operator's place in this list does not move because another list
    // or a save changed the catalogue.
    QObject::connect(filter_, &GameListFilter::about_to_reload, this, [this] {
        // Rows that come and go move the highlight without the operator.
        quiet_before_reload_ = quiet_;
        // Stays set until reloaded puts the saved value back, so the two signals must come in
        // pairs.
        quiet_ = true;
        const int row = selected_row();
        kept_text_ = row < 0 ? QString() : filter_->text(row);
        kept_rom_ = row < 0 ? std::string() : filter_->entry(row).rom;
    });
    QObject::connect(filter_, &GameListFilter::reloaded, this, [this] {
        // A highlight the announced rows kept stays where the operator
        // scrolled; one a reset dropped is found again and shown.
        const int now = selected_row();
        // An empty kept_text_ means there is nothing to restore, so clearing it skips the search
        // and the scrolling below.
        if (now >= 0 && filter_->entry(now).rom == kept_rom_ && filter_->text(now) == kept_text_) kept_text_.clear();
        if (!kept_text_.isEmpty()) {
            int row = filter_->row_of_rom(kept_rom_);
            if (row < 0 || filter_->text(row) != kept_text_) row = filter_->row_of_text(kept_text_);
            kept_text_.clear();
            select_row(row);
        }
        quiet_ = quiet_before_reload_;
    });
}

void GameListView::set_search(const std::string& text) {
    const bool was = quiet_;
    quiet_ = true;
    filter_->set_search(text);
    quiet_ = was;
}

int GameListView::selected_row() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

QString GameListView::selected_text() const {
    const int row = selected_row();
    return row < 0 ? QString() : filter_->text(row);
}

std::string GameListView::selected_rom() const {
    const int row = selected_row();
    return row < 0 ? std::string() : filter_->index(row, 0).data(GameListModel::RomRole).toString().toStdString();
}

const CatalogRow* GameListView::selected_game() const {
    const int row = selected_row();
    return row < 0 ? nullptr : filter_->source().catalogue_row(filter_->mapToSource(filter_->index(row, 0)).row());
}

// A press on another row is told through selectionChanged, so picked is emitted here only for a
// row highlighted before the press and still highlighted after it; one press is not told twice.
void GameListView::mousePressEvent(QMouseEvent* event) {
    // A press on the row already highlighted changes no selection, yet the
    // operator asked for that game (again, after NEW GAME cleared the editor).
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool was_highlighted = at.isValid() && selectionModel()->isSelected(at);
    QListView::mousePressEvent(event);
    if (was_highlighted && !quiet_ && event->button() == Qt::LeftButton && selectionModel()->isSelected(at))
        Q_EMIT picked();
}

// Saves and restores quiet_ rather than clearing it, as this also runs inside the reloaded
// handler, where it must stay set.
void GameListView::select_row(int row) {
    const QModelIndex at = filter_->index(row, 0);
    if (!at.isValid()) return;
    const bool was = quiet_;
    quiet_ = true;
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    quiet_ = was;
    scrollTo(at);
}

void GameListView::clear_highlight() {
    const bool was = quiet_;
    quiet_ = true;
    selectionModel()->clearSelection();
    // clearSelection() leaves the current index alone, so it is dropped separately; NoUpdate keeps
    // this call from touching the selection.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    quiet_ = was;
}

void forget_game_in(GameListView& view, const std::function<void()>& clear_search) {
    view.clear_highlight();
    if (view.filter().count() > 0) return;
    if (clear_search) clear_search();
    // The view's own needle is emptied even when no `clear_search` was given; if the callback has
    // already done so, this call returns early.
    view.set_search(std::string());
}

// Looks under the present search first, so a search that already lists the game is kept.
bool select_game_in(GameListView& view, const std::string& rom, const std::function<void()>& clear_search) {
    int row = view.filter().row_for_game(rom);
    if (row < 0) {
        if (clear_search) clear_search();
        view.set_search(std::string());
        row = view.filter().row_for_game(rom);
    }
    if (row < 0) {
        // Otherwise the highlight would stay on a game other than the one asked for.
        view.clear_highlight();
        return false;
    }
    view.select_row(row);
    return true;
}

}  // namespace vx::app

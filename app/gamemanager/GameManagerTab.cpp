#include "GameManagerTab.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "external_game_files.hpp"
#include "game_library.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "ModernButton.hpp"
#include "Theme.hpp"
#include "event_bindings.hpp"
#include "fonts.hpp"
#include "game_library.hpp"
#include "game_db_save.hpp"
#include "game_transfer.hpp"
#include "gm_assignment_part.hpp"
#include "gm_editor.hpp"
#include "guarded.hpp"
#include "keymap_save.hpp"
#include "game_list_model.hpp"
#include "reference_libraries.hpp"
#include "save_queue.hpp"
#include "vx/text.hpp"
#include "vx_theme.hpp"
#include "whole_rows.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The workspace's boxes that files of their own build; each adds one line here.
std::vector<std::unique_ptr<GmWorkspacePart>> make_workspace_parts() {
    std::vector<std::unique_ptr<GmWorkspacePart>> parts;
    parts.push_back(make_gm_assignment_part());
    return parts;
}

QLabel* caption(QWidget* parent, const std::string& text, const std::string& colour, int points, bool bold = true) {
    auto* l = new QLabel(q(text), parent);
    l->setFont(make_font(UI_FAMILY, points, bold ? "bold" : ""));
    l->setStyleSheet(QString("color: %1; background: transparent; border: none;").arg(q(colour)));
    return l;
}

// A label `chars` characters wide, as the editor's and the events' labels
// are, and never narrower than its own text: capitals run wider than the
// average character, and a squeezed row cut "SCREENSAVER START:".
QLabel* fixed_label(QWidget* parent, const std::string& text, int chars) {
    auto* l = caption(parent, text, color("TEXT_DIM"), 9, false);
    l->setMinimumWidth(std::max(l->fontMetrics().averageCharWidth() * chars, l->minimumSizeHint().width()));
    return l;
}

QLabel* value_label(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setFont(make_font(MONO_FAMILY, 9));
    l->setStyleSheet(QString("color: %1; background: transparent; border: none;").arg(q(color("TEXT"))));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The workspace's pages keep a narrow margin: the 720-pixel minimum has no
// height to spare around them.
constexpr int PAGE_MARGIN = 2;
// The lines the Details view of the workspace shows.
constexpr int DETAILS_LINES = 6;

QWidget* placeholder(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    return w;
}

}  // namespace

GameManagerTab::GameManagerTab(TabHost& host) : AppTab(host), fields_(gm_field_defaults()) {}

GameManagerTab::~GameManagerTab() = default;

void GameManagerTab::handler(const char* what, const std::function<void()>& work) {
    guarded(std::string("GAME MANAGER tab: ") + what, work);
}

void GameManagerTab::for_parts(const char* what, const std::function<void(GmWorkspacePart&)>& work) {
    for (auto& part : parts_) guarded(std::string("GAME MANAGER workspace: ") + what, [&] { work(*part); });
}

QFrame* GameManagerTab::card(QWidget* parent, const std::string& name) {
    const Theme& theme = host_.theme();
    auto* f = new QFrame(parent);
    f->setObjectName(q(name));
    f->setStyleSheet(QString("QFrame#%1 { background: %2; border: 1px solid %3; }")
                         .arg(q(name), q(theme._theme_color("gm", "card_bg", color("CHARCOAL"))),
                              q(theme._theme_color("gm", "card_border_bg", color("SURFACE_LIGHT")))));
    return f;
}

ModernButton* GameManagerTab::make_button(QWidget* parent, const std::string& text, int width, const std::string& bg,
                                          const std::string& fg, std::function<void()> action) {
    ModernButtonOptions o;
    o.text = text;
    o.bg = color(bg);
    o.fg = fg;
    o.width = width;
    o.font = make_font(UI_FAMILY, 8, "bold");
    o.command = [this, text, action = std::move(action)] { handler(text.c_str(), action); };
    auto* b = new ModernButton(parent, o);
    buttons_[text] = b;
    return b;
}

ModernButton* GameManagerTab::button(const std::string& text) const {
    auto it = buttons_.find(text);
    return it == buttons_.end() ? nullptr : it->second.data();
}

QWidget* GameManagerTab::field_widget(const std::string& key) const {
    auto it = field_widgets_.find(key);
    return it == field_widgets_.end() ? nullptr : it->second.data();
}

// ---------------------------------------------------------------- layout

void GameManagerTab::build(QWidget* frame) {
    AppTab::build(frame);
    auto* outer = frame->layout() ? frame->layout() : new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* canvas = new QWidget(frame);
    canvas->setObjectName("gm_canvas");
    canvas->setStyleSheet(QString("QWidget#gm_canvas { background: %1; }").arg(q(color("BG"))));
    outer->addWidget(canvas);
    auto* grid = new QGridLayout(canvas);
    // The tab's QUIT floats 10 pixels down at the top right: the cards start
    // below it.
    grid->setContentsMargins(20, 32, 20, 20);
    grid->setSpacing(10);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 2);

    auto* library = card(canvas, "gm_library_card");
    build_library_card(library);
    grid->addWidget(library, 0, 0);

    auto* right = card(canvas, "gm_right_card");
    auto* right_col = new QVBoxLayout(right);
    right_col->setContentsMargins(10, 6, 10, 6);
    auto* cards = new QHBoxLayout();
    cards->addWidget(build_editor_card(right), 3);
    cards->addWidget(build_events_card(right), 2);
    right_col->addLayout(cards, 1);
    auto* actions = new QHBoxLayout();
    actions->addWidget(make_button(right, "LOAD DB", 9, "SURFACE_LIGHT", "#ffffff", [this] { gm_reload_db(); }));
    actions->addWidget(make_button(right, "SAVE DB", 9, "SURFACE_LIGHT", "#ffffff", [this] { _save_game_db(host_, alive()); }));
    actions->addWidget(make_button(right, "SAVE CHANGES", 13, "SYS", "#000000", [this] { gm_save_changes(); }));
    actions->addWidget(make_button(right, "DELETE GAME", 12, "DANGER", "#ffffff", [this] { gm_delete_game(); }));
    actions->addStretch(1);
    right_col->addLayout(actions);
    grid->addWidget(right, 0, 1);

    auto* bottom = card(canvas, "gm_workspace_card");
    build_workspace(bottom);
    grid->addWidget(bottom, 1, 0, 1, 2);

    built_ = true;
    parts_ = make_workspace_parts();
    for_parts("build", [this](GmWorkspacePart& p) { p.build(*this); });
    show_fields();

    QObject::connect(&host_.events(), &AppEvents::led_state_changed, canvas,
                     [this] { handler("button grid redraw", [this] { _gm_sync_button_assignment_colors(); }); });
    QObject::connect(&host_.events(), &AppEvents::libraries_changed, canvas,
                     [this](const std::string&) { handler("reference lists", [this] { _gm_refresh_reference_lists(); }); });
    // A record changed elsewhere (another window, an import, the
    // self-test's clean-up) is shown or merged, never written back unseen.
    QObject::connect(&host_.events(), &AppEvents::game_db_changed, canvas, [this](const std::vector<std::string>& keys) {
        handler("editor after a database change", [&] { follow_record_change(keys); });
    });

    // The list then loads its first game.
    _refresh_gm_list(true);
}

namespace {

// A released key in the search entry refills the list.
class KeyRelease : public QObject {
public:
    KeyRelease(QObject* parent, std::function<void()> on_release) : QObject(parent), on_release_(std::move(on_release)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) on_release_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_release_;
};

}  // namespace

void GameManagerTab::build_library_card(QWidget* c) {
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(6);
    col->addWidget(caption(c, "GAME LIBRARY", color("SUCCESS"), 11));
    gm_count_ = caption(c, "", color("TEXT_DIM"), 8, false);
    gm_count_->setObjectName("gm_count_var");
    col->addWidget(gm_count_);

    auto* search_row = new QHBoxLayout();
    gm_search_ = new QLineEdit(c);
    gm_search_->setObjectName("gm_search");
    gm_search_->setFont(make_font(MONO_FAMILY, 10));
    host_.theme()._style_search_entry(gm_search_, "gm");
    gm_search_->installEventFilter(
        new KeyRelease(gm_search_, [this] { handler("search", [this] { _refresh_gm_list(true); }); }));
    search_row->addWidget(gm_search_, 1);
    search_row->addWidget(make_button(c, "NEW GAME", 10, "SURFACE_LIGHT", "#ffffff", [this] { gm_new_game(); }));
    col->addLayout(search_row);

    // The catalogue every list shows is the model's, which the catalogue's
    // load and writes keep up to date.
    gm_list_ = new GameListView(GameListModel::of(state_, host_.events()), GameListFilter::Shows::titles, c);
    gm_list_->setObjectName("gm_list");
    gm_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    host_.theme()._apply_listbox_theme(gm_list_, "gm");
    host_.theme()._style_scrollbar(gm_list_->verticalScrollBar());
    // The list takes the card's spare height and asks for none of its own:
    // its usual height would set the cards' row taller than the 720-pixel
    // minimum leaves it beside the workspace.
    gm_list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    gm_list_->setMinimumHeight(whole_rows_height(gm_list_, 3));
    QObject::connect(gm_list_, &GameListView::picked, c, [this] { handler("game list", [this] { _gm_pick(); }); });
    // A game picked in any list, this one included, is highlighted here and
    // loaded into the editor; a selected game that is gone leaves the editor.
    // The count line follows the rows the list shows.
    QObject::connect(&host_.events(), &AppEvents::game_selected, gm_list_,
                     [this](const std::string& rom, const std::string&, const json& record, const json&) {
                         if (rom.empty()) handler("the selected game is gone", [&] { show_no_game(); });
                         else handler("the selected game", [&] { show_selected_game(rom, record); });
                     });
    QObject::connect(&gm_list_->filter(), &QAbstractItemModel::modelReset, gm_list_,
                     [this] { handler("count line", [this] { show_count_line(); }); });
    // A write that changes rows in place (or none: two records of one game
    // made one) changes the record count all the same.
    QObject::connect(&host_.events(), &AppEvents::game_list_changed, gm_list_,
                     [this] { handler("count line", [this] { show_count_line(); }); });
    // NEW GAME of another window's game library.
    QObject::connect(&host_.events(), &AppEvents::new_game_requested, gm_list_,
                     [this] { handler("new game", [this] { gm_new_game(); }); });
    col->addWidget(gm_list_, 1);
}

QWidget* GameManagerTab::build_editor_card(QWidget* parent) {
    auto* c = new QWidget(parent);
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);
    col->addWidget(caption(c, "EDITOR", color("SUCCESS"), 11));
    // The entries in one column, the read-only values and the description
    // in a second beside them: one column of twelve rows is taller than the
    // cards' row has room for in the 720-pixel minimum.
    auto* columns = new QHBoxLayout();
    columns->setSpacing(10);
    auto* form = new QGridLayout();
    form->setHorizontalSpacing(6);
    form->setVerticalSpacing(2);
    int row = 0;
    for (const auto& f : GM_CATALOG_FIELDS) {
        form->addWidget(fixed_label(c, std::string(f.label) + ":", 12), row, 0);
        auto* entry = new QLineEdit(c);
        entry->setObjectName(q(std::string("gm_field_") + f.key));
        entry->setFont(make_font(MONO_FAMILY, 9));
        const std::string key = f.key;
        QObject::connect(entry, &QLineEdit::textEdited, c, [this, key](const QString& t) { fields_[key] = t.toStdString(); });
        field_widgets_[key] = entry;
        form->addWidget(entry, row++, 1);
    }
    form->setColumnStretch(1, 1);
    const auto at_top = [&](QGridLayout* grid, int stretch) {
        auto* stack = new QVBoxLayout();
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addLayout(grid);
        stack->addStretch(1);
        columns->addLayout(stack, stretch);
    };
    at_top(form, 3);

    auto* values = new QGridLayout();
    values->setHorizontalSpacing(6);
    values->setVerticalSpacing(2);
    row = 0;
    std::vector<std::pair<std::string, std::string>> read_only = {{"rom_key", "ROM Key"}};
    for (const auto& m : GM_METADATA_FIELDS)
        if (std::string(m.key) != "description") read_only.emplace_back(m.key, m.label);
    for (const auto& [key, label] : read_only) {
        values->addWidget(fixed_label(c, label + ":", 12), row, 0);
        auto* value = value_label(c);
        value->setObjectName(q("gm_field_" + key));
        field_widgets_[key] = value;
        values->addWidget(value, row++, 1);
    }
    values->addWidget(fixed_label(c, "Description:", 12), row++, 0, 1, 2);
    auto* description = value_label(c);
    description->setObjectName("gm_field_description");
    description->setWordWrap(true);
    description->setMaximumWidth(360);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Five lines at most beside the EVENTS card: a longer text would make
    // the cards' row taller than the 720-pixel minimum leaves it.
    description->setMaximumHeight(description->fontMetrics().lineSpacing() * 5);
    field_widgets_["description"] = description;
    values->addWidget(description, row++, 0, 1, 2);
    values->setColumnStretch(1, 1);
    at_top(values, 2);
    col->addLayout(columns, 1);
    return c;
}

QWidget* GameManagerTab::build_events_card(QWidget* parent) {
    auto* c = new QWidget(parent);
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(caption(c, "EVENTS", color("P1"), 11));
    auto* form = new QGridLayout();
    int row = 0;
    for (const std::string& event : _gm_known_events()) {
        std::string label = event;
        std::replace(label.begin(), label.end(), '_', ' ');
        form->addWidget(fixed_label(c, label + ":", 18), row, 0);
        auto* value = value_label(c);
        const std::string key = gm_event_field(event);
        value->setObjectName(q(key));
        field_widgets_[key] = value;
        form->addWidget(value, row++, 1);
    }
    form->setColumnStretch(1, 1);
    col->addLayout(form);
    col->addStretch(1);
    return c;
}

void GameManagerTab::build_workspace(QWidget* c) {
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(6, 4, 6, 6);
    col->setSpacing(2);
    auto* line = new QFrame(c);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background: %1; border: none;").arg(q(color("SURFACE_LIGHT"))));
    col->addWidget(line);
    col->addWidget(caption(c, "WORKSPACE", color("P1"), 11));
    workspace_ = new QTabWidget(c);
    workspace_->setObjectName("gm_workspace");
    col->addWidget(workspace_, 1);

    workspace_->addTab(build_profile_page(), "Profile");

    auto* events_page = new QWidget(workspace_);
    auto* events_col = new QVBoxLayout(events_page);
    events_col->setContentsMargins(PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN);
    event_assignment_frame_ = placeholder(events_page, "gm_event_assignment");
    events_col->addWidget(event_assignment_frame_);
    auto* preview = value_label(events_page);
    preview->setObjectName("preview_status");
    field_widgets_["preview_status"] = preview;
    events_col->addWidget(preview);
    // The box keeps its captions, lists and buttons together at the top; the
    // page's spare height stays below them.
    events_col->addStretch(1);
    workspace_->addTab(events_page, "Event Assignments");

    auto* maps_page = new QWidget(workspace_);
    // The grid and the preview side by side: one above the other they are
    // taller than the workspace is in the 720-pixel minimum. The grid's
    // buttons narrow there to their captions; the preview keeps the width of
    // its full plan.
    auto* maps_row = new QHBoxLayout(maps_page);
    maps_row->setContentsMargins(PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN);
    maps_row->setSpacing(4);
    button_map_frame_ = placeholder(maps_page, "gm_button_map_assignments");
    map_preview_frame_ = placeholder(maps_page, "gm_map_preview");
    maps_row->addWidget(button_map_frame_, 3);
    maps_row->addWidget(map_preview_frame_, 2);
    workspace_->addTab(maps_page, "Button Maps + Preview");
}

QWidget* GameManagerTab::build_profile_page() {
    auto* page = new QWidget(workspace_);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN, PAGE_MARGIN);
    col->setSpacing(4);
    auto* cells = new QHBoxLayout();
    cells->addWidget(caption(page, "Vendor:", color("TEXT_DIM"), 9, false));
    auto* vendor = new QLineEdit(page);
    vendor->setObjectName("gm_field_vendor");
    vendor->setFont(make_font(MONO_FAMILY, 9));
    QObject::connect(vendor, &QLineEdit::textEdited, page, [this](const QString& t) { fields_["vendor"] = t.toStdString(); });
    field_widgets_["vendor"] = vendor;
    cells->addWidget(vendor, 1);
    const auto choice = [&](const char* label, const std::string& key, const std::vector<std::string>& items) {
        cells->addWidget(caption(page, label, color("TEXT_DIM"), 9, false));
        auto* combo = new QComboBox(page);
        combo->setObjectName(q("gm_field_" + key));
        combo->setEditable(false);
        combo->setFont(make_font(MONO_FAMILY, 9));
        for (const auto& item : items) combo->addItem(q(item));
        QObject::connect(combo, &QComboBox::currentTextChanged, page,
                         [this, key](const QString& t) { fields_[key] = t.toStdString(); });
        field_widgets_[key] = combo;
        cells->addWidget(combo);
    };
    choice("Controller:", "controller_mode", gm_controller_modes());
    choice("Policy:", "lighting_policy", gm_lighting_policies());
    cells->addWidget(caption(page, "Events:", color("TEXT_DIM"), 9, false));
    auto* summary = value_label(page);
    summary->setObjectName("event_summary");
    // The summary of a profile with many events is one long line: it wraps
    // in its cell rather than widening the tab past the window or being cut
    // at the cell's edge, in four lines at most, which the page has room for
    // above QUICK ASSIGN in the 720-pixel minimum.
    summary->setMinimumWidth(summary->fontMetrics().averageCharWidth() * 20);
    summary->setWordWrap(true);
    summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summary->setMaximumHeight(summary->fontMetrics().lineSpacing() * 4);
    field_widgets_["event_summary"] = summary;
    cells->addWidget(summary, 2);
    col->addLayout(cells);

    // QUICK ASSIGN with the details and the override beside it: one above
    // the other they are taller than the workspace in the 720-pixel minimum.
    auto* blocks = new QHBoxLayout();
    quick_assign_frame_ = placeholder(page, "gm_quick_assign");
    blocks->addWidget(quick_assign_frame_, 3);
    auto* details = new QVBoxLayout();
    details->setSpacing(4);
    blocks->addLayout(details, 2);
    col->addLayout(blocks);

    details->addWidget(caption(page, "Details:", color("TEXT_DIM"), 9, false));
    event_details_ = new QPlainTextEdit(page);
    event_details_->setObjectName("event_details");
    event_details_->setReadOnly(true);
    event_details_->setFont(make_font(MONO_FAMILY, 9));
    // Six whole lines: the frame and the document's margins above and below
    // them, nothing of a seventh.
    event_details_->setFixedHeight(event_details_->fontMetrics().lineSpacing() * DETAILS_LINES +
                                   2 * event_details_->frameWidth() +
                                   2 * static_cast<int>(event_details_->document()->documentMargin()));
    host_.theme()._style_scrollbar(event_details_->verticalScrollBar());
    details->addWidget(event_details_);

    override_check_ = new QCheckBox("Enable Override", page);
    override_check_->setObjectName("override_enabled_var");
    override_check_->setFont(make_font(UI_FAMILY, 9));
    override_check_->setStyleSheet(QString("color: %1;").arg(q(color("TEXT"))));
    override_check_->setChecked(state_.games.override_enabled);
    QObject::connect(override_check_, &QCheckBox::toggled, page, [this](bool on) { state_.games.override_enabled = on; });
    details->addWidget(override_check_);
    details->addStretch(1);
    col->addStretch(1);
    return page;
}

// ---------------------------------------------------------------- fields

bool GameManagerTab::has_gm_field(const std::string& key) const { return built_ && fields_.contains(key); }

std::string GameManagerTab::gm_field(const std::string& key) const {
    auto it = fields_.find(key);
    return it != fields_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void GameManagerTab::set_gm_field(const std::string& key, const std::string& value) {
    fields_[key] = value;
    QWidget* w = field_widget(key);
    if (auto* entry = qobject_cast<QLineEdit*>(w)) {
        entry->setText(q(value));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(q(value));
        // A wrapped text may be cut at its last line: the whole of it is
        // the tool tip.
        if (label->wordWrap()) label->setToolTip(q(value));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const QSignalBlocker quiet(combo);
        if (combo->findText(q(value)) < 0) combo->addItem(q(value));
        combo->setCurrentText(q(value));
    }
}

void GameManagerTab::show_fields() {
    const json shown = fields_;
    for (auto it = shown.begin(); it != shown.end(); ++it)
        if (it->is_string()) set_gm_field(it.key(), it->get<std::string>());
}

void GameManagerTab::show_details(const std::string& text) {
    if (!event_details_) return;
    event_details_->setReadOnly(false);
    event_details_->setPlainText(q(text));
    event_details_->setReadOnly(true);
}

std::string GameManagerTab::event_details() const {
    return event_details_ ? event_details_->toPlainText().toStdString() : std::string();
}

bool GameManagerTab::override_enabled() const { return state_.games.override_enabled; }

void GameManagerTab::set_override_enabled(bool on) {
    state_.games.override_enabled = on;
    if (override_check_) {
        const QSignalBlocker quiet(override_check_);
        override_check_->setChecked(on);
    }
}

std::string GameManagerTab::count_line() const { return gm_count_ ? gm_count_->text().toStdString() : std::string(); }

void GameManagerTab::_gm_sync_button_assignment_colors() {
    for_parts("grid colours", [](GmWorkspacePart& p) { p.sync_button_colors(); });
}

void GameManagerTab::_gm_refresh_reference_lists() {
    if (!built_) return;
    for_parts("reference lists", [](GmWorkspacePart& p) { p.refresh_reference_lists(); });
}

// ---------------------------------------------------------------- list

void GameManagerTab::clear_gm_search() {
    if (gm_search_) gm_search_->clear();
}

void GameManagerTab::set_gm_search(const std::string& text) {
    if (!gm_search_) return;
    gm_search_->setText(q(text));
    _refresh_gm_list(true);
}

void GameManagerTab::_refresh_gm_list(bool autoselect) {
    if (!gm_list_) return;
    gm_list_->set_search(gm_search_ ? gm_search_->text().toStdString() : std::string());
    show_count_line();
    if (autoselect && gm_list_->filter().count() > 0) {
        gm_list_->select_row(0);
        _gm_pick();
    }
}

void GameManagerTab::show_count_line() {
    if (!gm_list_ || !gm_count_) return;
    const bool query = gm_search_ && !trim(gm_search_->text().toStdString()).empty();
    guarded("GAME MANAGER count line", [&] {
        const std::string file = state_.paths.game_db_path.filename().string();
        gm_count_->setText(q(gm_count_line(state_.games.db().size(), file, state_.games.rows.rows().size(),
                                           static_cast<size_t>(gm_list_->filter().count()), query)));
    });
}

bool GameManagerTab::select_listed_game(const std::string& rom, bool trigger_handler) {
    if (!gm_list_) return false;
    const bool found = select_game_in(*gm_list_, rom, [this] { clear_gm_search(); });
    if (found && trigger_handler) _on_gm_select();
    return found;
}

void GameManagerTab::select_and_load(const std::string& rom) {
    if (!gm_list_) return;
    const int row = gm_list_->filter().row_of_rom(rom);
    if (row < 0) return;
    gm_list_->select_row(row);
    // The selected game written again is only shown again; a game saved
    // under a new key becomes the selection.
    if (to_lower(state_.games.selected_rom()) == to_lower(rom)) _on_gm_select();
    else _gm_pick();
}

void GameManagerTab::_on_gm_select() {
    if (!gm_list_) return;
    const CatalogRow* found = gm_list_->selected_game();
    if (!found) return;
    const CatalogRow row = *found;
    std::string rom = _row_rom_key(row);
    const auto [record, db_key] = _db_entry(state_.games.db(), rom);
    if (!db_key.empty()) rom = db_key;
    load_into_editor(row, rom, record);
}

void GameManagerTab::show_selected_game(const std::string& rom, const json& record) {
    if (!gm_list_ || !select_game_in(*gm_list_, rom, [this] { clear_gm_search(); })) return;
    const CatalogRow* found = gm_list_->selected_game();
    if (!found) return;
    const CatalogRow row = *found;
    load_into_editor(row, rom, record.is_object() ? record : json::object());
}

void GameManagerTab::load_into_editor(const CatalogRow& row, const std::string& rom, const json& record) {
    gm_selected_rom_ = rom;

    const GmLoadedRecord loaded = gm_load_record(record, row, rom);
    fields_ = loaded.fields;
    set_override_enabled(loaded.override_enabled);
    show_fields();
    show_details(loaded.details);

    if (ReferenceLibraries* libraries = host_.libraries(); libraries && !reloading_saved_)
        guarded("GAME MANAGER keymap library", [&] { libraries->_refresh_keymap_library(); });
    for_parts("record", [&](GmWorkspacePart& p) { p.record_loaded(rom, record); });
    set_gm_field("preview_status", "Preview: Ready");
    loaded_ = Loaded{rom, loaded.fields, fields_, record, loaded.override_enabled};
}

// The selection loads the game's colours into the LED state, which the
// button grid follows, and every list (this one too) shows the game.
void GameManagerTab::_gm_pick() {
    if (!gm_list_) return;
    if (const CatalogRow* row = gm_list_->selected_game()) host_.select_game(_row_rom_key(*row), "gm");
}

void GameManagerTab::show_no_game() {
    if (!gm_list_) return;
    forget_game_in(*gm_list_, [this] { clear_gm_search(); });
    show_count_line();
    gm_new_game();
}

// ---------------------------------------------------------------- operations

void GameManagerTab::gm_new_game() {
    if (!built_) return;
    gm_selected_rom_ = std::string();
    loaded_.reset();
    fields_ = gm_field_defaults();
    show_fields();
    show_details("");
    if (ReferenceLibraries* libraries = host_.libraries())
        guarded("GAME MANAGER keymap library", [&] { libraries->_refresh_keymap_library(); });
    for_parts("clear", [](GmWorkspacePart& p) { p.record_cleared(); });
    set_override_enabled(true);
}

bool GameManagerTab::has_unsaved_edits() const {
    if (!loaded_) return false;
    for (const auto& [key, shown] : loaded_->shown.items())
        if (key != "preview_status" && fields_.value(key, json()) != shown) return true;
    return false;
}

void GameManagerTab::follow_record_change(const std::vector<std::string>& keys) {
    if (!loaded_ || !gm_selected_rom_ || gm_selected_rom_->empty()) return;
    const std::string rom = to_lower(trim(loaded_->key));
    if (!keys.empty() && std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return to_lower(trim(k)) == rom; }))
        return;
    const CatalogRow* found = state_.games.rows.find_by_rom(rom);
    if (!found) {
        gm_new_game();
        return;
    }
    const CatalogRow row = *found;
    const auto [record, db_key] = _db_entry(state_.games.db(), loaded_->key);
    const std::string key = db_key.empty() ? loaded_->key : db_key;
    const GmLoadedRecord fresh = gm_load_record(record, row, key);
    if (fresh.fields == loaded_->record_fields || has_unsaved_edits()) return;
    gm_selected_rom_ = key;
    fields_ = fresh.fields;
    set_override_enabled(fresh.override_enabled);
    show_fields();
    show_details(fresh.details);
    for_parts("record", [&](GmWorkspacePart& p) { p.record_loaded(key, record); });
    set_gm_field("preview_status", "Preview: Ready");
    loaded_ = Loaded{key, fresh.fields, fields_, record, fresh.override_enabled};
}

RecordChange GameManagerTab::record_change_to_save(const std::string& target) const {
    std::optional<CatalogRow> base_row;
    if (const CatalogRow* r = state_.games.rows.find_by_rom(game_key(target))) base_row = *r;
    const bool same_game = loaded_ && game_key(loaded_->key) == game_key(target);
    GmLoadedState loaded;
    if (same_game) loaded = {loaded_->record, loaded_->shown, loaded_->override_enabled};
    return gm_record_change(target, fields_, state_.games.override_enabled, base_row ? &*base_row : nullptr,
                            same_game ? &loaded : nullptr);
}

void GameManagerTab::gm_reload_db() {
    // Every game list follows the catalogue's announcement of the load,
    // whose rows have the external game files read again; this list then
    // loads its first game, which the other lists select.
    guarded("LOAD DB: external game files", [this] { _reload_external_game_files(state_); });
    state_.games.load(state_.paths.game_db_path);
    if (const auto& unread = state_.games.unread_file()) {
        host_.dialogs().warning("Game Database", GameCatalogue::unread_file_notice(*unread));
        state_.games.told_of_unread_file();
    }
    _refresh_gm_list(true);
    guarded("LOAD DB: reference lists", [this] { Q_EMIT host_.events().libraries_changed("gm_reload_db"); });
}

void GameManagerTab::gm_save_changes() {
    Dialogs& dialogs = host_.dialogs();
    if (const auto& writing = state_.games.writing()) {
        // The waiting write started from the catalogue as it was; this one
        // follows from the editor, which keeps its edits, once that one is done.
        dialogs.information("Saving", save_waiting_text(*writing));
        return;
    }
    const GmSaveKey check = gm_save_key(fields_);
    if (!check.ok()) {
        dialogs.warning(check.error_title, check.error_text);
        return;
    }
    save_game_change(record_change_to_save(check.key), 0);
}

void GameManagerTab::save_game_change(RecordChange change, int round) {
    // A refused write leaves the catalogue as it was; the edits stay in the
    // editor, unsaved, for the next save.
    RecordChange sent = change;
    write_game_change(host_, alive(), std::move(sent), false,
                      [this, change = std::move(change), round](GameCatalogue::ChangeResult& saved) mutable {
        Dialogs& dialogs = host_.dialogs();
        if (!saved.conflicts.empty()) {
            // Each round asks only of fields another writer changed since the
            // last: a few are enough unless someone saves the same field all along.
            if (round < 3) {
                for (const FieldConflict& c : saved.conflicts)
                    settle_conflict(change, c, dialogs.ask_yes_no("Save Changes", field_conflict_question(c, saved.key)));
                save_game_change(std::move(change), round + 1);
                return;
            }
            dialogs.error("Error", db_write_failure("The game was saved elsewhere again while this save asked.", false));
            return;
        }
        const std::string& target = saved.key;
        gm_selected_rom_ = target;
        set_gm_field("rom_key", target);
        // The reference lists announced below read the maps once for every tab.
        reloading_saved_ = true;
        guarded("SAVE CHANGES: the saved game shown", [&] { select_and_load(target); });
        reloading_saved_ = false;
        guarded("SAVE CHANGES: reference lists", [this] { Q_EMIT host_.events().libraries_changed("gm_save"); });
        dialogs.information("Saved", "Game '" + target + "' saved.");
    });
}

void GameManagerTab::gm_delete_game() {
    if (!built_) return;
    Dialogs& dialogs = host_.dialogs();
    const std::string key = trim(gm_field("rom_key"));
    std::string title = trim(gm_field("title"));
    if (title.empty()) title = key;
    if (key.empty()) {
        dialogs.information("Delete Game", "Select a game first.");
        return;
    }
    const std::string resolved = _resolve_db_key(state_.games.db(), key);
    if (resolved.empty()) {
        dialogs.information("Delete Game", "'" + title + "' was not found in the JSON database.");
        return;
    }
    if (!dialogs.ask_yes_no("Delete Game", "Delete '" + title + "' (" + resolved +
                                               ") from the game database?\n\nThis cannot be undone."))
        return;
    // A file that could not be written keeps the game, and so does the memory.
    write_game_change(host_, alive(), RecordChange{resolved, {}}, true, [this, title](GameCatalogue::ChangeResult&) {
        gm_new_game();
        host_.dialogs().information("Deleted", "Game '" + title + "' removed.");
    });
}

}  // namespace vx::app

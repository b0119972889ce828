// The GAME MANAGER tab's widgets: the GAME LIBRARY card, the EDITOR and
// EVENTS cards with the action row, and the WORKSPACE notebook whose frames
// the workspace parts build into. What the widgets do is GameManagerTab.cpp's.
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
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "ModernButton.hpp"
#include "Theme.hpp"
#include "event_bindings.hpp"
#include "fonts.hpp"
#include "game_db_save.hpp"
#include "gm_assignment_part.hpp"
#include "gm_editor.hpp"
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

}  // namespace vx::app

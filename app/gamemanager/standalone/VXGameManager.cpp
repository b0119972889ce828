// Construction and layout of the standalone game manager window.
#include "VXGameManager.hpp"

#include "AppEvents.hpp"
#include "message_box.hpp"
#include "AppState.hpp"
#include "TabHost.hpp"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "fonts.hpp"
#include "game_db_write.hpp"
#include "guarded.hpp"
#include "vx/app_paths.hpp"

namespace vx::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
// A string_view need not end in a zero byte, so its length is passed along.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
QString col(const char* key) { return qs(vxgm::color(key)); }

// Runs a handler of the window; a failure is recorded and the window carries on.
template <class Work>
void gm_guarded(const char* what, Work&& work) {
    // Qt does not support exceptions that leave a slot, so the window's handlers run through here;
    // what goes into the text of the record to tell them apart.
    guarded(std::string("Game Manager window: ") + what, std::forward<Work>(work));
}

QLabel* caption(const QString& text, const char* colour_key, QWidget* parent = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setFont(make_font("Segoe UI", 10, "bold"));
    // The window's style sheet gives every QWidget a background, which would show as a box behind
    // the caption on a card.
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(col(colour_key)));
    return l;
}

QPushButton* flat_button(const QString& text, const QString& bg, const QString& fg) {
    auto* b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(make_font("Segoe UI", 9, "bold"));
    b->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: none; padding: 6px 10px; }"
                             "QPushButton:disabled { color: #555555; }")
                         .arg(bg, fg));
    return b;
}

// A titled frame with a caption in the given accent.
QFrame* card(const QString& title, const char* accent, QVBoxLayout*& body) {
    auto* f = new QFrame;
    f->setObjectName("card");
    // The selector names the card itself. QLabel derives from QFrame, so a plain QFrame rule would
    // draw the border around each label inside as well.
    f->setStyleSheet(QString("QFrame#card { background: %1; border: 1px solid %2; }").arg(col("SURFACE"), col(accent)));
    // The caller gets the layout back through body and adds its rows there; the frame owns it.
    body = new QVBoxLayout(f);
    body->setContentsMargins(8, 6, 8, 8);
    body->setSpacing(4);
    // The player and system cards pass an empty title because they build a heading with a badge
    // themselves.
    if (!title.isEmpty()) body->addWidget(caption(title, accent));
    return f;
}

}  // namespace

// ------------------------------------------------------------------ prompts

void QtQuesselPrompts::information(const std::string& title, const std::string& text) {
    run_message_box(parent_, QMessageBox::Information, qs(title), qs(text), QMessageBox::Ok);
}
void QtQuesselPrompts::warning(const std::string& title, const std::string& text) {
    run_message_box(parent_, QMessageBox::Warning, qs(title), qs(text), QMessageBox::Ok);
}
void QtQuesselPrompts::error(const std::string& title, const std::string& text) {
    run_message_box(parent_, QMessageBox::Critical, qs(title), qs(text), QMessageBox::Ok);
}
bool QtQuesselPrompts::ask_yes_no(const std::string& title, const std::string& question) {
    // Anything other than Yes counts as no.
    return run_message_box(parent_, QMessageBox::Question, qs(title), qs(question),
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
std::optional<std::string> QtQuesselPrompts::ask_text(const std::string& title, const std::string& prompt) {
    // The flag tells a cancelled dialog, which gives nullopt, from an empty text that was
    // accepted.
    bool ok = false;
    const QString answer = QInputDialog::getText(parent_, qs(title), qs(prompt), QLineEdit::Normal, {}, &ok);
    if (!ok) return std::nullopt;
    return answer.toStdString();
}
std::optional<std::string> QtQuesselPrompts::choose_color() {
    const QColor c = QColorDialog::getColor(QColor(), parent_);
    // Qt returns an invalid colour when the dialog is cancelled. A valid one becomes lower-case
    // "#rrggbb", the form QuesselPreview::_send_led reads.
    if (!c.isValid()) return std::nullopt;
    return c.name(QColor::HexRgb).toLower().toStdString();
}

// ------------------------------------------------------------------ tooltip

HoverTooltip::HoverTooltip(QWidget* widget, std::function<std::string()> text_source)
    : QObject(widget), text_source_(std::move(text_source)) {
    widget->installEventFilter(this);
}

// The tip is a top-level window without a parent, so it would stay on the screen if it were not
// removed here.
HoverTooltip::~HoverTooltip() { hide_tip(); }

void HoverTooltip::hide_tip() {
    // Deletion waits for the event loop, since this is also called while an event is being
    // handled.
    if (tip_) tip_->deleteLater();
    tip_ = nullptr;
}

bool HoverTooltip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        // Clears a tip left from an earlier Enter, so that two Enter events without a Leave
        // between them do not leave one behind.
        hide_tip();
        std::string text;
        try {
            // The text is asked for at each entry, so it follows changes in the widget. A failing
            // source is recorded and shows no tip, as does an empty text.
            text = text_source_ ? text_source_() : std::string();
        } catch (...) {
            record_current_failure("Game Manager window: tooltip");
        }
        if (!text.empty()) {
            auto* tip = new QLabel(qs(text), nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
            // Keeps the keyboard focus where it is when the tip appears.
            tip->setAttribute(Qt::WA_ShowWithoutActivating);
            tip->setFont(make_font("Segoe UI", 8));
            tip->setStyleSheet("QLabel { color: #E0E0E0; background: #111111; border: 1px solid #E0E0E0;"
                               " padding: 3px 6px; }");
            // The offset keeps the tip from under the pointer. Were it there, the widget would get
            // a Leave, which hides the tip again.
            tip->move(QCursor::pos() + QPoint(12, 12));
            tip->show();
            tip_ = tip;
        }
    } else if (event->type() == QEvent::Leave) {
        hide_tip();
    }
    // The event is only observed and goes on to the widget as usual.
    return QObject::eventFilter(watched, event);
}

// --------------------------------------------------------------- the window

StableQuesselManager::StableQuesselManager(QWidget* top_level, std::unique_ptr<QuesselPrompts> prompts, TabHost* host)
    : QObject(top_level), top_(top_level), prompts_(std::move(prompts)) {
    // Comes before anything is styled, because col() reads the theme's colours from here on.
    vxgm::load_module_theme();
    if (!prompts_) prompts_ = std::make_unique<QtQuesselPrompts>(top_level);

    top_->setWindowTitle("VX V2.0 - QUESSEL MANAGER");
    top_->resize(1280, 860);
    top_->setMinimumSize(980, 700);
    top_->setMaximumSize(1920, 1080);
    top_->setAutoFillBackground(true);
    top_->setStyleSheet(QString("QWidget { background: %1; color: %2; }"
                                "QLineEdit, QComboBox { background: %3; color: %2; border: none; padding: 3px; }"
                                "QCheckBox { background: transparent; }"
                                "QMenu { border: 1px solid %3; }"
                                "QMenu::item { padding: 4px 18px; }"
                                "QMenu::item:selected { background: %3; }"
                                "QMenu::item:disabled { color: %4; }"
                                "QComboBox QAbstractItemView { selection-background-color: %3; }")
                            .arg(col("BG"), col("TEXT"), col("SURFACE_LIGHT"), col("TEXT_DIM")));

    // Sharing the host's queue puts this window's saves in line with those of the rest of the
    // application.
    SaveQueue* saves = host ? host->model().saves.get() : nullptr;
    if (!host) {
        own_saves_ = std::make_unique<SaveQueue>([this](std::function<void()> fn) {
            // Outcomes are posted to the event loop of this object's thread, so the prompts and
            // widgets they touch are used there. With this as the context, Qt drops a call still
            // waiting when the window object is destroyed.
            QMetaObject::invokeMethod(this, [fn = std::move(fn)] { gm_guarded("save outcome", fn); }, Qt::QueuedConnection);
        });
        saves = own_saves_.get();
    }
    data_ = std::make_unique<QuesselData>(*prompts_, nullptr, QuesselData::default_paths(),
                                          host ? &host->model().games : nullptr, saves);
    if (host)
        connect(&host->events(), &AppEvents::game_db_changed, this, [this](const std::vector<std::string>&) {
            gm_guarded("database changed elsewhere", [this] { data_->refresh_list(); });
        });
    preview_ = std::make_unique<QuesselPreview>(*prompts_);
    data_->set_preview(preview_.get());
    // Set before the first refresh_list() below, which relies on it to get the rows into the tree.
    data_->list_changed = [this] { fill_tree(); };

    auto* root = new QVBoxLayout(top_);
    root->setContentsMargins(10, 6, 10, 6);
    build_header(root);
    auto* notebook = new QTabWidget;
    notebook->addTab(build_browser_page(), "Game DB Browser + Updater");
    notebook->addTab(build_controls_page(), "Controls + FX");
    root->addWidget(notebook, 1);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    status_ = new QLabel("LUMORA: OFFLINE");
    status_->setFont(make_font("Segoe UI", 9, "bold"));
    status_->setStyleSheet(QString("color: %1;").arg(col("DANGER")));
    footer->addWidget(status_);
    root->addLayout(footer);

    // A failure in here is recorded and the window still opens; the timers below are started
    // either way.
    gm_guarded("first list fill", [this] {
        data_->refresh_list();
        _update_controller_badges();
        _update_editor_enable_state();
        refresh_status();
    });
    status_timer_ = new QTimer(this);
    // Once a second. The poll may reconnect, and that blocks this thread for the client's
    // time-outs when the service does not answer.
    status_timer_->setInterval(1000);
    connect(status_timer_, &QTimer::timeout, this, [this] { gm_guarded("status poll", [this] { refresh_status(); }); });
    status_timer_->start();

    _build_tree_context_menu();

    title_timer_ = new QTimer(this);
    // 35 ms makes about 28 steps a second.
    title_timer_->setInterval(35);
    connect(title_timer_, &QTimer::timeout, this,
            [this] { gm_guarded("title animation", [this] { start_title_animation(); }); });
    start_title_animation();
    title_timer_->start();
    // Only a window with its own queue has saves to finish when it closes.
    if (own_saves_) top_->installEventFilter(this);
}

StableQuesselManager::~StableQuesselManager() = default;

bool StableQuesselManager::eventFilter(QObject* watched, QEvent* event) {
    // Runs before the window handles its Close, while data_ and the prompts still exist. Once the
    // queue is quitting, a further Close does not go through this again.
    if (watched == top_ && event->type() == QEvent::Close && own_saves_ && !own_saves_->quitting())
        gm_guarded("saves at close", [this] {
            if (auto unsaved = finish_saves_at_quit(own_saves_.get(), data_->games()))
                prompts_->error("Not saved", *unsaved);
        });
    // Close is passed on even after the error box, so unsaved changes are reported but do not keep
    // the window open.
    return QObject::eventFilter(watched, event);
}

// Each character gets its own label so that the title animation can treat letters singly. letters_
// leaves out the space, which makes 11 entries for the 12 characters of the title.
void StableQuesselManager::build_header(QVBoxLayout* root) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    const std::string title = "GAME MANAGER";
    for (char c : title) {
        auto* l = new QLabel(c == ' ' ? QString(" ") : QString(QChar(c)));
        l->setFont(make_font("Segoe UI", 20, "bold"));
        l->setStyleSheet(QString("color: %1;").arg(col("TEXT")));
        row->addWidget(l);
        if (c != ' ') letters_.push_back(l);
    }
    row->addStretch(1);
    root->addLayout(row);
}

// Builds the selector on the left and the game details with the profile editor on the right,
// sharing the width 3 to 2. Widgets needed later are kept in members; the layouts and Qt's parent
// links own them.
QWidget* StableQuesselManager::build_browser_page() {
    auto* page = new QWidget;
    auto* cols = new QHBoxLayout(page);

    // Game selector.
    QVBoxLayout* sel = nullptr;
    QFrame* selector = card("GAME SELECTOR", "P1", sel);
    auto* search_row = new QHBoxLayout;
    search_ = new QLineEdit;
    search_->setFont(make_font("Consolas", 10));
    search_row->addWidget(search_, 1);
    auto* clear = flat_button("CLEAR", col("SURFACE_LIGHT"), col("TEXT"));
    auto* columns = flat_button("COLUMNS", col("SURFACE_LIGHT"), col("TEXT"));
    search_row->addWidget(clear);
    search_row->addWidget(columns);
    sel->addLayout(search_row);
    // Every key release refills the list, as typing goes.
    connect(search_, &QLineEdit::textEdited, this, [this] { gm_guarded("search", [this] { refresh_list(); }); });
    connect(clear, &QPushButton::clicked, this, [this] { gm_guarded("clear filter", [this] { _clear_filter(); }); });
    connect(columns, &QPushButton::clicked, this,
            [this] { gm_guarded("column chooser", [this] { open_column_chooser(); }); });

    tree_ = new QTreeWidget;
    tree_->setRootIsDecorated(false);
    // All rows have one height, which spares Qt measuring each of them in a long list.
    tree_->setUniformRowHeights(true);
    tree_->setColumnCount(static_cast<int>(vxgm::LIST_COLUMNS.size()));
    QStringList headings;
    for (const auto& c : vxgm::LIST_COLUMNS) headings << qs(c.heading);
    tree_->setHeaderLabels(headings);
    // Column i of the tree is entry i of LIST_COLUMNS. The sort handler below turns a clicked
    // section back into a column id on that basis.
    for (std::size_t i = 0; i < vxgm::LIST_COLUMNS.size(); ++i) {
        tree_->setColumnWidth(static_cast<int>(i), vxgm::LIST_COLUMNS[i].width);
        tree_->headerItem()->setTextAlignment(static_cast<int>(i),
                                              vxgm::LIST_COLUMNS[i].centred ? Qt::AlignCenter : Qt::AlignLeft);
    }
    tree_->header()->setSectionsClickable(true);
    // The last column keeps its listed width too instead of taking up the space left over.
    tree_->header()->setStretchLastSection(false);
    // Room for eight rows of 18 pixels, the height set in the style sheet below, and 24 pixels
    // more: 168 in all.
    tree_->setMinimumHeight(8 * 18 + 24);
    // With this policy Qt emits customContextMenuRequested, which the right-click handler depends
    // on.
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setStyleSheet(QString("QTreeWidget { background: %1; color: %2; border: none; }"
                                 "QTreeWidget::item { height: 18px; }"
                                 "QTreeWidget::item:selected { background: %3; color: #000000; }"
                                 "QHeaderView::section { background: %4; color: %2; border: none; padding: 2px; }")
                             .arg(col("SURFACE"), col("TEXT"), col("P1"), col("SURFACE_LIGHT")));
    sel->addWidget(tree_, 1);
    // Qt passes the logical index, which stays the same when a column is moved on the screen, so
    // it can be used on LIST_COLUMNS directly.
    connect(tree_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        gm_guarded("sort", [this, section] {
            if (section >= 0 && section < static_cast<int>(vxgm::LIST_COLUMNS.size()))
                sort_tree(std::string(vxgm::LIST_COLUMNS[static_cast<std::size_t>(section)].id));
        });
    });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
        // updating_ marks selection changes made by the code itself, which must not be taken for
        // the operator picking a game.
        if (!updating_) gm_guarded("selection", [this] { on_select(); });
    });
    connect(tree_, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { gm_guarded("context menu", [this, pos] { _on_tree_right_click(pos); }); });
    _apply_display_columns();
    cols->addWidget(selector, 3);

    // Game info and profile editor.
    QVBoxLayout* info = nullptr;
    QFrame* info_card = card("GAME INFO / PROFILE", "SYS", info);
    info->addWidget(caption("CATALOG", "P1"));
    auto* grid = new QGridLayout;
    // The position in this list is also the index into details_, so reordering the labels means
    // changing the code that fills the values.
    const char* labels[] = {"Title", "Vendor/Dev", "Year", "Genre", "Platform/Rec", "Rank", "ROM Key", "Status"};
    for (int i = 0; i < 8; ++i) {
        auto* l = new QLabel(QString("%1:").arg(labels[i]));
        l->setStyleSheet(QString("color: %1;").arg(col("TEXT_DIM")));
        // As wide as twelve zeros in the label's font, so the column of names keeps a minimum
        // width.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QString(12, QChar('0'))));
        // Values start as a dash, given as UTF-8 bytes; only the last row, Status, starts as NONE.
        auto* v = new QLabel(i == 7 ? "NONE" : "\xE2\x80\x94");
        v->setWordWrap(true);
        v->setMaximumWidth(280);
        details_[static_cast<std::size_t>(i)] = v;
        grid->addWidget(l, i, 0);
        grid->addWidget(v, i, 1);
    }
    info->addLayout(grid);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QString("color: %1;").arg(col("SURFACE_LIGHT")));
    info->addWidget(line);
    info->addWidget(caption("EDIT PROFILE", "SYS"));

    auto field_label = [&](const char* text) {
        auto* l = new QLabel(text);
        l->setStyleSheet(QString("color: %1;").arg(col("TEXT_DIM")));
        info->addWidget(l);
    };
    field_label("VENDOR");
    vendor_ = new QLineEdit;
    info->addWidget(vendor_);
    // textChanged also fires when code sets the text. Without the test, filling the field for a
    // new selection would write back into the editor state.
    connect(vendor_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!updating_) data_->editor().vendor = t.toStdString();
    });
    // Adds a label and a box in one go. The parameter is generic because the lists differ in type;
    // qs() takes both strings and string views.
    auto combo = [&](const char* text, auto const& choices) {
        field_label(text);
        auto* box = new QComboBox;
        box->setEditable(false);
        for (const auto& c : choices) box->addItem(qs(c));
        info->addWidget(box);
        return box;
    };
    mode_ = combo("CONTROLLER MODE", vxgm::CONTROLLER_MODES);
    policy_ = combo("LIGHTING POLICY", vxgm::LIGHTING_POLICIES);
    // NONE takes row 0, so entry i of SUPPORTED_ANIMATIONS stands in row i + 1 of the box.
    std::vector<std::string_view> fx_choices{"NONE"};
    fx_choices.insert(fx_choices.end(), vxgm::SUPPORTED_ANIMATIONS.begin(), vxgm::SUPPORTED_ANIMATIONS.end());
    default_fx_ = combo("DEFAULT FX", fx_choices);
    // activated fires only for a choice made by the operator, so these three handlers need no test
    // of updating_.
    connect(mode_, &QComboBox::activated, this,
            [this] { gm_guarded("controller mode", [this] { _on_controller_mode_changed(); }); });
    connect(policy_, &QComboBox::activated, this,
            [this] { gm_guarded("lighting policy", [this] { _on_lighting_policy_changed(); }); });
    connect(default_fx_, &QComboBox::activated, this,
            [this] { gm_guarded("default fx", [this] { _on_default_fx_changed(); }); });

    use_default_fx_ = new QCheckBox("Use Default FX for GP/XB");
    info->addWidget(use_default_fx_);
    // Unlike activated, toggled also fires when code sets the box, hence the test.
    connect(use_default_fx_, &QCheckBox::toggled, this, [this] {
        if (!updating_) gm_guarded("use default fx", [this] { _on_use_default_fx_toggle(); });
    });
    note_ = new QLabel("Non-arcade title: Dispatch uses FX/IDLE by Lighting Policy.");
    note_->setWordWrap(true);
    info->addWidget(note_);

    auto* pair = new QHBoxLayout;
    auto* update = flat_button("UPDATE DB", col("SUCCESS"), "#000000");
    auto* override_leds = flat_button("OVERRIDE LED SETTINGS", col("SYS"), "#000000");
    pair->addWidget(update);
    pair->addWidget(override_leds);
    info->addLayout(pair);
    auto* create = flat_button("CREATE PROFILE FROM DEFAULTS", col("SURFACE_LIGHT"), col("TEXT"));
    auto* off = flat_button("ALL LEDS OFF", col("DANGER"), "#FFFFFF");
    auto* cancel = flat_button("CANCEL", col("TEXT_DIM"), "#000000");
    for (auto* b : {create, off, cancel}) info->addWidget(b);
    info->addStretch(1);
    connect(update, &QPushButton::clicked, this, [this] { gm_guarded("UPDATE DB", [this] { save_game(); }); });
    connect(override_leds, &QPushButton::clicked, this,
            [this] { gm_guarded("OVERRIDE LED SETTINGS", [this] { apply_to_hw(); }); });
    connect(create, &QPushButton::clicked, this,
            [this] { gm_guarded("CREATE PROFILE FROM DEFAULTS", [this] { create_profile_from_defaults(); }); });
    connect(off, &QPushButton::clicked, this, [this] { gm_guarded("ALL LEDS OFF", [this] { all_off(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { gm_guarded("CANCEL", [this] { cancel_changes(); }); });
    cols->addWidget(info_card, 2);
    return page;
}

// Player 1 takes LEDs 0 to 6 and player 2 takes 7 to 13 of LED_NAMES. The card's badge goes into
// slot player - 1 of badges_.
QWidget* StableQuesselManager::build_player_card(int player) {
    const char* accent = player == 1 ? "P1" : "P2";
    QVBoxLayout* body = nullptr;
    QFrame* f = card({}, accent, body);
    auto* head = new QHBoxLayout;
    auto* badge = new QLabel("VX");
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(make_font("Segoe UI", 9, "bold"));
    badge->setStyleSheet(QString("color: %1; border: 1px solid %1; padding: 1px 4px;").arg(col(accent)));
    badges_[static_cast<std::size_t>(player - 1)] = badge;
    head->addWidget(badge);
    head->addWidget(caption(QString("PLAYER %1").arg(player), accent));
    head->addStretch(1);
    body->addLayout(head);
    const std::size_t first = player == 1 ? 0 : 7;
    for (std::size_t k = 0; k < 7; ++k) {
        const std::size_t led = first + k;
        const std::string name(vxgm::LED_NAMES[led]);
        auto* row = new QHBoxLayout;
        // Drops the three characters of the player prefix, so "P1_A" is shown as "A". The card's
        // colour and heading already tell the player.
        auto* label = new QLabel(qs(name.substr(3)));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString(5, QChar('0'))));
        row->addWidget(label);
        row->addStretch(1);
        leds_[led].label = label;
        // The primary swatch is made first and so stands to the left of the secondary.
        for (bool secondary : {false, true}) {
            auto* s = new QPushButton;
            s->setFlat(true);
            s->setFixedSize(26, 18);
            s->setCursor(Qt::PointingHandCursor);
            row->addWidget(s);
            (secondary ? leds_[led].secondary : leds_[led].primary) = s;
            arcade_edit_widgets_.push_back(s);
            // led and secondary are captured by value, as the loop has long ended when a click
            // comes.
            connect(s, &QPushButton::clicked, this,
                    [this, led, secondary] { gm_guarded("pick colour", [=, this] { pick_color(led, secondary); }); });
        }
        body->addLayout(row);
    }
    body->addStretch(1);
    return f;
}

// Takes the LEDs from PLAYER_LED_COUNT to the end of LED_NAMES under their full names. They get a
// primary swatch only, so code that walks leds_ must not expect a secondary button here.
QWidget* StableQuesselManager::build_system_card() {
    QVBoxLayout* body = nullptr;
    QFrame* f = card({}, "SYS", body);
    auto* head = new QHBoxLayout;
    auto* badge = new QLabel("VX");
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(make_font("Segoe UI", 9, "bold"));
    badge->setStyleSheet(QString("color: %1; border: 1px solid %1; padding: 1px 4px;").arg(col("SYS")));
    // Slots 0 and 1 belong to the player cards.
    badges_[2] = badge;
    head->addWidget(badge);
    head->addWidget(caption("SYSTEM", "SYS"));
    head->addStretch(1);
    body->addLayout(head);
    for (std::size_t led = vxgm::PLAYER_LED_COUNT; led < vxgm::LED_NAMES.size(); ++led) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(qs(vxgm::LED_NAMES[led]));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString(10, QChar('0'))));
        row->addWidget(label);
        row->addStretch(1);
        leds_[led].label = label;
        auto* s = new QPushButton;
        s->setFlat(true);
        s->setFixedSize(26, 18);
        s->setCursor(Qt::PointingHandCursor);
        row->addWidget(s);
        leds_[led].primary = s;
        arcade_edit_widgets_.push_back(s);
        connect(s, &QPushButton::clicked, this,
                [this, led] { gm_guarded("pick colour", [=, this] { pick_color(led, false); }); });
        body->addLayout(row);
    }
    body->addStretch(1);
    return f;
}

// Row i of FX_ROWS, fx_boxes_[i] and the editor's fx[i] belong together. PREVIEW plays the row's
// animation whether or not its box is ticked.
QWidget* StableQuesselManager::build_fx_frame() {
    QVBoxLayout* body = nullptr;
    QFrame* f = card("LED FX", "FX", body);
    for (std::size_t i = 0; i < vxgm::FX_ROWS.size(); ++i) {
        auto* row = new QHBoxLayout;
        auto* box = new QCheckBox(qs(vxgm::FX_ROWS[i].label));
        fx_boxes_[i] = box;
        row->addWidget(box);
        row->addStretch(1);
        auto* preview = flat_button("PREVIEW", col("SURFACE_LIGHT"), col("TEXT"));
        row->addWidget(preview);
        body->addLayout(row);
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
            if (!updating_) data_->editor().fx[i] = on;
        });
        const std::string anim(vxgm::FX_ROWS[i].animation);
        connect(preview, &QPushButton::clicked, this,
                [this, anim] { gm_guarded("PREVIEW", [this, anim] { preview_animation(anim); }); });
    }
    auto* speed_row = new QHBoxLayout;
    speed_ = new QSlider(Qt::Horizontal);
    // The slider works in whole tenths: 1 to 50 stands for 0.1 to 5.0, and the starting value 10
    // is 1.0.
    speed_->setRange(1, 50);
    speed_->setValue(10);
    // Written by hand because the value is set before the signal is connected.
    speed_value_ = new QLabel("1.0");
    speed_row->addWidget(speed_, 1);
    speed_row->addWidget(speed_value_);
    body->addLayout(speed_row);
    connect(speed_, &QSlider::valueChanged, this, [this](int v) {
        // Done even while updating_ is set, so the number follows when code moves the slider: 25
        // shows "2.5". Only the write into the editor is held back then.
        speed_value_->setText(QString::number(v / 10.0, 'f', 1));
        if (!updating_) data_->editor().speed_tenths = v;
    });
    auto* stop = flat_button("STOP ANIMATION", col("DANGER"), "#FFFFFF");
    body->addWidget(stop);
    body->addStretch(1);
    connect(stop, &QPushButton::clicked, this,
            [this] { gm_guarded("STOP ANIMATION", [this] { stop_animation(); }); });
    return f;
}

QWidget* StableQuesselManager::build_controls_page() {
    auto* page = new QWidget;
    auto* cols = new QHBoxLayout(page);
    cols->addWidget(build_player_card(1), 1);
    cols->addWidget(build_player_card(2), 1);
    cols->addWidget(build_system_card(), 1);
    cols->addWidget(build_fx_frame(), 1);
    // Needs the three badges, so it comes after the cards are built. The lambda may keep the bare
    // pointer b because the tooltip is a child of that badge, and it reads the badge's text at
    // each hover.
    for (std::size_t i = 0; i < badges_.size(); ++i) {
        QLabel* b = badges_[i];
        tooltips_[i] = new HoverTooltip(b, [b] {
            return std::string(vxgm::CONTROLLER_TOOLTIP_MAP(b->text().toStdString()));
        });
    }
    // Comes last, when the swatch buttons of all three cards exist to be painted.
    show_swatches();
    return page;
}

// Needs tree_, which becomes the menu's parent. The entries stand in menu_actions_ in the order
// shown, without the separator, so Delete Profile is index 3; code that uses the array by index
// depends on that order.
void StableQuesselManager::_build_tree_context_menu() {
    menu_ = new QMenu(tree_);
    menu_actions_[0] = menu_->addAction("Create Profile");
    menu_actions_[1] = menu_->addAction("Duplicate Profile...");
    menu_actions_[2] = menu_->addAction("Export Profile...");
    menu_->addSeparator();
    menu_actions_[3] = menu_->addAction("Delete Profile");
    connect(menu_actions_[0], &QAction::triggered, this, [this] {
        gm_guarded("Create Profile", [this] { data_->context_create_profile(); });
    });
    connect(menu_actions_[1], &QAction::triggered, this, [this] {
        gm_guarded("Duplicate Profile", [this] { data_->context_duplicate_profile(); });
    });
    connect(menu_actions_[2], &QAction::triggered, this, [this] {
        gm_guarded("Export Profile", [this] { data_->context_export_profile(); });
    });
    connect(menu_actions_[3], &QAction::triggered, this, [this] {
        gm_guarded("Delete Profile", [this] { data_->context_delete_profile(); });
    });
}

// The new object is a child of top_level and is deleted with it, so the pointer is not kept. The
// null prompts select the Qt dialogs. The window keeps pointers to the host's games and save
// queue, so the host must outlive it.
void open_stable_quessel_manager(QWidget* top_level, TabHost& host) { new StableQuesselManager(top_level, nullptr, &host); }

}  // namespace vx::app

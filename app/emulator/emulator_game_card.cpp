// The EMULATOR tab's two cards below the view: LOAD GAME and ASSETS & EVENT
// ASSIGNMENTS. Their actions are in emulator_actions.cpp.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "EmulatorApp.hpp"
#include "EmulatorTab.hpp"
#include "ModernButton.hpp"
#include "Theme.hpp"
#include "event_bindings.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "game_list_model.hpp"
#include "vx_theme.hpp"
#include "whole_rows.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QLabel* caption(QWidget* parent, const std::string& text, const std::string& colour, int points, bool bold = true) {
    auto* l = new QLabel(q(text), parent);
    l->setFont(make_font(UI_FAMILY, points, bold ? "bold" : ""));
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(q(colour)));
    return l;
}

QFrame* card(QWidget* parent, const std::string& name) {
    auto* f = new QFrame(parent);
    f->setObjectName(q(name));
    f->setStyleSheet(QString("QFrame#%1 { background: %2; border: 1px solid %3; }")
                         .arg(q(name), q(color("SURFACE")), q(color("SURFACE_LIGHT"))));
    // At least 220 high; a card whose lists, buttons and event box need more
    // takes it from the view above rather than draw them over each other.
    f->setMinimumHeight(220);
    f->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return f;
}

QListWidget* list(QWidget* parent, int height, const std::string& fg, const QFont& font) {
    auto* l = new QListWidget(parent);
    l->setFixedHeight(height);
    l->setFont(font);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    l->setStyleSheet(QString("QListWidget { background: %1; color: %2; border: none; }")
                         .arg(q(color("BG")), q(fg)));
    keep_whole_rows(l);
    return l;
}

// Return in the search entry loads; every released key filters the list.
class SearchKeys : public QObject {
public:
    SearchKeys(QObject* parent, std::function<void()> on_return, std::function<void()> on_release)
        : QObject(parent), on_return_(std::move(on_return)), on_release_(std::move(on_release)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) on_release_();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                on_return_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_return_, on_release_;
};

}  // namespace

QWidget* EmulatorTab::build_load_game_card(QWidget* parent) {
    auto* c = card(parent, "vyra_load_card");
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(10, 6, 10, 6);
    col->setSpacing(4);
    col->addWidget(caption(c, "LOAD GAME", color("P1"), 9));

    auto* tools = new QHBoxLayout();
    tools->addWidget(caption(c, "VISUALIZER", color("TEXT_DIM"), 8));
    catchlight_check_ = new QCheckBox("Catchlight", c);
    catchlight_check_->setFont(make_font(UI_FAMILY, 8));
    catchlight_check_->setStyleSheet(QString("color: %1;").arg(q(color("TEXT_DIM"))));
    catchlight_check_->setChecked(vyra_emulator_ ? vyra_emulator_->catchlight_var() : true);
    QObject::connect(catchlight_check_, &QCheckBox::toggled, c, [this](bool on) {
        // The button's caption follows only its own clicks.
        handler("Catchlight", [&] {
            if (!vyra_emulator_) return;
            vyra_emulator_->set_catchlight_var(on);
            vyra_emulator_->toggle_catchlight();
        });
    });
    tools->addWidget(catchlight_check_);
    tools->addStretch(1);
    col->addLayout(tools);

    auto* search_row = new QHBoxLayout();
    search_ = new QLineEdit(c);
    search_->setObjectName("vyra_search_var");
    search_->setFont(make_font(MONO_FAMILY, 10));
    host_.theme()._style_search_entry(search_, "vyra");
    search_->installEventFilter(new SearchKeys(
        search_, [this] { handler("search Return", [this] { _vyra_load_selected(); }); },
        [this] { handler("search", [this] { _vyra_filter_list(); }); }));
    search_row->addWidget(search_, 1);
    search_row->addWidget(button(c, "APPLY", 6, [this] { _vyra_apply_selected(); }));
    search_row->addWidget(button(c, "REFRESH", 7, [this] { _vyra_refresh_list(); }));
    ModernButton* load = button(c, "LOAD", 6, [this] { _vyra_load_selected(); });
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
    QObject::connect(listbox_, &GameListView::picked, c, [this] {
        handler("game list", [this] {
            if (const int row = listbox_->selected_row(); row >= 0)
                host_.select_game(listbox_->filter().entry(row).rom, "vyra");
        });
    });
    QObject::connect(&listbox_->filter(), &GameListFilter::reloaded, listbox_,
                     [this] { handler("game labels", [this] { remember_labels(); }); });
    remember_labels();
    // A game picked in any list (of this window or of another window of the
    // application, this list included) is highlighted here and shown.
    QObject::connect(&host_.events(), &AppEvents::game_selected, listbox_,
                     [this](const std::string& rom, const std::string&, const json&, const json&) {
                         if (rom.empty()) handler("the selected game is gone", [&] { show_no_game(); });
                         else handler("the selected game", [&] { _sync_select_vyra_game(rom, true); });
                     });
    col->addWidget(listbox_);

    game_meta_ = caption(c, NO_GAME_META, color("TEXT_DIM"), 8, false);
    game_meta_->setObjectName("vyra_game_meta");
    game_meta_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    game_meta_->setWordWrap(true);
    game_meta_->setMaximumWidth(420);
    col->addWidget(game_meta_);
    col->addStretch(1);

    _vyra_refresh_list();
    return c;
}

QWidget* EmulatorTab::build_assets_card(QWidget* parent) {
    auto* c = card(parent, "vyra_assets_card");
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(10, 6, 10, 6);
    col->setSpacing(3);
    col->addWidget(caption(c, "ASSETS & EVENT ASSIGNMENTS", color("FX"), 9));

    auto* columns = new QHBoxLayout();
    const QFont list_font = make_font(UI_FAMILY, 9);
    auto column = [&](const char* title, QPointer<QListWidget>& target) {
        auto* box = new QVBoxLayout();
        box->setSpacing(2);
        box->addWidget(caption(c, title, color("TEXT_DIM"), 8));
        target = list(c, 88, "#DDD", list_font);
        box->addWidget(target);
        columns->addLayout(box, 1);
        return box;
    };
    column("BUTTON MAPS", map_list_)->addWidget(button(c, "LOAD MAP", 10, [this] { _vyra_apply_button_map_selection(); }));
    column("EFFECTS", fx_list_)->addWidget(button(c, "APPLY FX", 9, [this] { _vyra_apply_effect_selection(); }));
    auto* anim_col = column("ANIMATIONS", anim_list_);
    auto* anim_row = new QHBoxLayout();
    anim_row->addWidget(caption(c, "Event", color("TEXT_DIM"), 8, false));
    anim_event_ = new QComboBox(c);
    anim_event_->setEditable(false);
    anim_event_->setFont(make_font(MONO_FAMILY, 8));
    anim_event_->setMinimumContentsLength(12);
    for (const auto& e : _gm_known_events()) anim_event_->addItem(q(e));
    anim_event_->setCurrentText("GAME_START");
    anim_row->addWidget(anim_event_);
    anim_row->addWidget(button(c, "APPLY ANIM", 10, [this] { _vyra_apply_animation_selection(); }));
    anim_col->addLayout(anim_row);
    col->addLayout(columns);

    auto* box = new QGroupBox(" EVENT ASSIGNMENTS (SELECTED GAME) ", c);
    box->setFont(make_font(UI_FAMILY, 8, "bold"));
    box->setStyleSheet(QString("QGroupBox { color: %1; }").arg(q(color("TEXT_DIM"))));
    auto* box_row = new QHBoxLayout(box);
    box_row->setContentsMargins(4, 2, 4, 2);
    event_list_ = list(box, 62, "#DDD", make_font(MONO_FAMILY, 8));
    QObject::connect(event_list_, &QListWidget::itemSelectionChanged, box,
                     [this] { handler("event assignments", [this] { _vyra_on_event_assignment_select(); }); });
    // A click on the line the list highlighted by itself picks it as well.
    QObject::connect(event_list_, &QListWidget::itemClicked, box,
                     [this] { handler("event assignments", [this] { _vyra_on_event_assignment_select(); }); });
    box_row->addWidget(event_list_, 1);
    auto* box_buttons = new QVBoxLayout();
    box_buttons->addWidget(button(box, "APPLY EVENT", 10, [this] { _vyra_apply_event_assignment(); }, "P1", "#000000"));
    box_buttons->addWidget(button(box, "REFRESH", 9, [this] { _vyra_refresh_emulator_assets_panel(); }));
    box_row->addLayout(box_buttons);
    col->addWidget(box);

    fx_status_ = caption(c, "", color("TEXT_DIM"), 8, false);
    col->addWidget(fx_status_);
    return c;
}

}  // namespace vx::app

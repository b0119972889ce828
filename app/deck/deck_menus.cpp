// The VEXILON tab's pointer work: clicks on the LED buttons and theme
// swatches, the palette popup, the slot and context menus, the hardware test.

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "AppState.hpp"
#include "DeckTab.hpp"
#include "Dialogs.hpp"
#include "ModernButton.hpp"
#include "MultiColorButton.hpp"
#include "canvas_paint.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "vx/animation_registry.hpp"

namespace vx::app {

namespace {

// One colour of the palette: a flat swatch; left applies, right opens the slot menu.
class PaletteSwatch : public QWidget {
public:
    // The actions are kept as copies in the swatch, so whatever the caller builds them from must
    // be captured by value. The colour text also goes into the object name, for example
    // swatch_#FF0000 for #FF0000.
    PaletteSwatch(QWidget* parent, const std::string& colour, std::function<void()> left, std::function<void()> right)
        : QWidget(parent), left_(std::move(left)), right_(std::move(right)) {
        setObjectName(QString::fromStdString("swatch_" + colour));
        setFixedSize(22, 18);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, qcolor(colour));
        setPalette(pal);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The lambda below captures the chosen function by copy although this is a reference, so
        // the action outlives the swatch that held it. Buttons other than left and right are
        // dropped on the next line, because this choice would take them for a left click.
        const auto& action = e->button() == Qt::RightButton ? right_ : left_;
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
        // The action may close (and so delete) this swatch's window: run it later.
        QTimer::singleShot(0, qApp, [action] { guarded("palette swatch", action); });
    }

private:
    std::function<void()> left_, right_;
};

// The popup window: it closes itself when it stops being the active window.
class PalettePopup : public QWidget {
public:
    // It has no parent and deletes itself on close, so the code that opens it must not delete it
    // as well.
    PalettePopup() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setObjectName("palette_popup");
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    bool event(QEvent* e) override {
        // The close waits for the next turn of the event loop, so the window is not torn down
        // inside its own event handler. With the popup as the timer's context, a popup destroyed
        // before then cancels the call.
        if (e->type() == QEvent::WindowDeactivate) QTimer::singleShot(0, this, [this] { close(); });
        return QWidget::event(e);
    }
};

}  // namespace

// The x position decides what was hit. On a colour swatch the right button opens the slot menu and
// the left one the palette; beside the swatches either button opens the full menu. The test is for
// a slot being present, so slot 0 counts as a hit.
void DeckTab::on_button_click(const std::string& name, MultiColorButton* widget, QPoint pos, bool right) {
    const auto slot = widget->swatch_index_from_x(pos.x());
    const QPoint at = widget->mapToGlobal(pos);
    if (slot && right) _show_slot_menu(name, *slot, at.x(), at.y());
    else if (slot) _open_palette_popup(name, *slot, at.x(), at.y());
    else show_context_menu(at.x(), at.y(), name);
}

// The same choice as for a single button, but the slot actions reach the whole group. The full
// menu gets no position from here; it reads the cursor itself.
void DeckTab::on_theme_click(const Group& group, MultiColorButton* widget, QPoint pos, bool right) {
    const auto slot = widget->swatch_index_from_x(pos.x());
    const QPoint at = widget->mapToGlobal(pos);
    if (slot && right) _show_group_slot_menu(group, *slot, at.x(), at.y());
    else if (slot) _open_group_palette_popup(group, *slot, at.x(), at.y());
    else show_group_context_menu(group);
}

// Takes the menu over: it deletes itself when closed. popup() returns at once, before a choice is
// made, so the entries' actions must own what they use and not refer to locals of the method that
// built the menu.
void DeckTab::post_menu(QMenu* menu, QPoint at) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    last_menu = menu;
    menu->popup(at);
}

namespace {

// Adds an entry whose action is guarded.
void add_action(QMenu* menu, const std::string& text, std::function<void()> action) {
    // The menu is the connection's context, so the connection ends with it. The entry's text
    // doubles as the label under which a failure of its action is handled.
    QObject::connect(menu->addAction(QString::fromStdString(text)), &QAction::triggered, menu,
                     [text, action = std::move(action)] { guarded(text, action); });
}

}  // namespace

// Shared by the single and the group menu; the caller's function decides who receives the effect.
// Slots count from 0 in the code and from 1 in the labels, so "Color 3 FX" assigns slot 2. NONE
// passes an empty optional, which is how an effect is taken away.
void DeckTab::add_assign_fx_menu(QMenu* menu, const std::function<void(int, std::optional<std::string>)>& assign) {
    QMenu* fx = menu->addMenu("Assign FX");
    // Read once and used for the four submenus, so they list the same effects.
    const auto names = list_supported("vexilon_preview");
    for (int slot = 0; slot < 4; ++slot) {
        QMenu* sub = fx->addMenu(QString("Color %1 FX").arg(slot + 1));
        add_action(sub, "NONE", [assign, slot] { assign(slot, std::nullopt); });
        for (const auto& n : names) add_action(sub, n, [assign, slot, n] { assign(slot, n); });
    }
}

void DeckTab::show_context_menu(int x, int y, const std::string& name) {
    auto* menu = new QMenu(host_.window());
    // For P1_A the first entry reads "Edit P1_A Color 1 (Primary)" and the second "Edit P1_A Color
    // 2".
    for (int slot = 0; slot < 4; ++slot) {
        const std::string text =
            "Edit " + name + " Color " + std::to_string(slot + 1) + (slot == 0 ? " (Primary)" : "");
        // The menu's own position is captured, so the palette opens where the menu was and not
        // where the pointer ended up on the entry.
        add_action(menu, text, [this, name, slot, x, y] { _open_palette_popup(name, slot, x, y); });
    }
    add_assign_fx_menu(menu, [this, name](int slot, std::optional<std::string> anim) { assign_fx(name, slot, anim); });
    menu->addSeparator();
    for (int slot = 0; slot < 4; ++slot)
        add_action(menu, "Copy Color " + std::to_string(slot + 1), [this, name, slot] { _copy_slot_color(name, slot); });
    for (int slot = 0; slot < 4; ++slot)
        add_action(menu, "Paste Color " + std::to_string(slot + 1), [this, name, slot] { _paste_slot_color(name, slot); });
    for (int slot = 0; slot < 4; ++slot)
        add_action(menu, "Clear Color " + std::to_string(slot + 1), [this, name, slot] { _clear_slot_color(name, slot); });
    menu->addSeparator();
    add_action(menu, "HARDWARE TEST", [this, name] { hardware_test(name); });
    post_menu(menu, QPoint(x, y));
}

void DeckTab::show_group_context_menu(const std::vector<std::string>& group, const std::string& title) {
    // Read before the menu is built and kept for the palette as well: by the time an entry is
    // chosen the pointer has moved.
    const QPoint at = QCursor::pos();
    auto* menu = new QMenu(host_.window());
    for (int slot = 0; slot < 4; ++slot)
        add_action(menu, title + " Color " + std::to_string(slot + 1),
                   [this, group, slot, at] { _open_group_palette_popup(group, slot, at.x(), at.y()); });
    add_assign_fx_menu(menu,
                       [this, group](int slot, std::optional<std::string> anim) { assign_group_fx(group, slot, anim); });
    post_menu(menu, at);
}

// Reached by a right click on a button's swatch and also from the palette, where a right click on
// any colour opens this menu for the slot being edited, not for the colour under the pointer.
void DeckTab::_show_slot_menu(const std::string& name, int slot, int x, int y) {
    auto* menu = new QMenu(host_.window());
    add_action(menu, "Copy Color", [this, name, slot] { _copy_slot_color(name, slot); });
    add_action(menu, "Paste Color", [this, name, slot] { _paste_slot_color(name, slot); });
    add_action(menu, "Clear Slot", [this, name, slot] { _clear_slot_color(name, slot); });
    post_menu(menu, QPoint(x, y));
}

void DeckTab::_show_group_slot_menu(const std::vector<std::string>& group, int slot, int x, int y) {
    auto* menu = new QMenu(host_.window());
    add_action(menu, "Copy Color", [this, group, slot] { _copy_group_slot_color(group, slot); });
    add_action(menu, "Paste Color", [this, group, slot] { _paste_group_slot_color(group, slot); });
    add_action(menu, "Clear Slot", [this, group, slot] { _clear_group_slot_color(group, slot); });
    post_menu(menu, QPoint(x, y));
}

// Builds the palette for one slot. It knows neither button nor group: the callers bind those into
// the three actions for a colour, for "More..." and for a right click. The actions are copied into
// the widgets, since they run long after this method has returned.
void DeckTab::open_popup(int x, int y, const SlotApply& apply, const std::function<void()>& more,
                         const std::function<void(int, int)>& right_click) {
    // One palette at a time: the earlier one is closed before its pointer is replaced, or it would
    // stay open with nothing here referring to it.
    if (_palette_popup) {
        _palette_popup->close();
        _palette_popup = nullptr;
    }
    auto* popup = new PalettePopup();
    popup->setAutoFillBackground(true);
    QPalette pal = popup->palette();
    pal.setColor(QPalette::Window, qcolor(color("SURFACE")));
    popup->setPalette(pal);
    auto* outer = new QVBoxLayout(popup);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(popup);
    // The selector names this one frame, so the border is not passed on to the widgets inside it.
    frame->setStyleSheet(QString("QFrame#palette_frame { border: 1px solid %1; }").arg(QString::fromStdString(color("SURFACE_LIGHT"))));
    frame->setObjectName("palette_frame");
    outer->addWidget(frame);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(2);
    const auto& colors = deck::palette_colors();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const std::string c = colors[i];
        // Four colours to a row: the colour at index 6 lands in row 1, column 2. A right click
        // reports the position the popup was opened for, not that of the swatch.
        grid->addWidget(new PaletteSwatch(frame, c, [apply, c] { apply(c); }, [right_click, x, y] { right_click(x, y); }),
                        static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    ModernButtonOptions opt;
    opt.text = "More...";
    opt.bg = color("SURFACE_LIGHT");
    opt.fg = "#FFFFFF";
    opt.width = 6;
    opt.font = make_font(UI_FAMILY, 8, "bold");
    opt.command = [more] { guarded("More...", more); };
    auto* more_btn = new ModernButton(frame, opt);
    // Six characters is its least width; it spans the swatches above it.
    more_btn->setMaximumWidth(QWIDGETSIZE_MAX);
    more_btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The swatches have rows 0 to 3, room for 16 colours; the gap and the button are fixed at rows
    // 4 and 5. A longer palette needs both moved down.
    grid->addItem(new QSpacerItem(0, 4), 4, 0);
    grid->addWidget(more_btn, 5, 0, 1, 4);

    popup->move(x + 8, y + 8);
    _palette_popup = popup;
    // The popup closes on losing activation, so it has to be made active first; merely shown, it
    // might get no such event and stay open.
    popup->show();
    popup->raise();
    popup->activateWindow();
    popup->setFocus();
}

void DeckTab::_open_palette_popup(const std::string& name, int slot, int x, int y) {
    open_popup(
        x, y, [this, name, slot](const std::string& c) { _apply_palette_color(name, slot, c); },
        [this, name, slot] { _open_advanced_color(name, slot); },
        [this, name, slot](int px, int py) { _show_slot_menu(name, slot, px, py); });
}

void DeckTab::_open_group_palette_popup(const std::vector<std::string>& group, int slot, int x, int y) {
    open_popup(
        x, y, [this, group, slot](const std::string& c) { _apply_group_palette_color(group, slot, c); },
        [this, group, slot] { _open_group_advanced_color(group, slot); },
        [this, group, slot](int px, int py) { _show_group_slot_menu(group, slot, px, py); });
}

void DeckTab::hardware_test(const std::string& name) {
    // Red, blue, green on this one LED, then its own first colour again.
    auto* cab = state_.service.cab.get();
    // frame_ is the context of the timers below, so they need it to exist, and its destruction
    // cancels the steps still to come.
    if (!cab || !frame_) return;
    const json steps[] = {json::array({255, 0, 0}), json::array({0, 0, 255}), json::array({0, 255, 0})};
    int delay = 0;
    for (const json& colour : steps) {
        // The steps fire at 0, 300 and 600 ms and the restore at 900 ms, without blocking the
        // window. The client is looked up again each time, as it may have gone since the test
        // began.
        QTimer::singleShot(delay, frame_, [this, name, colour] {
            guarded("hardware test", [&] {
                if (auto* c = state_.service.cab.get()) {
                    c->set(name, colour);
                    c->show();
                }
            });
        });
        delay += 300;
    }
    QTimer::singleShot(delay, frame_, [this, name] {
        guarded("hardware test", [&] {
            auto* c = state_.service.cab.get();
            // The LED may have left the map during the test; without this check the indexing below
            // would add an empty record for it. An LED without slot colours goes back to black.
            if (!c || !leds().contains(name)) return;
            c->set(name, json(deck::slot_hexes(leds(), name).empty() ? json::array({0, 0, 0})
                                                                    : leds()[name]["colors"][0]));
            c->show();
        });
    });
}

}  // namespace vx::app

// The session's deck-wide commands: each goes to the LED loop; the LED TEST
// menu with the test routines; BTN TEST's input test window.

#include <QCursor>
#include <QMenu>

#include "AppSession.hpp"
#include "arcade_tester.hpp"
#include "guarded.hpp"
#include "led_loop.hpp"
#include "vx_theme.hpp"
#include "window_geometry.hpp"

namespace vx::app {

void AppSession::apply_settings_to_hardware() { led_loop_->apply_settings_to_hardware(); }
void AppSession::all_off() { led_loop_->all_off(); }
void AppSession::swap_fight_buttons() { led_loop_->swap_fight_buttons(); }
void AppSession::swap_start_buttons() { led_loop_->swap_start_buttons(); }
void AppSession::start_cycle_mode() { led_loop_->start_cycle_mode(); }
void AppSession::start_demo_mode() { led_loop_->start_demo_mode(); }

void AppSession::show_tester_menu(int screen_x, int screen_y) {
    if (!modules_.led_tests) {
        dialogs().error("Error", "ArcadeTester not found.");
        return;
    }
    auto* menu = new QMenu(window());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setStyleSheet(QString::fromStdString("QMenu { background: " + color("SURFACE_LIGHT") +
                                               "; color: white; }"));
    for (const ArcadeTester::Entry& entry : ArcadeTester::menu()) {
        // An action's "&" marks a keyboard mnemonic; the entries' own "&"
        // (Pin 1 & 17) is text.
        QAction* action = menu->addAction(QString::fromStdString(entry.label).replace('&', "&&"));
        connect(action, &QAction::triggered, this, [this, routine = entry.routine, label = entry.label] {
            guarded(label, [&] { led_loop_->run_external_test(routine); });
        });
    }
    tester_menu_ = menu;
    const QPoint at = screen_x >= 0 && screen_y >= 0 ? QPoint(screen_x, screen_y) : QCursor::pos();
    menu->popup(at);
}

void AppSession::open_button_test() {
    const bool new_window = input_test_.window() == nullptr;
    input_test_.open_button_test(*this);
    // Its frame, title bar included, on the screen: the window's own bound
    // counts its client area only.
    if (QWidget* w = input_test_.window(); w && new_window) set_dialog_geometry(w);
}

}  // namespace vx::app

// The main window's deck-wide commands: each goes to the LED loop (a
// single-tab window hands it to the window that opened it); the LED TEST
// menu with the test routines; the joystick poll and BTN TEST's input test
// window.

#include <QCursor>
#include <QMenu>

#include "ArcadeGUI_V2.hpp"
#include "QtTicker.hpp"
#include "arcade_tester.hpp"
#include "guarded.hpp"
#include "input_poller.hpp"
#include "led_loop.hpp"
#include "sdl_joystick_reader.hpp"
#include "vx_theme.hpp"

namespace vx::app {

void ArcadeGUI_V2::apply_settings_to_hardware() {
    if (led_loop_) led_loop_->apply_settings_to_hardware();
    else if (opener_) opener_->apply_settings_to_hardware();
}

void ArcadeGUI_V2::all_off() {
    if (led_loop_) led_loop_->all_off();
    else if (opener_) opener_->all_off();
}

void ArcadeGUI_V2::swap_fight_buttons() {
    if (led_loop_) led_loop_->swap_fight_buttons();
    else if (opener_) opener_->swap_fight_buttons();
}

void ArcadeGUI_V2::swap_start_buttons() {
    if (led_loop_) led_loop_->swap_start_buttons();
    else if (opener_) opener_->swap_start_buttons();
}

void ArcadeGUI_V2::start_cycle_mode() {
    if (led_loop_) led_loop_->start_cycle_mode();
    else if (opener_) opener_->start_cycle_mode();
}

void ArcadeGUI_V2::start_demo_mode() {
    if (led_loop_) led_loop_->start_demo_mode();
    else if (opener_) opener_->start_demo_mode();
}

void ArcadeGUI_V2::show_tester_menu(int screen_x, int screen_y) {
    if (!led_loop_) {
        if (opener_) opener_->show_tester_menu(screen_x, screen_y);
        return;
    }
    if (!modules_.led_tests) {
        dialogs().error("Error", "ArcadeTester not found.");
        return;
    }
    auto* menu = new QMenu(root_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setStyleSheet(QString::fromStdString("QMenu { background: " + color("SURFACE_LIGHT") +
                                               "; color: white; }"));
    for (const ArcadeTester::Entry& entry : ArcadeTester::menu()) {
        // An action's "&" marks a keyboard mnemonic; the entries' own "&"
        // (Pin 1 & 17) is text.
        QAction* action = menu->addAction(QString::fromStdString(entry.label).replace('&', "&&"));
        connect(action, &QAction::triggered, this, [this, routine = entry.routine, label = entry.label] {
            guarded(label, [&] {
                if (led_loop_) led_loop_->run_external_test(routine);
            });
        });
    }
    tester_menu_ = menu;
    const QPoint at = screen_x >= 0 && screen_y >= 0 ? QPoint(screen_x, screen_y) : QCursor::pos();
    menu->popup(at);
}

// ---------------------------------------------------------------- game controllers

void ArcadeGUI_V2::_init_input_poll() {
    input_poller_ = std::make_unique<InputPoller>(*state_, make_qt_ticker());
    // Without the game-input library no joystick is read; the poll still runs.
    if (state_->modes.sdl_on) input_poller_->set_reader(std::make_unique<SdlJoystickReader>());
    input_poller_->on_activity = [this] { note_activity(); };
    input_poller_->on_test_event = [this](const JoystickEvent& e) { input_test_.handle_joystick_event(e); };
}

void ArcadeGUI_V2::open_button_test() {
    if (!led_loop_) {
        if (opener_) opener_->open_button_test();
        return;
    }
    input_test_.open_button_test(*this);
}

InputTestWindow* ArcadeGUI_V2::test_window() const {
    if (!led_loop_ && opener_) return opener_->test_window();
    return input_test_.window();
}

}  // namespace vx::app

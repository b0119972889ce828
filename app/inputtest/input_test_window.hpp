#pragma once
// "Input & Hardware Test Mode": the window BTN TEST opens to check the
// control deck's wiring. Every control of the two players and the system
// panel is a label that turns green once its input has been seen (and stays
// green until the window closes); a mapped button also cycles its LED red,
// blue, green on the deck, which the window lights white while it is open.
// The joystick poll hands the window its events; the mouse (trackball and
// spinners) is read over the window itself once its box has been ticked for
// 2 s.
//
// GUI thread, except each LED cycle, which runs on a short thread of its own
// and touches the service client only through set and show (whose mutex
// guards its map). Closing the window ends those threads; so does
// destroying it, so none outlives the client.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "Ticker.hpp"
#include "input_poller.hpp"

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace vx::app {

class TabHost;
namespace adapter {
class Arcade;
}

class InputTestWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 1150;
    static constexpr int HEIGHT = 700;
    static constexpr double TRACKBALL_ARM_SECONDS = 2.0;
    static constexpr int SPINNER_STEP_PX = 2;
    static constexpr double AXIS_FLASH = 0.5;

    // `parent`: the main window (the test window is a top-level window of
    // its own); `controller`: the host whose client and configuration it uses.
    InputTestWindow(QWidget* parent, TabHost& controller, Clock clock = system_seconds);
    ~InputTestWindow() override;

    // The construction steps.
    void init_hardware();
    void create_top_bar();
    void create_button_grid();

    // One event of the joystick poll.
    void handle_joystick_event(const JoystickEvent& e);
    // A pointer move to (x, y), screen pixels.
    void handle_mouse(int x, int y);
    void handle_dpad(int joy, std::pair<int, int> hat);
    void handle_axis(int joy, int axis, double value);
    void activate_button(const std::string& name);
    void gui_flash(const std::string& name);
    // Red, blue, green 0.1 s apart on the deck, one show each; on a thread of
    // its own, ended early by `stop`. Errors are ignored.
    static void cycle_led(adapter::Arcade& cab, const std::string& name, std::stop_token stop);

    // Asks the running LED cycles to end and waits for them.
    void stop_led_cycles();
    // Waits for the LED cycles started so far to finish on their own.
    void wait_for_led_cycles();

    // Control name -> its label.
    std::map<std::string, QPointer<QLabel>> gui_buttons;
    QPointer<QCheckBox> swap_var;
    QPointer<QCheckBox> trackball_var;
    double trackball_enable_time = 0.0;
    int last_mouse_x = 0;
    int last_mouse_y = 0;

    // The action buttons of a player: the first `count` of A, B, C, X, Y, Z,
    // R1, L1, R2, L2 with the player's prefix, in rows of up to five.
    static std::vector<std::vector<std::string>> action_rows(const std::string& prefix, int count);

Q_SIGNALS:
    // The window manager closed the window; its LED cycles have ended.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* make_control(QWidget* parent, const std::string& name);
    QWidget* make_panel(const std::string& title, const std::vector<std::vector<std::string>>& rows);
    int buttons_of_player(int player) const;
    void track_mouse(QWidget* w);
    void prune_led_cycles();
    // Gives every control the width that lets the longest row fit its panel.
    void fit_controls(int window_width);

    // The grid's margins and the gaps between its three panels; a panel's
    // padding and border; the gap between two controls.
    static constexpr int GRID_GAPS = 2 * 20 + 2 * 20;
    static constexpr int PANEL_PADDING = 2 * 10 + 2;
    static constexpr int CONTROL_GAP = 5;
    int full_control_ = 0;       // 11 characters
    int narrowest_control_ = 0;  // the longest name and a little room
    int longest_row_ = 1;
    int widest_row_ = 0;  // a panel's width for its longest row at full width

    TabHost& controller_;
    Clock clock_;
    QVBoxLayout* layout_ = nullptr;
    struct Cycle {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Cycle> cycles_;
};

// The main window's one input test window.
class InputTestSlot {
public:
    InputTestSlot() = default;
    // An open window goes with its slot (its LED cycles end first).
    ~InputTestSlot();
    InputTestSlot(const InputTestSlot&) = delete;
    InputTestSlot& operator=(const InputTestSlot&) = delete;

    InputTestWindow* window() const { return window_; }
    // BTN TEST: raises the open window; otherwise ends CYCLE, DEMO and
    // attract mode, opens the window (the LED loop and the idle watchdog
    // pause while it exists) and, once it is closed, destroys it and runs APPLY.
    void open_button_test(TabHost& host, Clock clock = system_seconds);
    // Hands a joystick event to the open window.
    void handle_joystick_event(const JoystickEvent& e);

private:
    QPointer<InputTestWindow> window_;
};

}  // namespace vx::app

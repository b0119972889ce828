/*
 * Shows a window of named controls that light up as joystick, hat, axis and pointer input arrives,
 * letting an operator check the wiring on screen and on the LEDs. Construction builds the bar and
 * the panels, which record their widths, then sizes the window from those widths and turns the
 * deck white. A button press is mapped to a control name, which colours that control and starts a
 * short thread cycling the LED of the same name. The slot keeps track of one window at a time;
 * closing ends the threads before it signals, and the slot then applies the settings to the
 * hardware again.
 */
#include "input_test_window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <mutex>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "AppState.hpp"
#include "TabHost.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "led_order.hpp"

namespace vx::app {

namespace {

constexpr const char* WINDOW_BG = "#121212";
constexpr const char* BAR_BG = "#1E1E1E";
constexpr const char* CONTROL_BG = "#333333";
constexpr const char* FLASH_BG = "#00FF00";

// A child widget does not fill its background from the palette unless autofill is on. An empty
// `text` leaves the text colour as it was.
void paint(QWidget* w, const QString& background, const QString& text = {}) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(background));
    if (!text.isEmpty()) pal.setColor(QPalette::WindowText, QColor(text));
    w->setPalette(pal);
}

const json WHITE = json::array({255, 255, 255});

}  // namespace

InputTestWindow::InputTestWindow(QWidget* parent, TabHost& controller, Clock clock)
    : QWidget(parent, Qt::Window), controller_(controller), clock_(std::move(clock)) {
    setWindowTitle(QStringLiteral("Input & Hardware Test Mode"));
    paint(this, WINDOW_BG);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Without a size constraint the controls' fixed widths cannot impose a minimum on the window,
    // so it can shrink and let resizeEvent narrow them.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    create_top_bar();
    create_button_grid();
    // Wide enough for a player's row of five at full width where the screen
    // allows; on a narrower screen the controls narrow instead (resizeEvent).
    QSize size(std::max(WIDTH, widest_row_ * 3 + GRID_GAPS), HEIGHT);
    if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    // A window not yet shown gets its resizeEvent only when it is shown, so the controls are
    // fitted here directly.
    fit_controls(size.width());
    // Must come after the bar and grid are built, since track_mouse reaches only the children
    // present at the call.
    track_mouse(this);
    init_hardware();
}

InputTestWindow::~InputTestWindow() { stop_led_cycles(); }

// ---------------------------------------------------------------- construction

void InputTestWindow::init_hardware() {
    guarded("input test: deck white", [this] {
        if (!controller_.is_connected()) return;
        adapter::Arcade* cab = controller_.model().service.cab.get();
        if (!cab) return;
        cab->set_all(WHITE);
        cab->show();
    });
}

void InputTestWindow::create_top_bar() {
    auto* bar = new QFrame(this);
    paint(bar, BAR_BG);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(20);

    auto* title = new QLabel(QStringLiteral("TEST MODE"), bar);
    title->setFont(make_font(UI_FAMILY, 14, QStringLiteral("bold")));
    title->setStyleSheet(QStringLiteral("color: #00E5FF;"));
    row->addWidget(title);

    const QString box_style = QStringLiteral(
        "QCheckBox { color: white; } QCheckBox::indicator:checked { background: #333333; border: 1px solid white; "
        "image: url(:/vx/check_tick.xpm); }");
    swap_var = new QCheckBox(QStringLiteral("Swap P1/P2 Inputs"), bar);
    swap_var->setStyleSheet(box_style);
    row->addWidget(swap_var);
    trackball_var = new QCheckBox(QStringLiteral("Enable Trackball/Spinners"), bar);
    trackball_var->setStyleSheet(box_style);
    // Each switch to on restarts the arming time that handle_mouse measures, so the pointer
    // movement around the click itself does not light the trackball.
    connect(trackball_var, &QCheckBox::toggled, this, [this](bool on) {
        if (on) trackball_enable_time = clock_();
    });
    row->addWidget(trackball_var);
    row->addStretch(1);
    layout_->addWidget(bar);
}

// Splits a player's action buttons into rows, the first of five at most. A count of 7 gives rows
// of 5 and 2 when that many suffixes exist; 5 gives one row and no empty second one; 0 is raised
// to 1.
std::vector<std::vector<std::string>> InputTestWindow::action_rows(const std::string& prefix, int count) {
    const auto& suffixes = led::_action_suffix_order();
    const int n = std::clamp(count, 1, static_cast<int>(suffixes.size()));
    std::vector<std::vector<std::string>> rows(1);
    for (int i = 0; i < n; ++i) {
        if (i == 5) rows.emplace_back();
        rows.back().push_back(prefix + "_" + suffixes[static_cast<std::size_t>(i)]);
    }
    return rows;
}

int InputTestWindow::buttons_of_player(int player) const {
    // Stays 6 unless the lookup completes. The result is at least 1 in either case.
    int count = 6;
    guarded("input test: buttons per player", [&] {
        AppState& s = controller_.model();
        count = led::_configured_buttons_per_player(led::button_count_source(s.deck), json(player));
    });
    return std::max(1, count);
}

void InputTestWindow::create_button_grid() {
    auto* grid = new QWidget(this);
    auto* row = new QHBoxLayout(grid);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);

    const auto player_rows = [this](const std::string& p, int player) {
        std::vector<std::vector<std::string>> rows = {{p + "_UP"}, {p + "_LEFT", p + "_DOWN", p + "_RIGHT"}};
        for (auto& r : action_rows(p, buttons_of_player(player))) rows.push_back(std::move(r));
        rows.push_back({p + "_START"});
        return rows;
    };
    const std::vector<QWidget*> panels = {
        make_panel("PLAYER 1", player_rows("P1", 1)),
        make_panel("SYSTEM", {{"TRACKBALL"}, {"SPINNER_X", "SPINNER_Y"}, {"MENU", "REWIND"}}),
        make_panel("PLAYER 2", player_rows("P2", 2))};
    // Equal thirds: the narrow SYSTEM panel must not give its width away to
    // the players' longer rows.
    for (QWidget* p : panels) {
        // Ignored drops each panel's width hint, so the equal stretch alone decides the shares.
        p->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(p, 1);
    }
    layout_->addWidget(grid, 1);
}

void InputTestWindow::fit_controls(int window_width) {
    // A third of the window, less the grid's margins and gaps, holds the
    // longest row; every control takes the same width, 11 characters at most
    // and never narrower than the longest name.
    const int panel = (window_width - GRID_GAPS) / 3 - PANEL_PADDING;
    // Reverses the sum in make_panel. With a longest row of 5, a full width of 80 and a gap of 4,
    // say, a row needs 5 * 84 - 4 = 416, and (416 - 16) / 5 gives back 80. The max avoids a
    // division by zero when no row has been made.
    const int across = (panel - CONTROL_GAP * (longest_row_ - 1)) / std::max(1, longest_row_);
    const int width = std::clamp(across, narrowest_control_, full_control_);
    for (auto& [name, label] : gui_buttons)
        if (label) label->setFixedWidth(width);
}

void InputTestWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit_controls(width());
}

QWidget* InputTestWindow::make_panel(const std::string& title, const std::vector<std::vector<std::string>>& rows) {
    auto* panel = new QGroupBox(QString::fromStdString(title), this);
    panel->setObjectName(QString::fromStdString(title));
    panel->setFont(make_font(UI_FAMILY, 12, QStringLiteral("bold")));
    panel->setStyleSheet(QStringLiteral("QGroupBox { background: #1E1E1E; color: #888; border: 1px solid #333333;"
                                        " margin-top: 14px; }"
                                        " QGroupBox::title { subcontrol-origin: margin; left: 10px; color: #888; }"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(CONTROL_GAP);
    for (const auto& names : rows) {
        longest_row_ = std::max(longest_row_, static_cast<int>(names.size()));
        auto* line = new QHBoxLayout();
        line->setSpacing(CONTROL_GAP);
        // Equal stretches on both sides centre a row shorter than the panel.
        line->addStretch(1);
        for (const auto& name : names) line->addWidget(make_control(panel, name));
        line->addStretch(1);
        column->addLayout(line);
    }
    column->addStretch(1);
    // Must follow the loop, because make_control sets full_control_. It uses the longest row of
    // the panels made so far, and the max keeps the result from shrinking with a later panel.
    widest_row_ = std::max(widest_row_, longest_row_ * (full_control_ + CONTROL_GAP) - CONTROL_GAP + PANEL_PADDING);
    return panel;
}

QLabel* InputTestWindow::make_control(QWidget* parent, const std::string& name) {
    auto* label = new QLabel(QString::fromStdString(name), parent);
    label->setObjectName(QString::fromStdString(name));
    const QFont font = make_font(UI_FAMILY, 9);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Raised);
    label->setLineWidth(2);
    const QFontMetrics fm(font);
    full_control_ = fm.horizontalAdvance(QLatin1Char('0')) * 11;
    // Grows to fit the longest name made so far, plus 8 pixels, and serves as the lower limit in
    // fit_controls for all controls alike.
    narrowest_control_ = std::max(narrowest_control_, fm.horizontalAdvance(label->text()) + 8);
    label->setFixedSize(full_control_, fm.lineSpacing() * 2 + 6);
    paint(label, CONTROL_BG, QStringLiteral("white"));
    // This entry is how gui_flash and fit_controls find the label, so the name must match what the
    // input handlers and INPUT_MAP use. A second control of the same name would replace the first
    // here.
    gui_buttons[name] = label;
    return label;
}

// Qt reports moves without a pressed button only to widgets with tracking on, and a child does not
// inherit it, so the whole tree is walked.
void InputTestWindow::track_mouse(QWidget* w) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) track_mouse(child);
}

// ---------------------------------------------------------------- events

void InputTestWindow::handle_joystick_event(const JoystickEvent& e) {
    int joy = e.joy;
    // Swaps before any mapping, so buttons, hats and axes all follow it. Joystick 0 becomes 1, and
    // any other number becomes 0.
    if (swap_var && swap_var->isChecked()) joy = joy == 0 ? 1 : 0;
    switch (e.kind) {
        case JoystickEvent::Kind::button_down: {
            // The key is joystick and button: button 3 on joystick 1 looks up "1_3", or "0_3" when
            // swapped. Unmapped buttons are ignored.
            const auto it = INPUT_MAP().find(std::to_string(joy) + "_" + std::to_string(e.button));
            if (it != INPUT_MAP().end()) activate_button(it->second);
            break;
        }
        case JoystickEvent::Kind::hat_motion: handle_dpad(joy, e.hat); break;
        case JoystickEvent::Kind::axis_motion: handle_axis(joy, e.axis, e.value); break;
    }
}

void InputTestWindow::handle_mouse(int x, int y) {
    const bool armed = trackball_var && trackball_var->isChecked() &&
                       clock_() - trackball_enable_time >= TRACKBALL_ARM_SECONDS;
    if (armed) {
        // Any move lights the trackball once armed, while a spinner axis needs a step larger than
        // SPINNER_STEP_PX since the last move.
        gui_flash("TRACKBALL");
        if (std::abs(x - last_mouse_x) > SPINNER_STEP_PX) gui_flash("SPINNER_X");
        if (std::abs(y - last_mouse_y) > SPINNER_STEP_PX) gui_flash("SPINNER_Y");
    }
    // Updated while unarmed too, so the first armed move is measured from the latest position and
    // not from an old one.
    last_mouse_x = x;
    last_mouse_y = y;
}

void InputTestWindow::handle_dpad(int joy, std::pair<int, int> hat) {
    const std::string p = joy == 0 ? "P1" : "P2";
    // Both axes are tested on their own, so a diagonal such as (1, 1) lights RIGHT and UP
    // together. A centred hat, (0, 0), lights nothing.
    const auto [x, y] = hat;
    if (x == -1) gui_flash(p + "_LEFT");
    if (x == 1) gui_flash(p + "_RIGHT");
    if (y == 1) gui_flash(p + "_UP");
    if (y == -1) gui_flash(p + "_DOWN");
}

void InputTestWindow::handle_axis(int joy, int axis, double value) {
    if (std::fabs(value) < AXIS_FLASH) return;
    const std::string p = joy == 0 ? "P1" : "P2";
    // Axis 0 is horizontal and axis 1 vertical, with up negative, the opposite of the hat's sign.
    // Other axes are ignored, and a value of exactly AXIS_FLASH lights nothing.
    if (axis == 0) {
        if (value < -AXIS_FLASH) gui_flash(p + "_LEFT");
        else if (value > AXIS_FLASH) gui_flash(p + "_RIGHT");
    } else if (axis == 1) {
        if (value < -AXIS_FLASH) gui_flash(p + "_UP");
        else if (value > AXIS_FLASH) gui_flash(p + "_DOWN");
    }
}

void InputTestWindow::activate_button(const std::string& name) {
    // Done before the LED lookup, so the screen responds even with no service connected or no LED
    // of this name.
    gui_flash(name);
    // The client is taken here, on the GUI thread; the window ends its
    // cycles before the client goes.
    adapter::Arcade* cab = nullptr;
    guarded("input test: LED lookup", [&] {
        adapter::Arcade* client = controller_.model().service.cab.get();
        if (!client || !controller_.is_connected()) return;
        for (const auto& [led, index] : client->LEDS())
            if (led == name) cab = client;
    });
    if (!cab) return;
    // Drops finished threads before adding another, so repeated presses do not pile them up.
    prune_led_cycles();
    // Shared between the thread and its record, because the record is moved into cycles_ while the
    // thread may already be running; a flag inside the record would change address.
    auto done = std::make_shared<std::atomic<bool>>(false);
    Cycle cycle;
    cycle.done = done;
    cycle.thread = std::jthread([cab, name, done](std::stop_token stop) {
        cycle_led(*cab, name, stop);
        *done = true;
    });
    cycles_.push_back(std::move(cycle));
}

void InputTestWindow::gui_flash(const std::string& name) {
    const auto it = gui_buttons.find(name);
    if (it == gui_buttons.end() || !it->second) return;
    paint(it->second, FLASH_BG, QStringLiteral("black"));
}

// Sends red, blue and green with 100 ms between them, so an undisturbed cycle ends on green after
// about 200 ms plus the sending time. The first colour goes out without a check of the stop token.
void InputTestWindow::cycle_led(adapter::Arcade& cab, const std::string& name, std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    const json colours[] = {json::array({255, 0, 0}), json::array({0, 0, 255}), json::array({0, 255, 0})};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            std::unique_lock lock(m);
            // The predicate is constantly false and nothing notifies the variable, so the wait
            // ends at the timeout or on a stop request. It returns false either way, which is why
            // the token is asked again.
            if (cv.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; }) || stop.stop_requested())
                return;
        }
        try {
            cab.set(name, colours[i]);
            cab.show();
        } catch (...) {
            // A failed send leaves the LED as it was.
        }
    }
}

void InputTestWindow::prune_led_cycles() {
    std::erase_if(cycles_, [](Cycle& c) {
        // Running cycles are left alone. The flag is the thread's last act, so the join below has
        // almost nothing to wait for.
        if (!c.done->load()) return false;
        if (c.thread.joinable()) c.thread.join();
        return true;
    });
}

void InputTestWindow::stop_led_cycles() {
    // All threads are told to stop before the first join, so they wind down side by side and not
    // one after another.
    for (Cycle& c : cycles_) c.thread.request_stop();
    for (Cycle& c : cycles_)
        if (c.thread.joinable()) c.thread.join();
    cycles_.clear();
}

// Lets every cycle play to its end and blocks the caller meanwhile, unlike stop_led_cycles, which
// cuts the waits short.
void InputTestWindow::wait_for_led_cycles() {
    for (Cycle& c : cycles_)
        if (c.thread.joinable()) c.thread.join();
    cycles_.clear();
}

void InputTestWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Must precede the signal: its handler applies the settings to the hardware, and a cycle still
    // running could send a test colour over them.
    stop_led_cycles();
    Q_EMIT closed();
}

bool InputTestWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        // Global coordinates keep successive positions comparable whichever child the pointer is
        // over.
        const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
        guarded("input test: pointer", [&] { handle_mouse(static_cast<int>(at.x()), static_cast<int>(at.y())); });
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the slot

InputTestSlot::~InputTestSlot() { delete window_.data(); }

void InputTestSlot::open_button_test(TabHost& host, Clock clock) {
    // An open window is brought to the front and kept, so its check boxes and lit controls
    // survive; `clock` is then unused.
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
        return;
    }
    AppState& s = host.model();
    // Both modes are switched off before the window is built, since its constructor turns the deck
    // white.
    s.modes.animating = false;
    s.modes.attract_active = false;
    auto* w = new InputTestWindow(host.window(), host, std::move(clock));
    window_ = w;
    s.modes.test_window_open = true;
    // Its LED cycles have ended when it says it closed; it is gone before the
    // event loop runs again.
    QObject::connect(w, &InputTestWindow::closed, w, [this, &host, w] {
        host.model().modes.test_window_open = false;
        window_ = nullptr;
        // The signal comes from inside the window's own closeEvent, so an immediate delete would
        // destroy the object while its code is still running.
        w->deleteLater();
        guarded("APPLY after the input test", [&host] { host.apply_settings_to_hardware(); });
    });
    w->show();
}

void InputTestSlot::handle_joystick_event(const JoystickEvent& e) {
    // Events that arrive while no test window is open are dropped.
    if (window_) window_->handle_joystick_event(e);
}

}  // namespace vx::app

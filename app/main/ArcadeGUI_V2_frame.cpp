// A window's frame: title, window-manager controls, tray icon, closing and
// quitting, the status strip, and the chrome of the theme.

#include <filesystem>
#include <iostream>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include "ArcadeGUI_V2.hpp"
#include "app_windows.hpp"
#include "sound_import.hpp"
#include "banner_strip.hpp"
#include "canvas_paint.hpp"
#include "vx_theme.hpp"
#include "guarded.hpp"
#include "led_loop.hpp"
#include "app_settings.hpp"
#include "fonts.hpp"
#include "sdl_runtime.hpp"
#include "theme_apply.hpp"
#include "tray_icon.hpp"
#include "vx/text.hpp"
#include "window_frame.hpp"
#include "window_geometry.hpp"

namespace vx::app {

// ---------------------------------------------------------------- title

bool ArcadeGUI_V2::_is_wsl_runtime() { return app::_is_wsl_runtime(process_env(), kernel_release()); }

std::string ArcadeGUI_V2::_runtime_label() const {
    return app::_runtime_label(process_env(), kernel_release(), system_name());
}

// The title is built from the version, the runtime label and the port of the open cab; with no cab
// the endpoint is the empty string. The last title set is kept, so a call that changes nothing
// does not touch the window.
void ArcadeGUI_V2::_update_window_title() {
    if (!root_) return;
    const auto& cab = session_.model().service.cab;
    const std::string endpoint = cab ? cab->port() : std::string();
    const std::string title = window_title(app_version_text(), _runtime_label(), endpoint);
    if (title == _last_title) return;
    _last_title = title;
    root_->setWindowTitle(QString::fromStdString(title));
}

// ---------------------------------------------------------------- window controls

void ArcadeGUI_V2::_ensure_standard_window_controls() {
    if (!root_) return;
    Qt::WindowFlags flags = root_->windowFlags();
    flags &= ~(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::SplashScreen);
    flags |= Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
             Qt::WindowCloseButtonHint;
    // Qt hides a window whose flags are set, so the flags are set just when they differ, and a
    // window that was on screen is shown again. Without the comparison each repeat from
    // _restore_window_manager_controls would make the window flicker.
    if (flags != root_->windowFlags()) {
        const bool visible = root_->isVisible();
        root_->setWindowFlags(flags);
        if (visible) root_->show();
    }
    root_->setWindowState(root_->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMinimized));
    // Equal minimum and maximum sizes mean a fixed size, which the user cannot drag or maximize.
    // Raising the maximum to Qt's own limit lifts that and leaves the minimum as it was.
    if (root_->minimumSize() == root_->maximumSize() && root_->maximumWidth() < QWIDGETSIZE_MAX)
        root_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Puts the controls back at once and then again from timers, at least 60 ms apart. With retries 3
// and delay_ms 200 it runs now, after 200 ms and after 400 ms; retries of 1 or less gives the
// immediate pass alone.
void ArcadeGUI_V2::_restore_window_manager_controls(int retries, int delay_ms) {
    const int n = std::max(1, retries);
    const int delay = std::max(60, delay_ms);
    _ensure_standard_window_controls();
    for (int i = 1; i < n; ++i) {
        // The timers return to the event loop in between, so the window may be gone when one
        // fires; hence the check of root_. With this as the context object, pending timers lapse
        // when the object is destroyed.
        QTimer::singleShot(delay * i, this, [this] {
            if (!root_) return;
            guarded("window controls", [this] { _ensure_standard_window_controls(); });
        });
    }
}

// ---------------------------------------------------------------- tray

void ArcadeGUI_V2::setup_tray_icon() {
    if (!session_.components().tray || !setting_is_on(session_.model().settings.values, "tray_enabled", true)) return;
#ifndef _WIN32
    // Outside Windows a tray needs a desktop to sit in: under WSL, or with neither an X11 nor a
    // Wayland display, none is started. VX_FORCE_TRAY=1 skips both tests.
    if (trim(env_or("VX_FORCE_TRAY")) != "1") {
        if (_is_wsl_runtime()) return;
        if (!env_is_set("DISPLAY") && !env_is_set("WAYLAND_DISPLAY")) return;
    }
#endif
    TrayIcon::Actions actions;
    actions.open = [this] {
        if (!root_) return;
        root_->show();
        root_->raise();
        _restore_window_manager_controls();
    };
    actions.is_connected = [this] { return session_.is_connected(); };
    actions.toggle_connection = [this] { toggle_connection_from_tray(); };
    actions.stop_all_leds = [this] { session_.all_off(); };
    // force_exit goes first, so a close event that still arrives while the program is ending takes
    // the quitting path of on_close and does not hide the window in the tray.
    actions.quit = [this] {
        force_exit = true;
        if (icon_) icon_->stop();
        QCoreApplication::exit(0);
    };
    try {
        icon_ = std::make_unique<TrayIcon>(std::move(actions));
        icon_->start();
    } catch (const std::exception& e) {
        // With icon_ empty again, on_close finds no running tray and quits. A half-started icon
        // left here could let the window hide with nothing to bring it back.
        icon_.reset();
        std::cout << "DEBUG: Failed to start tray icon. Tray disabled. (" << e.what() << ")" << std::endl;
    }
}

void ArcadeGUI_V2::toggle_connection_from_tray() {
    if (session_.toggle_connection()) return;
    // No port to connect to: the window comes up with the port chooser.
    if (root_) {
        root_->show();
        _restore_window_manager_controls();
    }
    windows_->prompt_for_port();
}

// ---------------------------------------------------------------- closing

bool ArcadeGUI_V2::eventFilter(QObject* obj, QEvent* ev) {
    // The close event is ignored and swallowed, so Qt does not close the window itself; the
    // handler decides. A single-tab window has close_handler set by AppWindows, while a window
    // without one goes through on_close. Key and mouse presses are noted as activity and then
    // passed on.
    if (obj == root_ && ev->type() == QEvent::Close) {
        ev->ignore();
        if (close_handler) close_handler();
        else on_close();
        return true;
    }
    if (ev->type() == QEvent::KeyPress || ev->type() == QEvent::MouseButtonPress) session_.note_activity();
    return QObject::eventFilter(obj, ev);
}

// Either hides the window or ends the program. Hiding needs all of these: the tray component, the
// tray_enabled setting (on when absent), no forced exit, and an icon that is running. If one
// fails, the session is shut down while the window still exists, then the icon stops and the event
// loop is told to end.
void ArcadeGUI_V2::on_close() {
    const bool to_tray = session_.components().tray && setting_is_on(session_.model().settings.values, "tray_enabled", true) &&
                         !force_exit && icon_ && icon_->running();
    if (to_tray) {
        if (root_) root_->hide();
        guarded("tray notice", [this] { icon_->notify("Minimized", "Vexilon is running in the tray."); });
        return;
    }
    force_exit = true;
    session_.shutdown();
    if (icon_) icon_->stop();
    if (root_) {
        root_->hide();
        // This can run inside the window's own close event, so the widget is deleted later from
        // the event loop and not under the caller's feet.
        root_->deleteLater();
    }
    QCoreApplication::exit(0);
}

// Setting force_exit before the call makes on_close skip the tray, so this ends the program even
// with a running tray icon.
void ArcadeGUI_V2::quit_now() {
    force_exit = true;
    on_close();
}

// ---------------------------------------------------------------- status strip

void ArcadeGUI_V2::build_status_strip() {
    QWidget* parent = tab_frame("main") ? tab_frame("main") : root_.data();
    auto* frame = new QWidget(parent);
    frame->setObjectName("status_strip");
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, qcolor(color("BG")));
    frame->setPalette(pal);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(30, 5, 30, 5);
    auto* label = new QLabel(QString::fromStdString(session_.model().service.status_text), frame);
    label->setObjectName("status_lbl");
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(make_font(UI_FAMILY, 9));
    label->setStyleSheet(QString::fromStdString("color: " + color("TEXT_DIM") + ";"));
    row->addWidget(label, 1);
    // A parent that has a layout gets the strip as its last item. One without gets a new column
    // whose stretch takes the free height and pushes the strip to the bottom edge.
    if (parent->layout()) {
        parent->layout()->addWidget(frame);
    } else {
        auto* column = new QVBoxLayout(parent);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        column->addWidget(frame);
    }
    status_frame_ = frame;
    status_lbl_ = label;
    connect(&session_.events(), &AppEvents::service_status_changed, this,
            [this] { guarded("status strip", [this] { show_status_strip(); }); });
}

// Runs on each service_status_changed. The label and the PORT button are checked separately, since
// either may be absent; the model holds colour names, which color() turns into theme values.
void ArcadeGUI_V2::show_status_strip() {
    const ServiceLink& link = session_.model().service;
    if (status_lbl_) {
        status_lbl_->setText(QString::fromStdString(link.status_text));
        // The status loop reports twice a second; a style sheet set again,
        // even the same one, polishes and repaints the label each time.
        const QString sheet = QString::fromStdString("color: " + color(link.status_colour) + ";");
        if (status_lbl_->styleSheet() != sheet) status_lbl_->setStyleSheet(sheet);
    }
    if (port_btn_) port_btn_->set_base_bg(color(link.port_button_colour));
}

// ---------------------------------------------------------------- chrome

void ArcadeGUI_V2::_apply_scale_theme() {
    guarded("slider and scrollbar theme", [] { app::_apply_scale_theme(); });
}

// A null widget means the whole window. The setting counts as on when it is missing from the
// settings.
void ArcadeGUI_V2::_apply_card_outline_setting(QWidget* w) {
    session_.theme()._apply_card_outline_setting(w ? w : root_.data(),
                                        setting_is_on(session_.model().settings.values, "card_outlines_enabled", true));
}

void ArcadeGUI_V2::build_header() { header_ = app::build_header(root_, app_version_text()); }

void ArcadeGUI_V2::build_banner() {
    banner_ = app::build_banner(root_);
    banner_visible_ = true;
    banner_strip_ = std::make_unique<BannerStrip>(banner_.frame);
    banner_strip_->set_banner_label(banner_.label);
}

// The button is given quit_now and not on_close, so it ends the program where the title bar's
// close button may just hide the window.
void ArcadeGUI_V2::_add_tab_quit_button(QWidget* tab, int x, int y) {
    app::_add_tab_quit_button(tab, [this] { quit_now(); }, x, y);
}

}  // namespace vx::app

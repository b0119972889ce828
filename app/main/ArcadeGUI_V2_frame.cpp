// The main window's frame: title, window-manager controls, tray icon,
// closing and quitting, sub-windows, and the chrome of the theme.

#include <filesystem>
#include <iostream>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include "ArcadeGUI_V2.hpp"
#include "sound_import.hpp"
#include "banner_strip.hpp"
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

void ArcadeGUI_V2::_update_window_title() {
    if (!root_) return;
    const std::string endpoint = state_->service.cab ? state_->service.cab->port() : std::string();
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
    if (flags != root_->windowFlags()) {
        const bool visible = root_->isVisible();
        root_->setWindowFlags(flags);
        if (visible) root_->show();
    }
    root_->setWindowState(root_->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMinimized));
    if (root_->minimumSize() == root_->maximumSize() && root_->maximumWidth() < QWIDGETSIZE_MAX)
        root_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void ArcadeGUI_V2::_restore_window_manager_controls(int retries, int delay_ms) {
    const int n = std::max(1, retries);
    const int delay = std::max(60, delay_ms);
    _ensure_standard_window_controls();
    for (int i = 1; i < n; ++i) {
        QTimer::singleShot(delay * i, this, [this] {
            if (!root_) return;
            guarded("window controls", [this] { _ensure_standard_window_controls(); });
        });
    }
}

// ---------------------------------------------------------------- tray

void ArcadeGUI_V2::setup_tray_icon() {
    if (!components_.tray || !setting_is_on(state_->settings.values, "tray_enabled", true)) return;
#ifndef _WIN32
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
    actions.is_connected = [this] { return state_->service.cab && state_->service.cab->is_connected(); };
    actions.toggle_connection = [this] { toggle_connection_from_tray(); };
    actions.stop_all_leds = [this] { all_off(); };
    actions.quit = [this] {
        force_exit = true;
        if (icon_) icon_->stop();
        QCoreApplication::exit(0);
    };
    try {
        icon_ = std::make_unique<TrayIcon>(std::move(actions));
        icon_->start();
    } catch (const std::exception& e) {
        icon_.reset();
        std::cout << "DEBUG: Failed to start tray icon. Tray disabled. (" << e.what() << ")" << std::endl;
    }
}

// ---------------------------------------------------------------- closing

bool ArcadeGUI_V2::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == root_ && ev->type() == QEvent::Close) {
        ev->ignore();
        if (close_handler_) close_handler_();
        else on_close();
        return true;
    }
    if (ev->type() == QEvent::KeyPress || ev->type() == QEvent::MouseButtonPress) note_activity();
    return QObject::eventFilter(obj, ev);
}

void ArcadeGUI_V2::on_close() {
    const bool to_tray = components_.tray && setting_is_on(state_->settings.values, "tray_enabled", true) && !force_exit &&
                         icon_ && icon_->running();
    if (to_tray) {
        if (root_) root_->hide();
        guarded("tray notice", [this] { icon_->notify("Minimized", "Vexilon is running in the tray."); });
        return;
    }
    force_exit = true;
    // A self-test still running puts back what it changed while the client and
    // the libraries are still there.
    guarded("self-test stop at quit", [this] { controller()._stop_dev_smoke_runner(); });
    // A running LED test and the hardware sender end here, before the client.
    state_->modes.force_exit = true;
    if (led_loop_) led_loop_->stop();
    state_->modes.animating = false;
    guarded("service client close", [this] {
        if (state_->service.cab) state_->service.cab->close();
    });
    // The converted sound and the trimmed cut go.
    if (sound_) sound_->close();
    _cleanup_trimmed_preview_audio();
    sdl::shutdown();
    if (icon_) icon_->stop();
    if (root_) {
        root_->hide();
        root_->deleteLater();
    }
    QCoreApplication::exit(0);
}

void ArcadeGUI_V2::quit_now() {
    force_exit = true;
    on_close();
}

// ---------------------------------------------------------------- sub-windows

ArcadeGUI_V2* ArcadeGUI_V2::sub_window_gui(const std::string& which) const {
    if (which == "vyra") return vyra_window_.gui.get();
    if (which == "fx_editor") return fx_editor_sub_window_.gui.get();
    if (which == "controller") return controller_window_.gui.get();
    return nullptr;
}

QWidget* ArcadeGUI_V2::sub_window(const std::string& which) const {
    if (which == "help") return help_window_;
    if (which == "gm") return gm_window_;
    if (which == "vyra") return vyra_window_.window;
    if (which == "fx_editor") return fx_editor_sub_window_.window;
    if (which == "controller") return controller_window_.window;
    return nullptr;
}

namespace {

void raise_window(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

}  // namespace

void ArcadeGUI_V2::show_help() {
    if (!modules_.help_window) {
        QMessageBox::critical(root_, "Error", "QNHelp not found.");
        return;
    }
    if (help_window_) {
        raise_window(help_window_);
        return;
    }
    auto* top = new QWidget(nullptr, Qt::Window);
    top->setAttribute(Qt::WA_DeleteOnClose);
    help_window_ = top;
    modules_.help_window(top);
    top->show();
}

void ArcadeGUI_V2::open_game_manager() {
    if (!modules_.game_manager_window) {
        QMessageBox::critical(root_, "Error", "VXGameManager not found.");
        return;
    }
    if (gm_window_) {
        raise_window(gm_window_);
        return;
    }
    auto* top = new QWidget(nullptr, Qt::Window);
    top->setAttribute(Qt::WA_DeleteOnClose);
    gm_window_ = top;
    modules_.game_manager_window(top, *this);
    top->show();
}

void ArcadeGUI_V2::open_emulator_window() { open_single_tab_window(vyra_window_, "vyra"); }
void ArcadeGUI_V2::open_fx_editor_window() { open_single_tab_window(fx_editor_sub_window_, "fx_editor"); }
void ArcadeGUI_V2::open_controller_config_window() { open_single_tab_window(controller_window_, "controller"); }

void ArcadeGUI_V2::open_single_tab_window(SubWindow& slot, const std::string& tab_id) {
    if (slot.window) {
        raise_window(slot.window);
        return;
    }
    auto* top = new QWidget(nullptr, Qt::Window);
    slot.window = top;
    try {
        slot.gui = std::make_unique<ArcadeGUI_V2>(top, tab_id, modules_, components_, this);
    } catch (...) {
        delete top;
        slot.window = nullptr;
        throw;
    }
    SubWindow* s = &slot;
    slot.gui->close_handler_ = [this, s] {
        // Leave the close event first; the window and its object go after it.
        QTimer::singleShot(0, this, [this, s] { close_sub_window(*s); });
    };
}

void ArcadeGUI_V2::close_sub_window(SubWindow& slot) {
    guarded("single-tab window close", [&slot] { slot.gui.reset(); });
    if (slot.window) {
        slot.window->hide();
        slot.window->deleteLater();
    }
    slot.window = nullptr;
}

// ---------------------------------------------------------------- chrome

void ArcadeGUI_V2::_apply_scale_theme() {
    guarded("slider and scrollbar theme", [] { app::_apply_scale_theme(); });
}

void ArcadeGUI_V2::_apply_card_outline_setting(QWidget* w) {
    theme_->_apply_card_outline_setting(w ? w : root_.data(),
                                        setting_is_on(state_->settings.values, "card_outlines_enabled", true));
}

void ArcadeGUI_V2::build_header() { header_ = app::build_header(root_, app_version_text()); }

void ArcadeGUI_V2::build_banner() {
    banner_ = app::build_banner(root_);
    banner_visible_ = true;
    banner_strip_ = std::make_unique<BannerStrip>(banner_.frame);
    banner_strip_->set_banner_label(banner_.label);
}

void ArcadeGUI_V2::_add_tab_quit_button(QWidget* tab, int x, int y) {
    app::_add_tab_quit_button(tab, [this] { quit_now(); }, x, y);
}

}  // namespace vx::app

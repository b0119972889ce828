// The session's service connection: the port choice and its dialog, the
// tray's Connect entry, the about box with its detection thread and text
// viewer, the browser opener, and the service launcher. The decisions are the
// widget-free model's and the launcher's; this file only wires them to the
// main window's boxes.

#include <iostream>
#include <mutex>
#include <thread>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "AppSession.hpp"
#include "window_geometry.hpp"
#include "ArcadeGUI_V2.hpp"
#include "canvas_paint.hpp"
#include "connection_windows.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "serial_ports.hpp"
#include "service_connection.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Filled by the about box's detection thread, read on the window's thread.
struct AppSession::DetectRelay {
    std::mutex m;
    std::optional<LumoraDetection> cache;
    bool running = false;
    // The window the result goes back to; cleared as the window goes, under
    // the lock, so a late thread never posts to it.
    QObject* receiver = nullptr;
};

// ---------------------------------------------------------------- launcher

void AppSession::make_launcher(LauncherSetup setup) {
    detect_places_ = setup.places;
    // With the offscreen platform nobody can see or answer a box of the
    // toolkit: the launcher's question then counts as no and its error goes
    // to the console, as for any box that cannot be shown.
    const auto can_show = [this] {
        return (front_ && front_->dialogs_answered_by_test()) || QGuiApplication::platformName() != "offscreen";
    };
    setup.prompts.ask_yes_no = [this, can_show](const std::string& title, const std::string& text) -> std::optional<bool> {
        if (!can_show()) return std::nullopt;
        return dialogs().ask_yes_no(title, text);
    };
    setup.prompts.error = [this, can_show](const std::string& title, const std::string& text) {
        if (!can_show()) return false;
        dialogs().error(title, text);
        return true;
    };
    setup.prompts.info = [this, can_show](const std::string& title, const std::string& text) {
        if (!can_show()) return false;
        dialogs().information(title, text);
        return true;
    };
    launcher_ = std::make_unique<LumoraLauncher>(std::move(setup));
}

LauncherContext AppSession::launcher_context() {
    ServiceLink& link = state_.service;
    return LauncherContext{state_.settings.values,        link.cab.get(),
                           link.lumora_port,               link.port,
                           link._lumora_launch_last_error, link._lumora_launch_last_target,
                           link._lumora_checked_on_startup};
}

bool AppSession::_offer_start_lumora_if_offline(const std::string& reason, bool force) {
    return launcher_ && launcher_->_offer_start_lumora_if_offline(launcher_context(), reason, force);
}

bool AppSession::_ensure_lumora_running_on_startup(double wait_seconds) {
    return launcher_ && launcher_->_ensure_lumora_running_on_startup(launcher_context(), wait_seconds);
}

LumoraStartupPanel* AppSession::lumora_startup_panel() {
    return launcher_ ? &launcher_->panel : nullptr;
}

StartupEntry AppSession::_refresh_lumora_startup_status() {
    return launcher_ ? launcher_->_refresh_lumora_startup_status(launcher_context()) : StartupEntry{};
}

void AppSession::_install_lumora_startup() {
    if (launcher_) launcher_->_install_lumora_startup(launcher_context());
}

void AppSession::_remove_lumora_startup() {
    if (launcher_) launcher_->_remove_lumora_startup(launcher_context());
}

// ---------------------------------------------------------------- port

void AppSession::set_port(const std::string& port) {
    // The CONTROLLER CONFIG tab shows the new port when the settings announce it.
    SetPortHooks hooks;
    hooks.launch = [this](double wait) { _ensure_lumora_running_on_startup(wait); };
    hooks.after = [this] {
        guarded("window title", [this] {
            if (front_) front_->_update_window_title();
        });
        guarded("APPLY after a port choice", [this] { apply_settings_to_hardware(); });
    };
    vx::app::set_port(state_, port, hooks);
}

void AppSession::prompt_for_port() {
    const std::vector<SerialPortEntry> entries = available_serial_port_entries();
    const std::vector<std::string> names = entries.empty() ? available_serial_ports() : std::vector<std::string>{};
    auto* dialog = new PortDialog(window(), entries, names, state_.service.port, dialogs(),
                                  [this](const std::string& port) { set_port(port); });
    port_dialog_ = dialog;
    set_dialog_geometry(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void AppSession::toggle_connection_from_tray() {
    if (is_connected()) {
        state_.service.cab->close();
        return;
    }
    if (state_.service.port && !state_.service.port->empty()) {
        set_port(*state_.service.port);
        return;
    }
    if (front_ && front_->root()) {
        front_->root()->show();
        front_->_restore_window_manager_controls();
    }
    prompt_for_port();
}

// ---------------------------------------------------------------- about box

AppInfo AppSession::_get_app_info() {
    const auto& cab = state_.service.cab;
    return vx::app::_get_app_info(app_version_text(), cab ? cab->port() : std::string(), is_connected());
}

std::string AppSession::_get_runtime_mode() {
    const auto& cab = state_.service.cab;
    return vx::app::_get_runtime_mode(app_version_text(), cab ? cab->port() : std::string());
}

int AppSession::_get_node_count() { return state_.service.cab && is_connected() ? 1 : 0; }

std::optional<LumoraDetection> AppSession::lumora_detect_cache() const {
    if (!detect_relay_) return std::nullopt;
    std::scoped_lock lock(detect_relay_->m);
    return detect_relay_->cache;
}

void AppSession::show_about() {
    if (about_window_) {
        about_window_->raise();
        about_window_->activateWindow();
        return;
    }
    auto* box = new AboutBox(window(), _get_app_info());
    about_window_ = box;
    const auto read_and_show = [this](const char* file, const std::string& builtin, const char* title) {
        const auto [text, path] = _read_text_file_with_fallback(file, builtin, running_program_dir(), std::cout);
        _show_text_viewer(title, text);
    };
    box->on_license = [read_and_show] { read_and_show("LICENSE.txt", builtin_license_text(), "MIT License"); };
    box->on_notices = [read_and_show] {
        read_and_show("THIRD_PARTY_NOTICES.txt", builtin_notices_text(), "Third-Party Notices");
    };
    box->on_copy = [this, box] { _copy_system_info(box->result()); };
    box->on_setup_info = [this] { _show_lumora_setup_info(); };
    set_dialog_geometry(box);
    box->show();

    if (!detect_relay_) {
        detect_relay_ = std::make_shared<DetectRelay>();
        detect_relay_->receiver = this;
        connect(this, &QObject::destroyed, [relay = detect_relay_] {
            std::scoped_lock lock(relay->m);
            relay->receiver = nullptr;
        });
    }
    std::optional<LumoraDetection> cached;
    {
        std::scoped_lock lock(detect_relay_->m);
        cached = detect_relay_->cache;
        if (!cached && detect_relay_->running) return;  // its result comes to this box
        if (!cached) detect_relay_->running = true;
    }
    if (cached) {
        show_detection(*cached);
        return;
    }
    detect_threads_.start([relay = detect_relay_, settings = state_.settings.values, places = detect_places_] {
        LumoraDetection result;
        guarded("service detection", [&] { result = DetectLumora(settings, places, true); });
        std::scoped_lock lock(relay->m);
        relay->cache = result;
        relay->running = false;
        if (auto* gui = static_cast<AppSession*>(relay->receiver))
            QMetaObject::invokeMethod(
                gui, [gui, result] { guarded("about box detection", [&] { gui->show_detection(result); }); },
                Qt::QueuedConnection);
    });
}

void AppSession::_end_detection() {
    // A detection still running posts to nobody; it ends within its own timeouts.
    if (detect_relay_) {
        std::scoped_lock lock(detect_relay_->m);
        detect_relay_->receiver = nullptr;
    }
    detect_threads_.join_all();
}

void AppSession::show_detection(const LumoraDetection& result) {
    if (about_window_) about_window_->show_detection(result);
}

void AppSession::_show_text_viewer(const std::string& title, const std::string& text) {
    QWidget* parent = about_window_ ? static_cast<QWidget*>(about_window_.data()) : window();
    text_viewer_ = show_text_viewer(parent, title, text);
    if (text_viewer_) set_dialog_geometry(text_viewer_);
}

void AppSession::_show_lumora_setup_info() { dialogs().information("Lumora Setup Info", lumora_setup_info_text()); }

void AppSession::_copy_system_info(const LumoraDetection& result) {
    const QString report = q(system_report(_get_app_info(), result));
    bool copied = false;
    guarded("clipboard", [&] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) return;
        clipboard->clear();
        clipboard->setText(report);
        // A clipboard that refused the text reads back something else.
        copied = clipboard->text() == report;
    });
    if (copied) dialogs().information("Copied", "System info copied to clipboard.");
    else dialogs().error("Copy Failed", "Unable to copy system info to clipboard.");
}

// ---------------------------------------------------------------- browser

bool AppSession::_open_vendor_url(const std::string& address) {
    bool opened = false;
    guarded("browser opener", [&] {
        const BrowserOpeners openers = browser_openers_ ? *browser_openers_ : process_browser_openers([](const std::string& url) {
            // The platform's own URL opener, never a command interpreter.
            return QDesktopServices::openUrl(QUrl(q(url), QUrl::StrictMode));
        });
        opened = open_vendor_url(address, openers);
    });
    return opened;
}

}  // namespace vx::app

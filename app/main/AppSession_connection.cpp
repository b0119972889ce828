// The session's service connection: the port choice, the tray's Connect
// entry, the about box's facts, the browser opener, and the service launcher.
// The decisions are the widget-free model's and the launcher's; this file
// only wires them to the boxes the session was lent.

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "AppSession.hpp"
#include "guarded.hpp"
#include "service_connection.hpp"

#ifndef VX_APP_VERSION
#define VX_APP_VERSION "2.0.0"
#endif

namespace vx::app {

const std::string& app_version_text() {
    static const std::string v = std::string("v") + VX_APP_VERSION + " Networked";
    return v;
}

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---------------------------------------------------------------- launcher

void AppSession::make_launcher(LauncherSetup setup) {
    detect_places_ = setup.places;
    // With the offscreen platform nobody can see or answer a box of the
    // toolkit: the launcher's question then counts as no and its error goes
    // to the console, as for any box that cannot be shown.
    const auto can_show = [this] {
        return dynamic_cast<QtDialogs*>(&lent_dialogs()) == nullptr || QGuiApplication::platformName() != "offscreen";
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
        guarded("window title", [this] { Q_EMIT port_changed(); });
        guarded("APPLY after a port choice", [this] { apply_settings_to_hardware(); });
    };
    vx::app::set_port(state_, port, hooks);
}

void AppSession::prompt_for_port() { Q_EMIT port_choice_wanted(); }

bool AppSession::toggle_connection() {
    if (is_connected()) {
        state_.service.cab->close();
        return true;
    }
    if (state_.service.port && !state_.service.port->empty()) {
        set_port(*state_.service.port);
        return true;
    }
    return false;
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

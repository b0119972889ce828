/*
 * Passes what a tab asks of its host on to one of two objects: the session for what windows share,
 * the window for its own notebook, boxes and banner. The host keeps nothing but references to the
 * two, so both must outlive it. Results come back unchanged, null pointers included, and no call
 * is checked or cached here.
 */
#include "window_tab_host.hpp"

#include "AppSession.hpp"
#include "ArcadeGUI_V2.hpp"
#include "app_windows.hpp"
#include "lumora_launcher.hpp"

namespace vx::app {

// This is the session's own AppState, which cannot be copied, so hosts built on one session all
// edit the same model.
AppState& WindowTabHost::model() { return session_.model(); }
AppEvents& WindowTabHost::events() { return session_.events(); }
const Theme& WindowTabHost::theme() const { return session_.theme(); }
EffectsServices& WindowTabHost::effects() { return session_.effects(); }
ReferenceLibraries* WindowTabHost::libraries() { return session_.libraries(); }
SoundImport* WindowTabHost::sound_import() { return session_.sound_import(); }

ModernButton* WindowTabHost::_build_tools_buttons(QWidget* container, bool track_port, bool compact) {
    return window_._build_tools_buttons(container, track_port, compact);
}

Dialogs& WindowTabHost::dialogs() { return window_.dialogs(); }

std::string WindowTabHost::_log_runtime_error(const std::string& context, const std::string& trace) {
    return session_._log_runtime_error(context, trace);
}

// Const covers only the host: its reference members still lead to a window and a session that can
// be changed.
QWidget* WindowTabHost::window() const { return window_.root(); }
void WindowTabHost::select_tab(const std::string& tab_id) { window_.select_tab(tab_id); }
void WindowTabHost::quit_now() { window_.quit_now(); }
void WindowTabHost::all_off() { session_.all_off(); }
bool WindowTabHost::is_connected() { return session_.is_connected(); }
void WindowTabHost::apply_settings_to_hardware() { session_.apply_settings_to_hardware(); }
void WindowTabHost::set_port(const std::string& port) { session_.set_port(port); }
void WindowTabHost::prompt_for_port() { window_.windows().prompt_for_port(); }
bool WindowTabHost::_open_vendor_url(const std::string& address) { return session_._open_vendor_url(address); }

// The defaults for both arguments are in the declaration, and C++ picks them by the static type of
// the caller's pointer or reference.
bool WindowTabHost::_offer_start_lumora_if_offline(const std::string& reason, bool force) {
    return session_._offer_start_lumora_if_offline(reason, force);
}

LumoraStartupPanel* WindowTabHost::lumora_startup_panel() { return session_.lumora_startup_panel(); }
StartupEntry WindowTabHost::_refresh_lumora_startup_status() { return session_._refresh_lumora_startup_status(); }
void WindowTabHost::_install_lumora_startup() { session_._install_lumora_startup(); }
void WindowTabHost::_remove_lumora_startup() { session_._remove_lumora_startup(); }

void WindowTabHost::select_game(const std::string& rom, const std::string& source) {
    session_.select_game(rom, source);
}

BannerStrip* WindowTabHost::banner_strip() { return window_.banner_strip(); }
selftest::DevSmokeRunner* WindowTabHost::dev_smoke_runner() const { return session_.dev_smoke_runner(); }

}  // namespace vx::app

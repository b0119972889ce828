#pragma once
// What a window's tabs receive as their host: the shared parts (model,
// events, theme, loops, libraries, sound, service link) are the session's;
// the boxes, the notebook, the tools row, the banner and the window to parent
// to are the window's.

#include "TabHost.hpp"

namespace vx::app {

class AppSession;
class ArcadeGUI_V2;

class WindowTabHost final : public TabHost {
public:
    WindowTabHost(AppSession& session, ArcadeGUI_V2& window) : session_(session), window_(window) {}

    // The window's own.
    Dialogs& dialogs() override;
    QWidget* window() const override;
    void select_tab(const std::string& tab_id) override;
    ModernButton* _build_tools_buttons(QWidget* container, bool track_port = false, bool compact = false) override;
    BannerStrip* banner_strip() override;
    void quit_now() override;
    void prompt_for_port() override;

    // The session's.
    AppState& model() override;
    AppEvents& events() override;
    const Theme& theme() const override;
    EffectsServices& effects() override;
    ReferenceLibraries* libraries() override;
    SoundImport* sound_import() override;
    selftest::DevSmokeRunner* dev_smoke_runner() const override;
    std::string _log_runtime_error(const std::string& context, const std::string& trace) override;
    void select_game(const std::string& rom, const std::string& source) override;
    void all_off() override;
    void apply_settings_to_hardware() override;
    bool _open_vendor_url(const std::string& address) override;
    bool is_connected() override;
    void set_port(const std::string& port) override;
    bool _offer_start_lumora_if_offline(const std::string& reason = "startup", bool force = false) override;
    LumoraStartupPanel* lumora_startup_panel() override;
    StartupEntry _refresh_lumora_startup_status() override;
    void _install_lumora_startup() override;
    void _remove_lumora_startup() override;

private:
    AppSession& session_;
    ArcadeGUI_V2& window_;
};

}  // namespace vx::app

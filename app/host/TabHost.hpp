#pragma once
// What a tab receives from the window it lives in: the shared model, the
// events, the theme, the runtime error log and the windows it may open. Tabs
// never reach each other: what one needs of another is a model operation or
// an AppEvents announcement the other hears. The interface is pure: each window of the desktop
// application is a host showing the process's session; NullTabHost holds
// what a host without a session answers, and tests build a tab with a test
// host derived from it. Operations on the model itself (a game's record and
// colours, the catalogue rows) are the model's own functions, not the host's.

#include <string>

#include "effects_services.hpp"

#include "vx/json_io.hpp"

class QWidget;

namespace vx::app {

struct AppState;
class AppEvents;
class Theme;
class ReferenceLibraries;
class ModernButton;
class Dialogs;
class SoundImport;
class BannerStrip;
struct LumoraStartupPanel;
struct StartupEntry;
namespace selftest {
class DevSmokeRunner;
}

// Windows a tab may ask for.
enum class HostWindow { help, game_manager, emulator, fx_editor, controller_config };

class TabHost {
public:
    virtual ~TabHost() = default;

    virtual AppState& model() = 0;
    virtual AppEvents& events() = 0;
    virtual const Theme& theme() const = 0;

    // The window's effects bridge and previews; a host without them answers
    // with services that do nothing.
    virtual EffectsServices& effects() = 0;
    // The window's reference libraries (button maps, animations, the
    // workstation index); nullptr in a host that keeps none.
    virtual ReferenceLibraries* libraries() = 0;
    // The window's sound import (LOAD SOUND, BUILD SEQ, the trimmed preview
    // WAV); nullptr in a host that keeps none.
    virtual SoundImport* sound_import() = 0;
    // Builds a tools row (APPLY ... QUIT) with the window's actions into
    // `container`, compact or normal; returns its PORT button, which the
    // status loop colours when `track_port` is set or none is tracked yet.
    virtual ModernButton* _build_tools_buttons(QWidget* container, bool track_port = false, bool compact = false) = 0;

    // Message boxes, questions and file pickers.
    virtual Dialogs& dialogs() = 0;

    // Appends a failure to the runtime error log; the path written, or empty.
    virtual std::string _log_runtime_error(const std::string& context, const std::string& trace) = 0;

    // The top-level window dialogs are parented to.
    virtual QWidget* window() const = 0;
    // Brings the notebook's tab `tab_id` ("gm", ...) to the front where the
    // host has a notebook holding it; otherwise nothing.
    virtual void select_tab(const std::string& tab_id) = 0;
    // Ends the application (QUIT).
    virtual void quit_now() = 0;
    // ALL OFF of the tools row.
    virtual void all_off() = 0;
    // Whether the service client is connected.
    virtual bool is_connected() = 0;
    // All LEDs off, then every LED's first colour, in one request.
    virtual void apply_settings_to_hardware() = 0;
    // The service connection's window operations (PORT, the driver settings).
    // Makes `port` the deck's driver port: normalised, saved, sent.
    virtual void set_port(const std::string& port) = 0;
    // The port chooser; a choice goes to set_port.
    virtual void prompt_for_port() = 0;
    // Opens a web address in a browser (the vendor's download page, a
    // controller's firmware page); whether a browser was started. False for
    // an empty address and in a host without a main window.
    virtual bool _open_vendor_url(const std::string& address) = 0;

    // The service launcher. The session owns it, so start-up and the
    // status strip have it even when the CONTROLLER CONFIG tab failed to
    // build; a host without it does nothing and answers false.
    // reason: "startup", "status" or "settings"; whether the service runs afterwards.
    virtual bool _offer_start_lumora_if_offline(const std::string& reason = "startup", bool force = false) = 0;
    // The LUMORA STARTUP SERVICE panel's state; the tab sets its `built` once
    // it shows the panel, and reads it after each call below. nullptr in a
    // host without the launcher.
    virtual LumoraStartupPanel* lumora_startup_panel() = 0;
    virtual StartupEntry _refresh_lumora_startup_status() = 0;
    virtual void _install_lumora_startup() = 0;
    virtual void _remove_lumora_startup() = 0;

    // A pick: makes `rom` the application's selected game, picked in the
    // list `source`, and announces it once (AppEvents::game_selected) to
    // every list, that one included. The session carries it to the lists of
    // every window (apply_game_selection). A list's handler of the
    // announcement never calls this.
    virtual void select_game(const std::string& rom, const std::string& source) = 0;

    // The banner strip above the notebook; nullptr in a host without one.
    virtual BannerStrip* banner_strip() = 0;
    // The session's self-test runner; nullptr before the main window made it
    // and in a host without a session.
    virtual selftest::DevSmokeRunner* dev_smoke_runner() const = 0;
};

// The shared loader: the whole LED state from a `controls` map (and
// `modulation`), announced so the deck's cards and the other tabs' grids
// redraw, and with apply_hardware the deck to the hardware.
void _load_controls_into_vexilon_preview(TabHost& host, const json& controls, bool apply_hardware = false,
                                         const json& modulation = nullptr);
// A map the operator loads to look at (LOAD MAP, a preview) without sending
// it: the LED state takes it, and the virtual deck shows it instead of the
// service's live colours until the preview ends (an effect or an animation
// started).
void show_deck_preview(TabHost& host, const json& controls);


// What a host without a main window answers: each window command does
// nothing or says no, and the selection works on model() and events(). A
// test host derives from it; the windows and the session implement TabHost
// themselves.
class NullTabHost : public TabHost {
public:
    EffectsServices& effects() override;
    ReferenceLibraries* libraries() override { return nullptr; }
    SoundImport* sound_import() override { return nullptr; }
    ModernButton* _build_tools_buttons(QWidget*, bool = false, bool = false) override { return nullptr; }
    void select_tab(const std::string&) override {}
    void all_off() override {}
    bool is_connected() override;
    void apply_settings_to_hardware() override {}
    void set_port(const std::string&) override {}
    void prompt_for_port() override {}
    bool _open_vendor_url(const std::string&) override { return false; }
    bool _offer_start_lumora_if_offline(const std::string& = "startup", bool = false) override { return false; }
    LumoraStartupPanel* lumora_startup_panel() override { return nullptr; }
    StartupEntry _refresh_lumora_startup_status() override;
    void _install_lumora_startup() override {}
    void _remove_lumora_startup() override {}
    void select_game(const std::string& rom, const std::string& source) override;
    BannerStrip* banner_strip() override { return nullptr; }
    selftest::DevSmokeRunner* dev_smoke_runner() const override { return nullptr; }
};

}  // namespace vx::app

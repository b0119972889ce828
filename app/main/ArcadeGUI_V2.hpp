#pragma once
// The main window of the desktop application: a coordinator that owns the
// window frame, the notebook, the loops and the shared model, and builds the
// tabs of its table, each of which is its own class. It is the host every tab
// receives. A tab that fails to build shows its error in its place and is
// listed in one "Startup Warnings" box; a failure of the main set-up shows
// "CRITICAL ERROR".
//
// The same class serves the single-tab windows (EMULATOR, FX EDITOR,
// CONTROLLER CONFIG opened on their own): such an object works on its
// opener's model, events and theme, and is built without header, banner,
// notebook or the other tabs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "TabHost.hpp"
#include "Theme.hpp"
#include "about_info.hpp"
#include "connection_windows.hpp"
#include "lumora_launcher.hpp"
#include "vendor_url.hpp"
#include "ModernButton.hpp"
#include "Ticker.hpp"
#include "VexilonFxRow.hpp"
#include "app_modules.hpp"
#include "components.hpp"
#include "error_trace.hpp"
#include "header_banner.hpp"
#include "input_test_window.hpp"
#include "seams.hpp"
#include "tab_build_report.hpp"
#include "vx/owned_threads.hpp"

namespace vx::app {

class TrayIcon;
class LedLoop;
class InputPoller;
class IdleWatchdog;
class StatusPoller;
class EffectsBridge;
class TabHelpTips;
class BannerStrip;
class GameList;
class ReferenceLibraries;
class SoundImport;

// The version text of the title and the header.
const std::string& app_version_text();

class ArcadeGUI_V2 : public QObject, public TabHost {
    Q_OBJECT
public:
    // `root`: the window this object lives in (not owned; destroyed on quit).
    // `opener`: the main window whose model a single-tab window shares.
    ArcadeGUI_V2(QWidget* root, const std::string& subapp_tab_id, AppModules modules, Components components,
                 ArcadeGUI_V2* opener = nullptr);
    ~ArcadeGUI_V2() override;

    // Start-up.
    void initialize_app();
    void show_splash();

    // TabHost.
    AppState& model() override { return *state_; }
    AppEvents& events() override { return *events_; }
    const Theme& theme() const override { return *theme_; }
    DeckServices& deck() override;
    GameManagerServices& gm() override;
    FxEditorServices& fx_editor() override;
    EmulatorServices& vyra() override;
    ConfigServices& controller() override;
    Dialogs& dialogs() override { return *dialogs_; }
    // Tests answer the dialogs of this window (not owned); nullptr restores the toolkit's.
    void set_dialogs(Dialogs* d);
    std::string _log_runtime_error(const std::string& context, const std::string& trace) override;
    QWidget* window() const override { return root_; }
    void open_window(HostWindow which);
    void select_tab(const std::string& tab_id) override;
    void quit_now() override;
    void all_off() override;
    // This window's sound import, made on first use; each window has its own
    // for its own FX EDITOR.
    SoundImport* sound_import() override;
    // The deck-wide commands of the tools row, on the LED loop.
    void apply_settings_to_hardware() override;
    virtual void swap_fight_buttons();
    virtual void swap_start_buttons();
    virtual void start_cycle_mode();
    virtual void start_demo_mode();
    // LED TEST: the routines' menu ("Error" / "ArcadeTester not found." without them).
    virtual void show_tester_menu(int screen_x = -1, int screen_y = -1);
    QMenu* tester_menu() const { return tester_menu_; }
    // BTN TEST: the input test window, one at a time; closing it runs APPLY.
    virtual void open_button_test();
    InputTestWindow* test_window() const;

    // The VEXILON tab's operations the other grids and ALL OFF use.
    void _set_slot_color(const std::string& name, int slot, const std::array<int, 3>& rgb) {
        deck()._set_slot_color(name, slot, rgb);
    }
    void show_context_menu(int screen_x, int screen_y, const std::string& name) {
        deck().show_context_menu(screen_x, screen_y, name);
    }

    // The service connection: the port choice, the tray's Connect entry,
    // the about box, the browser opener and the service launcher. A
    // single-tab window uses its opener's.
    void set_port(const std::string& port) override;
    void prompt_for_port() override;
    void toggle_connection_from_tray();
    virtual void show_about();
    bool _open_vendor_url(const std::string& address) override;
    bool _offer_start_lumora_if_offline(const std::string& reason = "startup", bool force = false) override;
    bool _ensure_lumora_running_on_startup(double wait_seconds = 4.0);
    LumoraStartupPanel* lumora_startup_panel() override;
    StartupEntry _refresh_lumora_startup_status() override;
    void _install_lumora_startup() override;
    void _remove_lumora_startup() override;
    AppInfo _get_app_info();
    std::string _get_runtime_mode();
    int _get_node_count();
    void _show_text_viewer(const std::string& title, const std::string& text);
    void _show_lumora_setup_info();
    // The report of `result` to the clipboard, then "Copied" or "Copy Failed".
    void _copy_system_info(const LumoraDetection& result);
    // Tests: where the launcher and the detection look, and the start-up
    // entry's store; the boxes stay this window's dialogs.
    void set_launcher_setup(LauncherSetup setup);
    // Tests: the browsers and the default-browser facility.
    void set_browser_openers(BrowserOpeners openers) { browser_openers_ = std::move(openers); }
    PortDialog* port_dialog() const { return port_dialog_; }
    AboutBox* about_window() const { return about_window_; }
    QDialog* text_viewer() const { return text_viewer_; }
    QLabel* status_label() const { return status_lbl_; }
    std::optional<LumoraDetection> lumora_detect_cache() const;

    // Frame.
    void _update_window_title();
    std::string _runtime_label() const;
    static bool _is_wsl_runtime();
    void _ensure_standard_window_controls();
    void _restore_window_manager_controls(int retries = 4, int delay_ms = 140);
    void setup_tray_icon();
    void open_game_manager();
    void open_emulator_window();
    void open_fx_editor_window();
    void open_controller_config_window();
    virtual void show_help();  // virtual: a test records the tools row's calls
    void on_close();

    // Chrome.
    void _apply_scale_theme();
    void _apply_card_outline_setting(QWidget* w = nullptr);
    void build_header();
    void build_banner();
    void _add_tab_quit_button(QWidget* tab, int x = -20, int y = 10);
    void _update_notebook_theme();

    // Cross-tab game selection and the FX refresh (the wiring of the tabs).
    void select_game(const std::string& rom, const std::string& source) override;
    bool is_connected() override;
    void _upsert_catalog_row() override;
    DbEntry _db_entry(const std::string& rom) override;
    json _effective_controls_for_rom(const std::string& rom) override;
    void _sync_game_selection(const std::string& rom, const std::string& source);
    bool _syncing_game_selection = false;
    // The FX EDITOR tab's data read again `delay_ms` after the last call,
    // unless it was read less than a second ago and nothing marked it dirty.
    void _schedule_fx_data_refresh(const std::string& reason = "tab", int delay_ms = 120);
    ReferenceLibraries* libraries() override;
    EffectsServices& effects() override;
    BannerStrip* banner_strip() override;

    // The tools row (APPLY ... QUIT); its PORT button is port_btn when
    // `track_port` is set or none is tracked yet.
    ModernButton* _build_tools_buttons(QWidget* container, bool track_port = false, bool compact = false) override;
    ModernButton* port_btn() const { return port_btn_; }
    QWidget* utilities_bar() const { return utilities_bar_; }
    TabHelpTips* tab_help() const { return tab_help_.get(); }
    EffectsBridge* effects_bridge() const { return effects_bridge_.get(); }
    VexilonFxRow* vexilon_fx_row() const { return vexilon_fx_row_; }
    // The pending delayed FX refresh, its dirty mark and the last refresh
    // (monotonic seconds, 0 before the first).
    bool fx_refresh_pending() const;
    bool _fx_data_dirty = false;
    double _fx_data_last_refresh = 0.0;

    // Activity of the operator (keys and mouse buttons, application-wide).
    void note_activity();

    // Access for tests.
    AppState& state() { return *state_; }
    const AppState& state() const { return *state_; }
    QWidget* root() const { return root_; }
    const std::string& subapp_tab_id() const { return subapp_tab_id_; }
    const Components& components() const { return components_; }
    QTabWidget* notebook() const { return notebook_; }
    QWidget* tab_frame(const std::string& tab_id) const;
    // The id of the tab a notebook page shows.
    std::string tab_id_of(QWidget* page) const;
    // The notebook page of a tab: its frame, or the scroll area holding it.
    QWidget* tab_page(const std::string& tab_id) const;
    AppTab* tab(const std::string& tab_id) const;
    const std::vector<TabBuildError>& build_errors() const { return build_errors_; }
    QMessageBox* startup_warning_box() const { return warning_box_; }
    QMessageBox* critical_error_box() const { return critical_box_; }
    AnimatedTitle* title_widget() const { return header_.title; }
    QWidget* header_frame() const { return header_.frame; }
    QWidget* banner_frame() const { return banner_.frame; }
    bool banner_visible() const;
    TrayIcon* tray_icon() const { return icon_.get(); }
    bool initialized() const { return initialized_; }
    const std::string& last_title() const { return _last_title; }
    QWidget* splash() const { return splash_; }
    QWidget* sub_window(const std::string& which) const;
    // The object of a single-tab window ("vyra", "fx_editor", "controller").
    ArcadeGUI_V2* sub_window_gui(const std::string& which) const;
    LedLoop& led_loop() { return *led_loop_; }

    bool force_exit = false;

    // How long the splash stays before start-up runs.
    static constexpr int SPLASH_MS = 3000;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    struct SubWindow {
        QPointer<QWidget> window;
        std::unique_ptr<ArcadeGUI_V2> gui;
    };
    // One row of the tab table with what start-up made of it.
    struct TabSlot {
        TabSpec spec;
        std::unique_ptr<AppTab> tab;
        std::optional<FailureText> error;  // the factory's failure, reported when the tab is built
        QPointer<QWidget> frame;
    };

    // Start-up pieces.
    void init_state_from_settings();  // the model, before any widget
    void create_tab_objects();
    void build_window_body();
    void build_notebook_tabs();
    void _safe_build(TabSlot& slot);
    void show_startup_warning();
    void show_critical_error(const std::string& error, const std::string& trace);
    void _initialize_as_subapp();
    void bind_application_keys();
    void open_single_tab_window(SubWindow& slot, const std::string& tab_id);
    void close_sub_window(SubWindow& slot);
    TabSlot* slot_of(const std::string& tab_id);
    template <class S, class Null>
    S& services_of(const std::string& tab_id, Null& null_services, S& (ArcadeGUI_V2::*at_opener)());

    // Steps that later work fills.
    void _reload_external_game_files(bool force) override;
    void _init_effects_runtime();
    void _load_game_db();
    void build_utilities();
    void build_status_strip();
    void create_default_profile();
    void autoload_last_profile();
    void _cleanup_trimmed_preview_audio();

    LauncherContext launcher_context();
    void make_launcher(LauncherSetup setup);
    void show_status_strip();
    void show_detection(const LumoraDetection& result);

    QPointer<QWidget> root_;
    std::string subapp_tab_id_;
    AppModules modules_;
    Components components_;
    ArcadeGUI_V2* opener_ = nullptr;

    // The shared model, events and theme: owned by the main window, borrowed
    // by a single-tab window from its opener.
    std::unique_ptr<AppState> own_state_;
    std::unique_ptr<AppEvents> own_events_;
    std::unique_ptr<Theme> own_theme_;
    AppState* state_ = nullptr;
    AppEvents* events_ = nullptr;
    std::unique_ptr<Dialogs> own_dialogs_;
    Dialogs* dialogs_ = nullptr;
    Theme* theme_ = nullptr;

    std::string _last_title;
    bool initialized_ = false;
    std::function<void()> close_handler_;  // a single-tab window's close

    QPointer<QWidget> splash_;
    Header header_;
    Banner banner_;
    bool banner_visible_ = false;
    QPointer<QTabWidget> notebook_;
    std::vector<TabSlot> tabs_;

    NullDeckServices null_deck_;
    NullGameManagerServices null_gm_;
    NullFxEditorServices null_fx_;
    NullEmulatorServices null_vyra_;
    NullConfigServices null_controller_;

    std::unique_ptr<ReferenceLibraries> libraries_;
    std::unique_ptr<SoundImport> sound_;
    std::unique_ptr<LedLoop> led_loop_;
    QPointer<QMenu> tester_menu_;
    std::unique_ptr<InputPoller> input_poller_;
    // The input test window; it goes before the model its LED cycles use.
    InputTestSlot input_test_;
    void _init_input_poll();
    std::unique_ptr<IdleWatchdog> idle_watchdog_;
    std::unique_ptr<StatusPoller> status_poller_;

    // The service connection's windows and the launcher (main window only).
    std::unique_ptr<LumoraLauncher> launcher_;
    DetectPlaces detect_places_;
    std::optional<BrowserOpeners> browser_openers_;
    QPointer<PortDialog> port_dialog_;
    QPointer<AboutBox> about_window_;
    QPointer<QDialog> text_viewer_;
    QPointer<QWidget> status_frame_;
    QPointer<QLabel> status_lbl_;
    // The about box's detection result, filled from its thread.
    struct DetectRelay;
    std::shared_ptr<DetectRelay> detect_relay_;
    void _end_detection();
    std::unique_ptr<EffectsBridge> effects_bridge_;
    std::unique_ptr<BannerStrip> banner_strip_;
    std::unique_ptr<TabHelpTips> tab_help_;
    QPointer<ModernButton> port_btn_;
    QPointer<QWidget> utilities_bar_;
    QPointer<VexilonFxRow> vexilon_fx_row_;
    QPointer<QTimer> fx_refresh_timer_;
    void build_vexilon_fx_row();
    // The window's own part of a change of the reference data (the keymap
    // library, the LOAD EFFECT row) and of an FX refresh (its time).
    void listen_to_library_changes();

    std::vector<TabBuildError> build_errors_;
    QPointer<QMessageBox> warning_box_;
    QPointer<QMessageBox> critical_box_;
    std::unique_ptr<TrayIcon> icon_;

    QPointer<QWidget> help_window_;
    QPointer<QWidget> gm_window_;
    SubWindow vyra_window_;
    SubWindow fx_editor_sub_window_;
    SubWindow controller_window_;
    // The about box's detection runs here; joined as the window goes.
    vx::OwnedThreads detect_threads_;
};

}  // namespace vx::app

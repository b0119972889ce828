#pragma once
// The main window of the desktop application: a coordinator that owns the
// window frame, the notebook, the timers and the shared AppState, and builds
// the five tabs, each of which is its own class. A tab that fails to build
// shows its error in its place and is listed in one "Startup Warnings" box;
// a failure of the main set-up shows "CRITICAL ERROR".
//
// The same class serves the single-tab windows (EMULATOR, FX EDITOR,
// CONTROLLER CONFIG opened on their own): such an object keeps its own
// AppState, built without header, banner, notebook or other tabs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include "AppState.hpp"
#include "app_modules.hpp"
#include "components.hpp"
#include "error_trace.hpp"
#include "header_banner.hpp"
#include "tab_build_report.hpp"
#include "vx_theme.hpp"

class QLabel;
class QLineEdit;
class QListWidget;
class QScrollBar;

namespace vx {

class TrayIcon;
class ModernButton;

// The version text of the title and the header.
const std::string& app_version_text();

class ArcadeGUI_V2 : public QObject {
    Q_OBJECT
public:
    // `root`: the window this object lives in (not owned; destroyed on quit).
    ArcadeGUI_V2(QWidget* root, const std::string& subapp_tab_id, AppModules modules, Components components);
    ~ArcadeGUI_V2() override;

    // Start-up.
    void initialize_app();
    void show_splash();
    // Appends a failure to the runtime error log; the path written, or empty.
    std::string _log_runtime_error(const std::string& context, const std::string& trace);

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
    void show_help();
    void quit_now();
    void on_close();

    // Theme and chrome.
    void _apply_scale_theme();
    std::string _theme_color(const std::string& tab_id, const std::string& key, const std::string& fallback) const;
    FontSpec _theme_font(const std::string& tab_id, const std::string& key, const FontSpec& fallback) const;
    void _style_search_entry(QLineEdit* entry, const std::string& tab_id = {});
    void _apply_listbox_theme(QListWidget* list, const std::string& tab_id);
    void _style_scrollbar(QScrollBar* bar);
    void _apply_card_outline_setting(QWidget* w = nullptr);
    void build_header();
    void build_banner();
    void _add_tab_quit_button(QWidget* tab, int x = -20, int y = 10);
    void _update_notebook_theme();

    // Activity of the operator (keys and mouse buttons, application-wide).
    void note_activity();

    // Access for the tabs and tests.
    AppState& state() { return state_; }
    const AppState& state() const { return state_; }
    QWidget* root() const { return root_; }
    const std::string& subapp_tab_id() const { return subapp_tab_id_; }
    const Components& components() const { return components_; }
    const json& app_theme() const { return _app_theme; }
    QTabWidget* notebook() const { return notebook_; }
    QWidget* tab_frame(const std::string& tab_id) const;
    std::string tab_id_of(QWidget* frame) const;
    const std::vector<TabBuildError>& build_errors() const { return build_errors_; }
    QMessageBox* startup_warning_box() const { return warning_box_; }
    QMessageBox* critical_error_box() const { return critical_box_; }
    AnimatedTitle* title_widget() const { return header_.title; }
    QWidget* header_frame() const { return header_.frame; }
    QWidget* banner_frame() const { return banner_.frame; }
    bool banner_visible() const { return banner_visible_; }
    TrayIcon* tray_icon() const { return icon_.get(); }
    bool initialized() const { return initialized_; }
    const std::string& last_title() const { return _last_title; }
    QWidget* splash() const { return splash_; }
    QWidget* sub_window(const std::string& which) const;

    GameManagerServices& gm();
    FxEditorServices& fx_editor();
    EmulatorServices& vyra();
    ConfigServices& controller();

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

    // Start-up pieces.
    void init_state_from_settings();  // steps 2 to 18 that build no widget
    void create_tab_objects();
    void build_window_body();
    void build_notebook_tabs();
    void _safe_build(const std::string& label, AppTab* tab, QWidget* frame,
                     const std::optional<FailureText>& pending_error);
    void show_startup_warning();
    void show_critical_error(const std::string& error, const std::string& trace);
    void _initialize_as_subapp();
    void bind_application_keys();
    void open_single_tab_window(SubWindow& slot, const std::string& tab_id);
    void close_sub_window(SubWindow& slot);

    // Steps that later parts of the main window fill.
    void _reload_external_game_files(bool force);
    void refresh_joysticks();
    void _init_effects_runtime();
    void _load_animation_library();
    void _load_workstation_library();
    void _load_keymap_library();
    void _sync_workstation_library();
    void _load_game_db();
    void build_utilities();
    void build_status_strip();
    void create_default_profile();
    void autoload_last_profile();
    void start_pulse_engine();
    void check_inputs();
    void start_idle_watchdog();
    void update_status_loop();
    void _stop_hw_sender();
    void _cleanup_trimmed_preview_audio();
    void toggle_connection_from_tray();
    void all_off();

    QPointer<QWidget> root_;
    std::string subapp_tab_id_;
    AppModules modules_;
    Components components_;
    AppState state_;
    json _app_theme = json::object();
    std::string _last_title;
    bool initialized_ = false;
    std::function<void()> close_handler_;  // a single-tab window's close

    QPointer<QWidget> splash_;
    Header header_;
    Banner banner_;
    bool banner_visible_ = false;
    QPointer<QTabWidget> notebook_;
    struct TabSlot {
        std::string id;
        std::string caption;
        QPointer<QWidget> frame;
    };
    std::vector<TabSlot> tabs_;

    std::unique_ptr<AppTab> deck_tab_;
    std::unique_ptr<EmulatorServices> vyra_tab_;
    std::unique_ptr<GameManagerServices> gm_tab_;
    std::unique_ptr<FxEditorServices> fx_tab_;
    std::unique_ptr<ConfigServices> controller_tab_;
    // A factory's failure, reported when its tab is built.
    std::optional<FailureText> vyra_error_, gm_error_, fx_error_, controller_error_;

    std::vector<TabBuildError> build_errors_;
    QPointer<QMessageBox> warning_box_;
    QPointer<QMessageBox> critical_box_;
    std::unique_ptr<TrayIcon> icon_;

    QPointer<QWidget> help_window_;
    QPointer<QWidget> gm_window_;
    SubWindow vyra_window_;
    SubWindow fx_editor_sub_window_;
    SubWindow controller_window_;
};

}  // namespace vx

#pragma once
// A window of the desktop application: the main window (frame, header,
// banner, notebook with every tab of its table, tools row, status strip,
// tray icon) or a single-tab window (EMULATOR, FX EDITOR, CONTROLLER CONFIG
// opened on their own: frame and one tab). Either shows the process's
// session (AppSession), which owns the model, the events, the loops, the
// service link and what else the windows share; a window owns only its
// frame, notebook and header; its tabs receive the session's parts and its
// own through a WindowTabHost. The main window owns the windows opened
// beside it (AppWindows) and lends the session its boxes. A tab that fails to build
// shows its error in its place and is listed in one "Startup Warnings" box;
// a failure of the main set-up shows "CRITICAL ERROR".

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMenu>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include "AppSession.hpp"
#include "Dialogs.hpp"
#include "ModernButton.hpp"
#include "TabHost.hpp"
#include "window_tab_host.hpp"
#include "VexilonFxRow.hpp"
#include "app_windows.hpp"
#include "error_trace.hpp"
#include "header_banner.hpp"
#include "tab_build_report.hpp"

#include "vx/rgb.hpp"

namespace vx::app {

class TrayIcon;
class TabHelpTips;
class BannerStrip;

class ArcadeGUI_V2 : public QObject {
    Q_OBJECT
public:
    // `root`: the window this object lives in (not owned; destroyed on quit).
    // `subapp_tab_id` empty: the main window; else the single-tab window of that tab.
    // `windows`: the windows opened beside the main window, when this is one
    // of them; nullptr: this window owns its own.
    ArcadeGUI_V2(QWidget* root, AppSession& session, const std::string& subapp_tab_id = {},
                 AppWindows* windows = nullptr);
    ~ArcadeGUI_V2() override;

    AppSession& session() const { return session_; }
    AppWindows& windows() const { return *windows_; }
    // What this window's tabs receive.
    TabHost& host() { return tab_host_; }

    // Start-up.
    void initialize_app();
    void show_splash();

    // The window's boxes; while a self-test step runs, its notices go to the run's log.
    Dialogs& dialogs();
    // Tests answer the dialogs of this window (not owned); nullptr restores the toolkit's.
    void set_dialogs(Dialogs* d);
    bool dialogs_answered_by_test() const { return dialogs_ != own_dialogs_.get(); }
    QWidget* window() const { return root_; }
    void select_tab(const std::string& tab_id);
    void quit_now();
    BannerStrip* banner_strip();
    // The tools row (APPLY ... QUIT) with the tool_commands; its PORT
    // button is port_btn when `track_port` is set or none is tracked yet.
    ModernButton* _build_tools_buttons(QWidget* container, bool track_port = false, bool compact = false);
    // What each button of the tools rows runs, by caption (the session's
    // commands and the windows beside the main window); looked up at the
    // click, so a test may record them.
    std::map<std::string, std::function<void()>>& tool_commands() { return tool_commands_; }

    // The other tabs' services: this window's tab, else another window's
    // through the session. They go once the tabs stop calling each other.
    DeckServices& deck();
    GameManagerServices& gm();
    FxEditorServices& fx_editor();
    EmulatorServices& vyra();
    ConfigServices& controller();

    // The tab `tab_id` of this window when it was built without failure; nullptr otherwise.
    AppTab* built_tab(const std::string& tab_id) const;


    // Frame.
    void _update_window_title();
    std::string _runtime_label() const;
    static bool _is_wsl_runtime();
    void _ensure_standard_window_controls();
    void _restore_window_manager_controls(int retries = 4, int delay_ms = 140);
    void setup_tray_icon();
    // The tray's Connect entry: the session connects, or without a port the
    // window comes up with the port chooser.
    void toggle_connection_from_tray();
    void on_close();
    // A single-tab window's close (set by the session that opened it).
    std::function<void()> close_handler;

    // Chrome.
    void _apply_scale_theme();
    void _apply_card_outline_setting(QWidget* w = nullptr);
    void build_header();
    void build_banner();
    void _add_tab_quit_button(QWidget* tab, int x = -20, int y = 10);
    void _update_notebook_theme();

    ModernButton* port_btn() const { return port_btn_; }
    QWidget* utilities_bar() const { return utilities_bar_; }
    QLabel* status_label() const { return status_lbl_; }
    TabHelpTips* tab_help() const { return tab_help_.get(); }
    VexilonFxRow* vexilon_fx_row() const { return vexilon_fx_row_; }

    // Access for tests.
    QWidget* root() const { return root_; }
    const std::string& subapp_tab_id() const { return subapp_tab_id_; }
    QTabWidget* notebook() const { return notebook_; }
    QWidget* tab_frame(const std::string& tab_id) const;
    // The id of the tab a notebook page shows.
    std::string tab_id_of(QWidget* page) const;
    // The notebook page of a tab: its frame, or the scroll area holding it.
    QWidget* tab_page(const std::string& tab_id) const;
    AppTab* tab(const std::string& tab_id) const;
    const std::vector<TabBuildError>& build_errors() const { return build_errors_; }
    // The FX library read at start-up came in (the session announces it):
    // its notices join the start-up notices at `at`, and the start-up box,
    // which waits for them, is shown when due.
    void fx_library_arrived(std::size_t at, const std::vector<TabBuildError>& notices);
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

    bool force_exit = false;

    // How long the splash stays before start-up runs.
    static constexpr int SPLASH_MS = 3000;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    // One row of the tab table with what start-up made of it.
    struct TabSlot {
        TabSpec spec;
        std::unique_ptr<AppTab> tab;
        std::optional<FailureText> error;  // the factory's failure, reported when the tab is built
        QPointer<QWidget> frame;
    };

    // Start-up pieces.
    void create_tab_objects();
    void build_window_body();
    void build_notebook_tabs();
    void _safe_build(TabSlot& slot);
    void show_startup_warning();
    // The start-up box once start-up and the FX library's read are done.
    void show_startup_warning_when_due();
    void show_critical_error(const std::string& error, const std::string& trace);
    void _initialize_as_subapp();
    void bind_application_keys();
    TabSlot* slot_of(const std::string& tab_id);
    template <class S>
    S& services_of(const std::string& tab_id, S& (AppSession::*in_session)());
    void fill_tool_commands();

    void build_utilities();
    void build_status_strip();
    void show_status_strip();
    void build_vexilon_fx_row();
    // The window's own part of a change of the reference data (the LOAD
    // EFFECT row).
    void listen_to_library_changes();

    QPointer<QWidget> root_;
    AppSession& session_;
    WindowTabHost tab_host_;
    std::string subapp_tab_id_;
    bool main_window_ = false;
    std::unique_ptr<AppWindows> own_windows_;
    AppWindows* windows_ = nullptr;
    std::map<std::string, std::function<void()>> tool_commands_;

    std::unique_ptr<Dialogs> own_dialogs_;
    Dialogs* dialogs_ = nullptr;

    std::string _last_title;
    bool initialized_ = false;

    QPointer<QWidget> splash_;
    Header header_;
    Banner banner_;
    bool banner_visible_ = false;
    QPointer<QTabWidget> notebook_;
    std::vector<TabSlot> tabs_;

    std::unique_ptr<BannerStrip> banner_strip_;
    std::unique_ptr<TabHelpTips> tab_help_;
    QPointer<ModernButton> port_btn_;
    QPointer<QWidget> utilities_bar_;
    QPointer<VexilonFxRow> vexilon_fx_row_;
    QPointer<QWidget> status_frame_;
    QPointer<QLabel> status_lbl_;

    std::vector<TabBuildError> build_errors_;
    // Start-up ended; the start-up box waits for the FX library.
    bool startup_warning_due_ = false;
    QPointer<QMessageBox> warning_box_;
    QPointer<QMessageBox> critical_box_;
    std::unique_ptr<TrayIcon> icon_;
};

}  // namespace vx::app

#pragma once
// The windows the desktop application opens beside the main window, one of
// each at a time: help, the stand-alone game manager, the single-tab windows
// (EMULATOR, FX EDITOR, CONTROLLER CONFIG), the port chooser, the about box
// with its detection and text viewer, the LED TEST menu and BTN TEST's input
// test window. The main window owns them; its boxes are theirs, and they sit
// over it. The session opens no window: it asks for the port chooser with a
// signal, which lands here.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "TabHost.hpp"
#include "connection_windows.hpp"
#include "input_test_window.hpp"
#include "lumora_detect.hpp"
#include "vx/owned_threads.hpp"

namespace vx::app {

class AppSession;
class ArcadeGUI_V2;

class AppWindows : public QObject {
public:
    // `owner`: the window whose boxes these windows use and which they sit over.
    AppWindows(AppSession& session, ArcadeGUI_V2& owner);
    ~AppWindows() override;

    void open_window(HostWindow which);
    void show_help();
    void open_game_manager();
    void open_single_tab_window(const std::string& tab_id);
    // "help", "gm", or a single-tab window's tab id.
    QWidget* sub_window(const std::string& which) const;
    // The object of a single-tab window ("vyra", "fx_editor", "controller").
    ArcadeGUI_V2* sub_window_gui(const std::string& which) const;

    // The port chooser; a choice goes to the session's set_port.
    void prompt_for_port();
    PortDialog* port_dialog() const { return port_dialog_; }

    // The about box, its detection run once per process and cached.
    void show_about();
    AboutBox* about_window() const { return about_window_; }
    QDialog* text_viewer() const { return text_viewer_; }
    std::optional<LumoraDetection> lumora_detect_cache() const;
    void _show_text_viewer(const std::string& title, const std::string& text);
    void _show_lumora_setup_info();
    // The report of `result` to the clipboard, then "Copied" or "Copy Failed".
    void _copy_system_info(const LumoraDetection& result);

    // LED TEST: the routines' menu ("Error" / "ArcadeTester not found." without them).
    void show_tester_menu(int screen_x = -1, int screen_y = -1);
    QMenu* tester_menu() const { return tester_menu_; }
    // BTN TEST: the input test window, one at a time; closing it runs APPLY.
    void open_button_test();
    InputTestWindow* test_window() const { return input_test_.window(); }

private:
    struct SubWindow {
        std::string tab_id;
        QPointer<QWidget> window;
        std::unique_ptr<ArcadeGUI_V2> gui;
    };
    SubWindow* sub_slot(const std::string& tab_id);
    void close_sub_window(SubWindow& slot);
    QWidget* parent_window() const;
    Dialogs& dialogs() const;
    void show_detection(const LumoraDetection& result);
    void _end_detection();

    AppSession& session_;
    ArcadeGUI_V2& owner_;

    QPointer<QWidget> help_window_;
    QPointer<QWidget> gm_window_;
    std::vector<SubWindow> sub_windows_;
    QPointer<PortDialog> port_dialog_;
    QPointer<AboutBox> about_window_;
    QPointer<QDialog> text_viewer_;
    QPointer<QMenu> tester_menu_;
    // The input test window; it goes before the model its LED cycles use.
    InputTestSlot input_test_;
    // The about box's detection result, filled from its thread.
    struct DetectRelay;
    std::shared_ptr<DetectRelay> detect_relay_;
    // The about box's detection runs here; joined as these windows go.
    vx::OwnedThreads detect_threads_;
};

}  // namespace vx::app

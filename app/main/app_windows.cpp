/*
 * Opens and tracks the windows beside the main one: the port chooser, help and game manager,
 * single-tab windows, the about box, the LED test menu and the input test window. Most requests
 * first look for a window that is already open and raise it. A single-tab window pairs a top-level
 * widget with its own ArcadeGUI_V2 on the shared session, kept in a slot found by tab id. The
 * about box starts a detection thread, whose result travels through a locked relay back to the
 * window's thread and is kept there for later boxes. Destruction closes the windows first and then
 * waits for that thread.
 */
#include "app_windows.hpp"

#include <iostream>
#include <mutex>

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

#include "AppSession.hpp"
#include "ArcadeGUI_V2.hpp"
#include "arcade_tester.hpp"
#include "guarded.hpp"
#include "led_loop.hpp"
#include "serial_ports.hpp"
#include "vx_theme.hpp"
#include "window_geometry.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Filled by the about box's detection thread, read on the window's thread.
struct AppWindows::DetectRelay {
    // Guards the three fields below, which the detection thread and the window's thread both use.
    std::mutex m;
    std::optional<LumoraDetection> cache;
    bool running = false;
    // The object the result goes back to; cleared as it goes, under the
    // lock, so a late thread never posts to it.
    QObject* receiver = nullptr;
};

AppWindows::AppWindows(AppSession& session, ArcadeGUI_V2& owner) : session_(session), owner_(owner) {
    // The main window's: the session's boxes are its boxes.
    if (!session_.is_lender(&owner_)) return;
    // Connected for the session's lender alone. The single-tab windows share the same session, so
    // connecting their objects too would bring up one port dialog per window for a single request.
    connect(&session_, &AppSession::port_choice_wanted, this,
            [this] { guarded("PORT", [this] { prompt_for_port(); }); });
    connect(&session_, &AppSession::joystick_test_event, this,
            [this](const JoystickEvent& e) { input_test_.handle_joystick_event(e); });
}

AppWindows::~AppWindows() {
    // The single-tab windows' tabs work on the session's model and loops.
    for (SubWindow& slot : sub_windows_) close_sub_window(slot);
    sub_windows_.clear();
    // Help and game manager delete themselves when closed, and their guarded pointers are then
    // null; deleting null does nothing, so this covers open and closed windows alike.
    delete help_window_.data();
    delete gm_window_.data();
    _end_detection();
}

QWidget* AppWindows::parent_window() const { return owner_.root(); }

Dialogs& AppWindows::dialogs() const { return owner_.dialogs(); }

// ---------------------------------------------------------------- port

void AppWindows::prompt_for_port() {
    // The plain port names are asked for just when the detailed list is empty, as the dialog's
    // second source. The chosen port goes to the session through the callback, so this method does
    // not wait for an answer.
    const std::vector<SerialPortEntry> entries = available_serial_port_entries();
    const std::vector<std::string> names = entries.empty() ? available_serial_ports() : std::vector<std::string>{};
    auto* dialog = new PortDialog(parent_window(), entries, names, session_.model().service.port, dialogs(),
                                  [this](const std::string& port) { session_.set_port(port); });
    port_dialog_ = dialog;
    set_dialog_geometry(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// ---------------------------------------------------------------- windows of their own

namespace {

void raise_window(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

// A window of its own, one at a time: the open one raised, else `build`
// fills a new top-level window; without a builder the box says it is missing.
void open_own_window(QWidget* parent, QPointer<QWidget>& slot, const char* missing, const WindowBuilder& build) {
    if (!build) {
        QMessageBox::critical(parent, "Error", missing);
        return;
    }
    // The slot becomes null by itself when the window is deleted on close, so a closed window is
    // built afresh and an open one is raised.
    if (slot) {
        raise_window(slot);
        return;
    }
    auto* top = new QWidget(nullptr, Qt::Window);
    top->setAttribute(Qt::WA_DeleteOnClose);
    slot = top;
    // The builder runs before the geometry call because it sets the size that is read from the
    // widget next.
    build(top);
    // The size the window asked for where the screen holds it with its
    // frame, else the screen's free area.
    set_main_window_geometry(top, top->width(), top->height());
    top->show();
}

}  // namespace

void AppWindows::open_window(HostWindow which) {
    switch (which) {
        case HostWindow::help: show_help(); break;
        case HostWindow::game_manager: open_game_manager(); break;
        case HostWindow::emulator: open_single_tab_window("vyra"); break;
        case HostWindow::fx_editor: open_single_tab_window("fx_editor"); break;
        case HostWindow::controller_config: open_single_tab_window("controller"); break;
    }
}

void AppWindows::show_help() {
    open_own_window(parent_window(), help_window_, "QNHelp not found.", session_.modules().help_window);
}

// The session is bound into the builder here. An empty builder must stay empty: wrapped in the
// lambda it would count as present, and the message about the missing window would not appear.
void AppWindows::open_game_manager() {
    const auto build = session_.modules().game_manager_window;
    open_own_window(parent_window(), gm_window_, "VXGameManager not found.",
                    build ? WindowBuilder([this, build](QWidget* top) { build(top, session_); }) : WindowBuilder());
}

AppWindows::SubWindow* AppWindows::sub_slot(const std::string& tab_id) {
    for (SubWindow& slot : sub_windows_)
        if (slot.tab_id == tab_id) return &slot;
    return nullptr;
}

// Raises the tab's window if its slot has one, else builds it. A slot stays in the list after its
// window closes and is used again at the next opening, so there is one slot for each tab id.
void AppWindows::open_single_tab_window(const std::string& tab_id) {
    SubWindow* slot = sub_slot(tab_id);
    if (!slot) slot = &sub_windows_.emplace_back(SubWindow{tab_id, nullptr, nullptr});
    if (slot->window) {
        raise_window(slot->window);
        return;
    }
    auto* top = new QWidget(nullptr, Qt::Window);
    slot->window = top;
    try {
        slot->gui = std::make_unique<ArcadeGUI_V2>(top, session_, tab_id, this);
    } catch (...) {
        // The slot already points at the new widget when the constructor throws. Both are undone
        // before the exception goes on, or the next call would raise an empty or deleted window.
        delete top;
        slot->window = nullptr;
        throw;
    }
    // The window's event filter calls this in place of on_close, so closing a single-tab window
    // does not end the program. The slot is looked up again by id when the timer fires, because it
    // is not held across the return to the event loop.
    slot->gui->close_handler = [this, tab_id] {
        // Leave the close event first; the window and its object go after it.
        QTimer::singleShot(0, this, [this, tab_id] {
            if (SubWindow* s = sub_slot(tab_id)) close_sub_window(*s);
        });
    };
}

void AppWindows::close_sub_window(SubWindow& slot) {
    // The ArcadeGUI_V2 goes before the widget it was built on, so its teardown still has a window
    // to work with. An empty slot passes through unharmed, so closing twice is allowed.
    guarded("single-tab window close", [&slot] { slot.gui.reset(); });
    if (slot.window) {
        slot.window->hide();
        slot.window->deleteLater();
    }
    slot.window = nullptr;
}

// Returns null for an unknown name and for a window that is closed. "help" and "gm" have pointers
// of their own; other names are tab ids. sub_window_gui covers the tab ids alone, as those two
// windows have no ArcadeGUI_V2.
QWidget* AppWindows::sub_window(const std::string& which) const {
    if (which == "help") return help_window_;
    if (which == "gm") return gm_window_;
    for (const SubWindow& slot : sub_windows_)
        if (slot.tab_id == which) return slot.window;
    return nullptr;
}

ArcadeGUI_V2* AppWindows::sub_window_gui(const std::string& which) const {
    for (const SubWindow& slot : sub_windows_)
        if (slot.tab_id == which) return slot.gui.get();
    return nullptr;
}


// ---------------------------------------------------------------- about box

std::optional<LumoraDetection> AppWindows::lumora_detect_cache() const {
    // Empty until an about box has been opened and its detection has finished. The result is
    // copied out under the lock, so the caller can use it without holding one.
    if (!detect_relay_) return std::nullopt;
    std::scoped_lock lock(detect_relay_->m);
    return detect_relay_->cache;
}

void AppWindows::show_about() {
    if (about_window_) {
        about_window_->raise();
        about_window_->activateWindow();
        return;
    }
    auto* box = new AboutBox(parent_window(), session_._get_app_info());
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

    // Made once and shared with the thread, so the mutex and fields live as long as either side
    // needs them.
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
        // Testing and setting running under one lock keeps a second detection from starting. The
        // first box finds no cache, sets running and starts the thread; a box opened before it
        // ends returns here and gets the result through about_window_; a box opened afterwards is
        // filled from the cache at once.
        std::scoped_lock lock(detect_relay_->m);
        cached = detect_relay_->cache;
        if (!cached && detect_relay_->running) return;  // its result comes to this box
        if (!cached) detect_relay_->running = true;
    }
    if (cached) {
        show_detection(*cached);
        return;
    }
    // The settings and places are copied into the thread, so it does not read the session's model
    // while the window's thread changes it.
    detect_threads_.start([relay = detect_relay_, settings = session_.model().settings.values, places = session_.detect_places()] {
        LumoraDetection result;
        guarded("service detection", [&] { result = DetectLumora(settings, places, true); });
        std::scoped_lock lock(relay->m);
        relay->cache = result;
        relay->running = false;
        // The lock is still held while the call is queued, so the receiver cannot be cleared
        // between the test and the post. The queued call then runs on the window's thread, where
        // widgets may be touched.
        if (auto* gui = static_cast<AppWindows*>(relay->receiver))
            QMetaObject::invokeMethod(
                gui, [gui, result] { guarded("about box detection", [&] { gui->show_detection(result); }); },
                Qt::QueuedConnection);
    });
}

void AppWindows::_end_detection() {
    // A detection still running posts to nobody; it ends within its own timeouts.
    if (detect_relay_) {
        std::scoped_lock lock(detect_relay_->m);
        detect_relay_->receiver = nullptr;
    }
    // The join comes after the lock's block has ended. The thread takes the same mutex to store
    // its result, so joining with the lock held would wait forever.
    detect_threads_.join_all();
}

void AppWindows::show_detection(const LumoraDetection& result) {
    // The box may have been closed while the detection ran; the result is then not shown, but it
    // stays in the relay's cache for the next one.
    if (about_window_) about_window_->show_detection(result);
}

void AppWindows::_show_text_viewer(const std::string& title, const std::string& text) {
    // The viewer belongs to the about box while that is open, so it stacks above it; otherwise it
    // belongs to the main window.
    QWidget* parent = about_window_ ? static_cast<QWidget*>(about_window_.data()) : parent_window();
    text_viewer_ = show_text_viewer(parent, title, text);
    if (text_viewer_) set_dialog_geometry(text_viewer_);
}

void AppWindows::_show_lumora_setup_info() { dialogs().information("Lumora Setup Info", lumora_setup_info_text()); }

void AppWindows::_copy_system_info(const LumoraDetection& result) {
    const QString report = q(system_report(session_._get_app_info(), result));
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

// ---------------------------------------------------------------- LED TEST, BTN TEST

void AppWindows::show_tester_menu(int screen_x, int screen_y) {
    if (!session_.modules().led_tests) {
        dialogs().error("Error", "ArcadeTester not found.");
        return;
    }
    auto* menu = new QMenu(parent_window());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setStyleSheet(QString::fromStdString("QMenu { background: " + color("SURFACE_LIGHT") +
                                               "; color: white; }"));
    for (const ArcadeTester::Entry& entry : ArcadeTester::menu()) {
        // An action's "&" marks a keyboard mnemonic; the entries' own "&"
        // (Pin 1 & 17) is text.
        QAction* action = menu->addAction(QString::fromStdString(entry.label).replace('&', "&&"));
        // The routine and label are copied into the handler, because entry is gone by the time the
        // user picks an action.
        connect(action, &QAction::triggered, this, [this, routine = entry.routine, label = entry.label] {
            guarded(label, [&] { session_.led_loop().run_external_test(routine); });
        });
    }
    tester_menu_ = menu;
    // A negative coordinate on either axis means no position was given: (-1, 200) opens the menu
    // at the mouse pointer, while (0, 0) is taken as a real place.
    const QPoint at = screen_x >= 0 && screen_y >= 0 ? QPoint(screen_x, screen_y) : QCursor::pos();
    menu->popup(at);
}

void AppWindows::open_button_test() {
    // Noted before the call, which may create the window. Just a new one is placed on the screen;
    // one already open stays where the user moved it.
    const bool new_window = input_test_.window() == nullptr;
    input_test_.open_button_test(session_);
    // Its frame, title bar included, on the screen: the window's own bound
    // counts its client area only.
    if (QWidget* w = input_test_.window(); w && new_window) set_dialog_geometry(w);
}

}  // namespace vx::app

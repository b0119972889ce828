/*
 * Brings up one window of the application and looks after its tabs. The constructor lends the
 * window to the session, then runs start-up at once or leaves it to the splash timer. Start-up
 * makes the tab objects and registers them with the session before it builds their widgets into
 * frames; a failure is kept in the tab's slot and in build_errors_, except that the main tab's
 * failure ends start-up. The main window then starts the session's loops, while a single-tab
 * window stops after its one tab. Lookups go by tab id through tabs_, and service calls fall back
 * to the session.
 */
#include "ArcadeGUI_V2.hpp"
#include "DevSmokeRunner.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <iostream>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "QtTicker.hpp"
#include "app_windows.hpp"
#include "guarded.hpp"
#include "effects_bridge.hpp"
#include "idle_watchdog.hpp"
#include "banner_strip.hpp"
#include "tab_help_tips.hpp"
#include "input_poller.hpp"
#include "led_loop.hpp"
#include "reference_libraries.hpp"
#include "status_poller.hpp"
#include "app_settings.hpp"
#include "canvas_paint.hpp"
#include "controller_config.hpp"
#include "error_trace.hpp"
#include "fonts.hpp"
#include "external_game_files.hpp"
#include "game_library.hpp"
#include "led_state.hpp"
#include "runtime_error_log.hpp"
#include "sound_import.hpp"
#include "sdl_runtime.hpp"
#include "serial_port_text.hpp"
#include "splash.hpp"
#include "startup_tables.hpp"
#include "theme_apply.hpp"
#include "tray_icon.hpp"
#include "vx/app_paths.hpp"
#include "vx/text.hpp"
#include "window_geometry.hpp"

namespace vx::app {

namespace {

// A child widget normally lets its parent show through, so the palette colour has an effect only
// with autoFillBackground on. A null widget is ignored.
void set_background(QWidget* w, const std::string& colour) {
    if (!w) return;
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, qcolor(colour));
    w->setPalette(pal);
}

// A tab frame that fills its page while the page is large enough for it, and
// scrolls inside the page when the window is smaller than the tab's least size.
QWidget* scrolling_page(QWidget* frame) {
    // The frame needs its object name before this call, because the area's name is derived from
    // it: "tab_gm" gives "tab_gm_scroll". setWidget hands the frame to the area, which deletes it
    // along with itself.
    auto* area = new QScrollArea();
    area->setObjectName(frame->objectName() + "_scroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(frame);
    set_background(area, color("BG"));
    // The viewport is a widget of its own that covers the area's inside, so it needs the colour as
    // well.
    set_background(area->viewport(), color("BG"));
    return area;
}

}  // namespace

// ---------------------------------------------------------------- constructor

ArcadeGUI_V2::ArcadeGUI_V2(QWidget* root, AppSession& session, const std::string& subapp_tab_id,
                           AppWindows* windows)
    : root_(root), session_(session), tab_host_(session, *this), subapp_tab_id_(to_lower(trim(subapp_tab_id))) {
    root_->hide();
    force_exit = false;
    own_dialogs_ = std::make_unique<QtDialogs>(root_);
    // dialogs_ must be set before lend_window, which passes this pointer on to the session.
    dialogs_ = own_dialogs_.get();
    // The first window is the main window: the session's boxes are its own.
    main_window_ = session_.lend_window(root_, dialogs_, this);
    // A window opened beside the main one uses the AppWindows it was given. Only a window that got
    // none makes and owns one, so own_windows_ stays empty in the others.
    if (!windows) own_windows_ = std::make_unique<AppWindows>(session_, *this);
    windows_ = windows ? windows : own_windows_.get();
    fill_tool_commands();
    AppState& state = session_.model();

    if (main_window_) {
        // Every window of the process saves through this store: the main
        // window tells of a write that failed, in the start-up box while it
        // is being built.
        state.settings.write_failed = [this](const std::string& notice) {
            // Until initialized_ is set, the notice joins build_errors_ for the start-up box;
            // after that it opens a box at once. The callback captures this window and is stored
            // in the shared settings, which is why the destructor clears it.
            if (!initialized_) build_errors_.push_back(TabBuildError{"Settings", notice, "", true});
            else guarded("settings write warning", [&] { dialogs().warning("Settings", notice); });
        };
        connect(&session_.events(), &AppEvents::service_status_changed, this,
                [this] { guarded("window title", [this] { _update_window_title(); }); });
        connect(&session_, &AppSession::port_changed, this,
                [this] { guarded("window title", [this] { _update_window_title(); }); });
        connect(&session_, &AppSession::fx_library_arrived, this,
                [this](std::size_t at, const std::vector<TabBuildError>& notices) {
                    guarded("FX library notices", [&] { fx_library_arrived(at, notices); });
                });
        connect(&session_, &AppSession::tab_wanted, this, [this](const std::string& tab_id) { select_tab(tab_id); });
        connect(&session_, &AppSession::quit_wanted, this, [this] { quit_now(); });
        listen_to_library_changes();
    }

    // These three keys are in the file after every start of a window.
    json startup = json::object();
    // Copies the current values unchanged into one object, so that a single save writes them
    // together.
    for (const char* key : STARTUP_SETTINGS_KEYS) startup[key] = state.settings.values[key];
    state.settings.save(startup);

    root_->installEventFilter(this);

    if (subapp_tab_id_.empty()) setup_tray_icon();

    // A single-tab window, or a main window with skip_splash on, is fully set up when the
    // constructor returns. Otherwise the constructor returns with only the splash showing, and
    // tabs_ and notebook_ stay empty until the timer fires.
    if (!subapp_tab_id_.empty() || setting_is_on(state.settings.values, "skip_splash", false)) initialize_app();
    else show_splash();
}

ArcadeGUI_V2::~ArcadeGUI_V2() {
    // Only the main window installed this callback, so a single-tab window that closes must leave
    // it in place.
    if (main_window_) session_.model().settings.write_failed = nullptr;
    // root_ is a QPointer and reads as null when the widget was destroyed before this object.
    if (root_) root_->removeEventFilter(this);
    // The windows opened beside this one go first: their tabs may still ask
    // this window's.
    own_windows_.reset();
    // The tabs go before the session stops answering for this window.
    tab_help_.reset();
    // The session holds raw pointers to these tabs, so each is withdrawn before tabs_.clear()
    // destroys the objects.
    for (const TabSlot& slot : tabs_) session_.remove_tab(slot.tab.get());
    tabs_.clear();
    session_.take_back_window(this);
}

// ---------------------------------------------------------------- splash

void ArcadeGUI_V2::show_splash() {
    const AppState& state = session_.model();
    // The splash has sound only when the user has not switched it off and SDL is on.
    const bool sound = !setting_is_on(state.settings.values, "skip_startup_sound", false) && state.modes.sdl_on;
    SplashResult s = build_splash(sound);
    splash_ = s.window;
    splash_->show();
    // With this window as the timer's context, the call is dropped if the window is destroyed
    // during the 3000 ms.
    QTimer::singleShot(SPLASH_MS, this, [this] { initialize_app(); });
}

// ---------------------------------------------------------------- start-up

void ArcadeGUI_V2::initialize_app() {
    if (!subapp_tab_id_.empty()) {
        _initialize_as_subapp();
        return;
    }
    // An exception from any step below skips the rest: initialized_ and startup_warning_due_ stay
    // false, so the critical box appears and the collected warnings get no box of their own.
    try {
        // The window itself.
        if (splash_) {
            splash_->close();
            splash_ = nullptr;
        }
        root_->show();
        _restore_window_manager_controls();
        _update_window_title();
        set_background(root_, color("BG"));
        _apply_scale_theme();
        set_main_window_geometry(root_, MAIN_WINDOW_W, MAIN_WINDOW_H);
        // Applies the same geometry once more after the event loop has run for a while. The window
        // may be gone by then, hence the check of root_.
        QTimer::singleShot(150, this, [this] {
            if (root_) set_main_window_geometry(root_, MAIN_WINDOW_W, MAIN_WINDOW_H);
        });

        // The model, before any widget.
        create_tab_objects();
        // The tabs are already registered with the session here, but none has had build() called.
        // The session is handed build_errors_, the list behind the start-up box.
        session_.start(build_errors_);
        _update_window_title();

        // Header, banner, notebook and the VEXILON tab.
        build_window_body();
        build_vexilon_fx_row();

        // The other tabs, each on its own.
        build_notebook_tabs();
        _update_notebook_theme();
        _apply_card_outline_setting();
        // Every tab but VEXILON (whose QUIT sits in its utilities bar) and the
        // EMULATOR (whose designer has its own) gets a floating QUIT.
        for (const char* id : {"gm", "fx_editor", "controller"}) _add_tab_quit_button(tab_frame(id));
        build_utilities();
        build_status_strip();

        // LED profiles.
        std::error_code ec;
        // With an error code, exists() returns false instead of throwing, so a path that cannot be
        // checked counts as absent. The default profile is created only when both files are
        // absent; one of them is enough to prevent it.
        const AppPaths& paths = session_.model().paths;
        if (!std::filesystem::exists(paths.config_file, ec) && !std::filesystem::exists(paths.default_profile_path, ec))
            deck().create_default_profile();
        deck().autoload_last_profile();

        // The loops.
        session_.start_loops();

        // Bindings of every window of the application.
        bind_application_keys();

        // The self-test's own bindings.
        session_._init_dev_smoke_runner(root_);

        // Set before the warning box is considered: from here on a failed settings write opens its
        // own box instead of joining the list.
        initialized_ = true;
        startup_warning_due_ = true;
        // If the FX library is still loading, this call does nothing and fx_library_arrived tries
        // again later.
        show_startup_warning_when_due();
    } catch (...) {
        const FailureText f = describe_current_failure();
        show_critical_error(f.message, f.trace);
    }
}

// The main window takes each row of the table, a single-tab window only the row with its id. An
// unknown id leaves tabs_ empty, and that window then shows an empty frame.
void ArcadeGUI_V2::create_tab_objects() {
    const bool all = subapp_tab_id_.empty();
    for (const TabSpec& spec : session_.modules().tabs) {
        if (!all && spec.id != subapp_tab_id_) continue;
        TabSlot slot{spec, nullptr, std::nullopt, nullptr};
        if (spec.factory) {
            try {
                slot.tab = spec.factory(tab_host_);
                // The session gets the raw pointer before the slot is moved into tabs_. It stays
                // valid, because moving the slot moves only the unique_ptr and not the tab it
                // owns.
                session_.add_tab(spec.id, slot.tab.get(), root_);
            } catch (...) {
                // Reported where the tab is built; its services stay the null ones.
                slot.error = describe_current_failure();
            }
        }
        // A row is kept even without a factory or after a failure, so its page still appears in
        // the notebook, in table order.
        tabs_.push_back(std::move(slot));
    }
}

void ArcadeGUI_V2::build_window_body() {
    auto* layout = new QVBoxLayout(root_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    build_header();
    build_banner();
    layout->addWidget(header_.frame);
    layout->addWidget(banner_.frame);

    auto* content = new QWidget(root_);
    set_background(content, color("BG"));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(20, 10, 20, 10);
    layout->addWidget(content, 1);

    notebook_ = new QTabWidget(content);
    apply_notebook_style(notebook_);
    content_layout->addWidget(notebook_);

    for (TabSlot& slot : tabs_) {
        auto* frame = new QWidget();
        frame->setObjectName(QString::fromStdString("tab_" + slot.spec.id));
        set_background(frame, color("BG"));
        // VEXILON fits the declared minimum as it is; the taller tabs scroll
        // inside the window there rather than push it past the screen.
        notebook_->addTab(slot.spec.id == "main" ? frame : scrolling_page(frame),
                          QString::fromStdString(slot.spec.caption));
        slot.frame = frame;
    }
    // Connected after the pages are added, so the currentChanged signal that QTabWidget sends for
    // its first page does not reach this handler.
    connect(notebook_, &QTabWidget::currentChanged, this,
            [this](int) {
                guarded("notebook tab change", [this] {
                    _update_notebook_theme();
                    if (vyra().virtual_deck_on_screen()) Q_EMIT session_.events().deck_frame_changed(nullptr);
                });
            });

    // The VEXILON tab is part of the main set-up: its failure ends start-up.
    TabSlot* main = slot_of("main");
    // These exceptions travel up to initialize_app, which shows the critical box. The main tab is
    // built here and not through _safe_build, which would turn the failure into a message on the
    // page.
    if (!main) throw std::runtime_error("the VEXILON tab is not part of this build");
    if (main->error) throw std::runtime_error(main->error->message);
    if (main->tab) main->tab->build(main->frame);
}

void ArcadeGUI_V2::build_notebook_tabs() {
    // The main tab is left out because build_window_body has already built it.
    for (TabSlot& slot : tabs_)
        if (slot.spec.id != "main") _safe_build(slot);
}

// Handles a failure from the factory and one from build() alike: log it, list it, and show it on
// the page. A slot with neither tab nor error is no failure and its page stays blank.
void ArcadeGUI_V2::_safe_build(TabSlot& slot) {
    QWidget* frame = slot.frame;
    FailureText failure;
    bool failed = false;
    if (slot.error) {
        failure = *slot.error;
        failed = true;
    } else if (slot.tab) {
        try {
            slot.tab->build(frame);
        } catch (...) {
            failure = describe_current_failure();
            failed = true;
            // Its half-made widgets go below; its services are not used again.
            slot.error = failure;
            // The tab object itself stays alive in its slot. With slot.error set, built_tab no
            // longer returns it, so service calls from this window go to the session instead.
            session_.remove_tab(slot.tab.get());
        }
    }
    if (!failed) return;
    TabBuildError error{slot.spec.label, failure.message, session_._log_runtime_error(slot.spec.label, failure.trace)};
    build_errors_.push_back(error);
    if (!frame) return;
    guarded("tab failure display", [&] {
        // Whatever the builder left half-made gives way to the error.
        for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->deleteLater();
        // A widget accepts only one layout, so the old one must be gone before the QVBoxLayout
        // below is installed. Deleting a null layout does nothing.
        delete frame->layout();
        auto* label_widget = new QLabel(QString::fromStdString(tab_failure_text(error)), frame);
        label_widget->setObjectName("tab_build_error");
        label_widget->setFont(make_font(UI_FAMILY, 10, "bold"));
        label_widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label_widget->setWordWrap(true);
        label_widget->setStyleSheet(QString("color: white; background: %1;").arg(QString::fromStdString(color("BG"))));
        auto* layout = new QVBoxLayout(frame);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(label_widget);
    });
}

void ArcadeGUI_V2::fx_library_arrived(std::size_t at, const std::vector<TabBuildError>& notices) {
    // The position is capped at the end of the list: with two entries, at = 1 inserts before the
    // second and at = 5 appends. Without the cap the iterator could point past the end.
    build_errors_.insert(build_errors_.begin() + static_cast<std::ptrdiff_t>(std::min(at, build_errors_.size())),
                         notices.begin(), notices.end());
    show_startup_warning_when_due();
}

// Called both at the end of start-up and when the FX library arrives; whichever comes last gets
// through. Clearing the flag first keeps the box to one showing, and an empty list uses up the
// flag without a box.
void ArcadeGUI_V2::show_startup_warning_when_due() {
    if (!startup_warning_due_ || session_.model().effects.fx_library_loading()) return;
    startup_warning_due_ = false;
    if (!build_errors_.empty()) show_startup_warning();
}

void ArcadeGUI_V2::show_startup_warning() {
    guarded("startup warning box", [this] {
        auto* box = new QMessageBox(QMessageBox::Warning, "Startup Warnings",
                                    QString::fromStdString(startup_warning_text(build_errors_)), QMessageBox::Ok,
                                    root_);
        // The box deletes itself on closing, and warning_box_, a QPointer, then becomes null.
        // open() returns at once, so start-up is not held up by the user's answer.
        box->setAttribute(Qt::WA_DeleteOnClose);
        warning_box_ = box;
        box->open();
    });
}

void ArcadeGUI_V2::show_critical_error(const std::string& error, const std::string& trace) {
    // Written to the console before the box is made, so the message is out even if the box cannot
    // be shown.
    std::cerr << "CRITICAL ERROR: Init failed: " << error << "\n" << trace << std::endl;
    auto* box = new QMessageBox(QMessageBox::Critical, "CRITICAL ERROR",
                                QString::fromStdString("Init failed:\n" + error + "\n\n" + trace), QMessageBox::Ok,
                                root_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    critical_box_ = box;
    box->open();
}

void ArcadeGUI_V2::_initialize_as_subapp() {
    guarded("single-tab window frame", [this] {
        root_->show();
        _restore_window_manager_controls();
        set_background(root_, color("BG"));
        _apply_scale_theme();
    });
    try {
        // A tab without a row in the table, or without a window title of its own, gets the plain
        // "VEXILON" title.
        const TabSpec* spec = session_.modules().find(subapp_tab_id_);
        const std::string title = spec && !spec->single_window_title.empty() ? spec->single_window_title : "VEXILON";
        root_->setWindowTitle(QString::fromStdString(title));
        set_main_window_geometry(root_, MAIN_WINDOW_W, MAIN_WINDOW_H);
        set_window_minimum(root_, 1280, 720);

        // The window works on the session's model; it builds only its tab.
        create_tab_objects();

        // This window has no notebook: the tab's scroll area fills the root directly. tab_page
        // therefore returns null here and select_tab has no effect.
        auto* layout = new QVBoxLayout(root_);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* frame = new QWidget(root_);
        frame->setObjectName(QString::fromStdString("tab_" + subapp_tab_id_));
        set_background(frame, color("BG"));
        apply_single_tab_panes(frame, session_.theme().app_section(), subapp_tab_id_);
        layout->addWidget(scrolling_page(frame));
        if (TabSlot* slot = slot_of(subapp_tab_id_)) {
            // The frame must be in the slot before _safe_build, which passes slot.frame to the
            // tab's build().
            slot->frame = frame;
            _safe_build(*slot);
        }
        _apply_card_outline_setting(frame);
        // Reached even when the tab failed to build, as _safe_build has put the error on the page.
        // startup_warning_due_ stays false, so a single-tab window opens no start-up box.
        initialized_ = true;
    } catch (...) {
        const FailureText f = describe_current_failure();
        show_critical_error(f.message, f.trace);
    }
}

void ArcadeGUI_V2::bind_application_keys() {
    // A filter on the application sees the events of its other windows too, whereas the one on
    // root_ sees only that widget's. Single-tab windows never get here, because initialize_app
    // returns early for them.
    qApp->installEventFilter(this);
    const std::pair<const char*, HostWindow> keys[] = {
        {"Ctrl+Shift+E", HostWindow::emulator},
        {"Ctrl+Shift+F", HostWindow::fx_editor},
        {"Ctrl+Shift+C", HostWindow::controller_config},
        {"Ctrl+Shift+G", HostWindow::game_manager},
    };
    for (const auto& [sequence, which] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(sequence), root_);
        // With this context the keys work whichever window of the application is active, not just
        // root_.
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, which, sequence] { guarded(sequence, [this, which] { windows_->open_window(which); }); });
    }
}

// ---------------------------------------------------------------- access

ArcadeGUI_V2::TabSlot* ArcadeGUI_V2::slot_of(const std::string& tab_id) {
    // The pointer refers into tabs_ and would dangle if the vector grew, so it may be kept only
    // once create_tab_objects has filled it.
    for (auto& t : tabs_)
        if (t.spec.id == tab_id) return &t;
    return nullptr;
}

QWidget* ArcadeGUI_V2::tab_frame(const std::string& tab_id) const {
    for (const auto& t : tabs_)
        if (t.spec.id == tab_id) return t.frame;
    return nullptr;
}

std::string ArcadeGUI_V2::tab_id_of(QWidget* page) const {
    // A page is either the frame itself, as for "main", or the scroll area around it, found as an
    // ancestor of the frame. A null or unknown page gives an empty id.
    for (const auto& t : tabs_)
        if (t.frame && (t.frame == page || (page && page->isAncestorOf(t.frame)))) return t.spec.id;
    return {};
}

QWidget* ArcadeGUI_V2::tab_page(const std::string& tab_id) const {
    if (!notebook_) return nullptr;
    // Climbs from the frame until the notebook knows the widget. "main" matches at once; a
    // scrolled tab matches at the third widget, after the frame and the viewport, because indexOf
    // returns -1 for those two.
    for (QWidget* w = tab_frame(tab_id); w; w = w->parentWidget())
        if (notebook_->indexOf(w) >= 0) return w;
    return nullptr;
}

AppTab* ArcadeGUI_V2::tab(const std::string& tab_id) const {
    // Unlike built_tab, this also returns a tab whose build failed.
    for (const auto& t : tabs_)
        if (t.spec.id == tab_id) return t.tab.get();
    return nullptr;
}

AppTab* ArcadeGUI_V2::built_tab(const std::string& tab_id) const {
    // A recorded failure hides the tab, whether it came from the factory or from build(). A tab
    // whose build() has not run yet is returned.
    for (const auto& t : tabs_)
        if (t.spec.id == tab_id) return t.error ? nullptr : t.tab.get();
    return nullptr;
}

// A tab's services: this window's tab when it has one that offers them, else
// the session's (another window's tab, or the null ones).
template <class S>
S& ArcadeGUI_V2::services_of(const std::string& tab_id, S& (AppSession::*in_session)()) {
    // The cast gives null both for a missing tab and for one that does not offer S, so either case
    // goes to the session. The lookup runs on each call, so a tab that fails later drops out at
    // once.
    if (auto* services = dynamic_cast<S*>(built_tab(tab_id))) return *services;
    return (session_.*in_session)();
}

DeckServices& ArcadeGUI_V2::deck() { return services_of<DeckServices>("main", &AppSession::deck); }
GameManagerServices& ArcadeGUI_V2::gm() { return services_of<GameManagerServices>("gm", &AppSession::gm); }
FxEditorServices& ArcadeGUI_V2::fx_editor() { return services_of<FxEditorServices>("fx_editor", &AppSession::fx_editor); }
EmulatorServices& ArcadeGUI_V2::vyra() { return services_of<EmulatorServices>("vyra", &AppSession::vyra); }
ConfigServices& ArcadeGUI_V2::controller() { return services_of<ConfigServices>("controller", &AppSession::controller); }

Dialogs& ArcadeGUI_V2::dialogs() {
    if (selftest::DevSmokeRunner* run = session_.dev_smoke_runner())
        if (Dialogs* during_step = run->dialogs_during_step(*dialogs_)) return *during_step;
    return *dialogs_;
}

void ArcadeGUI_V2::set_dialogs(Dialogs* d) {
    dialogs_ = d ? d : own_dialogs_.get();
    // The session was given the earlier pointer, so the main window lends itself again to pass on
    // the new one.
    if (main_window_) session_.lend_window(root_, dialogs_, this);
}

void ArcadeGUI_V2::select_tab(const std::string& tab_id) {
    // A page is found only when notebook_ exists, so no separate check is needed. An unknown id
    // leaves the current tab showing.
    if (QWidget* page = tab_page(tab_id)) notebook_->setCurrentWidget(page);
}

}  // namespace vx::app

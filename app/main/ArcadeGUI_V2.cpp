#include "ArcadeGUI_V2.hpp"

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

#ifndef VX_APP_VERSION
#define VX_APP_VERSION "2.0.0"
#endif

namespace vx::app {

const std::string& app_version_text() {
    static const std::string v = std::string("v") + VX_APP_VERSION + " Networked";
    return v;
}

namespace {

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
    auto* area = new QScrollArea();
    area->setObjectName(frame->objectName() + "_scroll");
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(frame);
    set_background(area, color("BG"));
    set_background(area->viewport(), color("BG"));
    return area;
}

}  // namespace

// ---------------------------------------------------------------- constructor

ArcadeGUI_V2::ArcadeGUI_V2(QWidget* root, const std::string& subapp_tab_id, AppModules modules,
                           Components components, ArcadeGUI_V2* opener)
    : root_(root),
      subapp_tab_id_(to_lower(trim(subapp_tab_id))),
      modules_(std::move(modules)),
      components_(components),
      opener_(opener) {
    root_->hide();
    force_exit = false;
    own_dialogs_ = std::make_unique<QtDialogs>(root_);
    dialogs_ = own_dialogs_.get();

    if (opener_) {
        state_ = &opener_->model();
        events_ = &opener_->events();
        theme_ = opener_->theme_;
    } else {
        own_state_ = std::make_unique<AppState>();
        own_events_ = std::make_unique<AppEvents>();
        own_theme_ = std::make_unique<Theme>();
        state_ = own_state_.get();
        events_ = own_events_.get();
        theme_ = own_theme_.get();
        announce_model_changes(*state_, *events_);
        // Every window of the process saves through this store: this window
        // tells of a write that failed, in the start-up box while it is
        // being built.
        state_->settings.write_failed = [this](const std::string& notice) {
            if (!initialized_) build_errors_.push_back(TabBuildError{"Settings", notice, "", true});
            else guarded("settings write warning", [&] { dialogs().warning("Settings", notice); });
        };

        migrate_legacy_runtime_files();
        state_->paths.settings_file = settings_file();
        state_->settings.file = state_->paths.settings_file;
        state_->settings.values = settings_with_defaults(load_settings(state_->settings.file));
        state_->deck.external_game_files =
            json{{"colors", json::object()}, {"titles", json::object()}, {"status", ""}};
    }

    // These three keys are in the file after every start of a window.
    json startup = json::object();
    for (const char* key : STARTUP_SETTINGS_KEYS) startup[key] = state_->settings.values[key];
    state_->settings.save(startup);

    if (!opener_ && components_.sdl && !sdl::is_on()) {
        sdl::use_dummy_drivers(/*audio_too=*/false, /*only_without_display=*/true);
        if (auto err = sdl::start()) {
            std::cout << "DEBUG: " << sdl::LIBRARY_NAME
                      << " initialization failed; disabling joystick and audio features. (" << *err << ")"
                      << std::endl;
            components_.sdl = false;
        }
    }
    state_->modes.sdl_on = sdl::is_on();

    if (!opener_) {
        libraries_ = std::make_unique<ReferenceLibraries>(*state_);
        led_loop_ = std::make_unique<LedLoop>(*this, [] { return make_qt_ticker(); });
        _init_input_poll();
        idle_watchdog_ = std::make_unique<IdleWatchdog>(*state_, *led_loop_, make_qt_ticker());
        StatusHooks status_hooks;
        status_hooks.offer = [this] { _offer_start_lumora_if_offline("status", false); };
        status_hooks.refresh_title = [this] { _update_window_title(); };
        // A deck that is not on screen is brought up to date when its tab is
        // shown; syncing it asks the service for its colours each time.
        status_hooks.sync_vyra = [this] {
            if (vyra().virtual_deck_on_screen()) Q_EMIT events_->deck_frame_changed(nullptr);
        };
        status_hooks.changed = [this] { Q_EMIT events_->service_status_changed(); };
        status_poller_ = std::make_unique<StatusPoller>(*state_, make_qt_ticker(), std::move(status_hooks));
        make_launcher({});

        EffectsBridgeHooks fx;
        fx.sync_vyra_emulator = [this](const json& frame) { Q_EMIT events_->deck_frame_changed(frame); };
        fx.has_virtual_deck = [this] { return vyra().has_virtual_deck(); };
        fx.trigger_event = [this](const std::string& event, bool deck_only) { vyra().trigger_event(event, deck_only); };
        fx.select_vyra_tab = [this] {
            select_tab("vyra");
        };
        fx.all_off = [this] { all_off(); };
        fx.apply_settings_to_hardware = [this] { apply_settings_to_hardware(); };
        fx.info_box = [this](const std::string& title, const std::string& text) { dialogs_->information(title, text); };
        effects_bridge_ = std::make_unique<EffectsBridge>(*state_, make_qt_ticker(), std::move(fx));
        libraries_->refresh_views = [this](const std::string& reason) { Q_EMIT events_->libraries_changed(reason); };
        listen_to_library_changes();
    }

    root_->installEventFilter(this);

    if (subapp_tab_id_.empty()) setup_tray_icon();

    if (!subapp_tab_id_.empty() || setting_is_on(state_->settings.values, "skip_splash", false)) initialize_app();
    else show_splash();
}

ArcadeGUI_V2::~ArcadeGUI_V2() {
    if (own_state_) own_state_->settings.write_failed = nullptr;
    // Sub-windows go first: their windows must not outlive the toolkit
    // objects they sit on, and their tabs work on this object's model.
    close_sub_window(vyra_window_);
    close_sub_window(fx_editor_sub_window_);
    close_sub_window(controller_window_);
    if (root_) root_->removeEventFilter(this);
    // The tabs go before the loops and the model they use.
    tab_help_.reset();
    tabs_.clear();
    // The converted sound and the cut go with the window; jobs still running
    // hand back to nobody and delete their own WAVs.
    if (sound_) sound_->close();
    sound_.reset();
    _end_detection();
}

// ---------------------------------------------------------------- splash

void ArcadeGUI_V2::show_splash() {
    const bool sound = !setting_is_on(state_->settings.values, "skip_startup_sound", false) && state_->modes.sdl_on;
    SplashResult s = build_splash(sound);
    splash_ = s.window;
    splash_->show();
    QTimer::singleShot(SPLASH_MS, this, [this] { initialize_app(); });
}

// ---------------------------------------------------------------- start-up

void ArcadeGUI_V2::initialize_app() {
    if (!subapp_tab_id_.empty()) {
        _initialize_as_subapp();
        return;
    }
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
        QTimer::singleShot(150, this, [this] {
            if (root_) set_main_window_geometry(root_, MAIN_WINDOW_W, MAIN_WINDOW_H);
        });

        // The model, before any widget.
        create_tab_objects();
        init_state_from_settings();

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
        if (!std::filesystem::exists(state_->paths.config_file, ec) &&
            !std::filesystem::exists(state_->paths.default_profile_path, ec))
            create_default_profile();
        autoload_last_profile();

        // The loops.
        led_loop_->start_pulse_engine();
        input_poller_->check_inputs();
        idle_watchdog_->start_idle_watchdog();
        status_poller_->update_status_loop();

        // Bindings of every window of the application.
        bind_application_keys();

        // The self-test's own bindings.
        controller()._init_dev_smoke_runner();

        initialized_ = true;
        if (!build_errors_.empty()) show_startup_warning();
    } catch (...) {
        const FailureText f = describe_current_failure();
        show_critical_error(f.message, f.trace);
    }
}

void ArcadeGUI_V2::create_tab_objects() {
    const bool all = subapp_tab_id_.empty();
    for (const TabSpec& spec : modules_.tabs) {
        if (!all && spec.id != subapp_tab_id_) continue;
        TabSlot slot{spec, nullptr, std::nullopt, nullptr};
        if (spec.factory) {
            try {
                slot.tab = spec.factory(*this);
            } catch (...) {
                // Reported where the tab is built; its services stay the null ones.
                slot.error = describe_current_failure();
            }
        }
        tabs_.push_back(std::move(slot));
    }
}

void ArcadeGUI_V2::init_state_from_settings() {
    AppState& s = *state_;
    s.paths = AppPaths::of_data_folder();
    s.settings.file = s.paths.settings_file;

    // The settings once more, over the defaults.
    const json again = load_settings(s.settings.file);
    if (again.is_object())
        for (auto it = again.begin(); it != again.end(); ++it) s.settings.values[it.key()] = it.value();

    guarded("external game files", [&] { _reload_external_game_files(true); });

    // Driver port and the service's TCP port.
    const json& settings = s.settings.values;
    s.service.driver_port = _normalize_serial_port(settings.value("driver_port", json()));
    if (!s.service.driver_port) s.service.driver_port = _normalize_serial_port(settings.value("port", json()));
    s.service.port = s.service.driver_port;
    s.service.lumora_port = settings.contains("lumora_port") ? settings["lumora_port"] : json();

    s.service.cab = std::make_unique<adapter::Arcade>(s.service.lumora_port);

    // The service check, once per start.
    s.service._lumora_checked_on_startup = false;
    if (setting_is_on(settings, "auto_launch_lumora", true))
        QTimer::singleShot(250, this, [this] {
            guarded("service check at start-up", [this] { _offer_start_lumora_if_offline("startup", false); });
        });
    _update_window_title();

    if (s.modes.sdl_on) input_poller_->refresh_joysticks();

    // LED state: the client's names, then the deck's.
    std::vector<std::string> names;
    for (const auto& [name, index] : s.service.cab->LEDS()) names.push_back(name);
    s.deck.led_state = led::initial_led_state(names);

    s.effects.preset_map = get_preset_map();
    s.effects.enabled = setting_is_on(settings, "effects_enabled", true);
    s.effects.preset_id = setting_text(settings, "effects_preset_id", "showroom_default");
    s.effects.pending_presses.clear();
    s.effects.in_game = false;
    s.effects.has_credits = false;
    _init_effects_runtime();

    s.modes.animating = s.modes.diag_mode = s.modes.attract_active = false;
    s.modes.last_activity_ts = system_seconds();
    s.service.status_text = "Initializing...";

    try {
        s.effects.audio_engine = std::make_unique<AudioFXEngine>();
    } catch (const std::exception& e) {
        s.effects.audio_engine.reset();
        std::cout << "DEBUG: AudioFXEngine init failed. Audio FX disabled. (" << e.what() << ")" << std::endl;
    }

    // The FX library with the editor's built-in records.
    s.effects.fx_library = std::make_unique<FXLibrary>(fx_library_file());
    // A library file that cannot be written costs the built-in records, with
    // a message, not the whole window.
    try {
        // One write for all of them: a library of sound-built effects is
        // megabytes, written whole each time.
        FXLibrary::HeldWrites held(*s.effects.fx_library);
        fx_editor()._ensure_quick_fx_library_entries();
        fx_editor()._ensure_effects_preset_library_entries();
        held.write();
    } catch (...) {
        const FailureText f = describe_current_failure();
        build_errors_.push_back(TabBuildError{"FX library", f.message, _log_runtime_error("FX library", f.trace), true});
    }
    // The built-in records replaced a library that did not load: the
    // operator's effects are in the copy, and are named once.
    if (auto notice = s.effects.fx_library->take_set_aside_notice())
        build_errors_.push_back(TabBuildError{"FX library", *notice, "", true});

    // Animations, the workstation index, the button maps, then one sync.
    libraries_->load_at_startup();

    s.deck.controller_config = load_controller_config(s.paths.controller_config_file);
    s.games.override_enabled = true;
    s.effects.fx_presets = FX_PRESETS();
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

    *theme_ = Theme::load();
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
    connect(notebook_, &QTabWidget::currentChanged, this,
            [this](int) {
                guarded("notebook tab change", [this] {
                    _update_notebook_theme();
                    if (vyra().virtual_deck_on_screen()) Q_EMIT events_->deck_frame_changed(nullptr);
                });
            });

    // The VEXILON tab is part of the main set-up: its failure ends start-up.
    _load_game_db();
    TabSlot* main = slot_of("main");
    if (!main) throw std::runtime_error("the VEXILON tab is not part of this build");
    if (main->error) throw std::runtime_error(main->error->message);
    if (main->tab) main->tab->build(main->frame);
}

void ArcadeGUI_V2::build_notebook_tabs() {
    for (TabSlot& slot : tabs_)
        if (slot.spec.id != "main") _safe_build(slot);
}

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
        }
    }
    if (!failed) return;
    TabBuildError error{slot.spec.label, failure.message, _log_runtime_error(slot.spec.label, failure.trace)};
    build_errors_.push_back(error);
    if (!frame) return;
    guarded("tab failure display", [&] {
        // Whatever the builder left half-made gives way to the error.
        for (QWidget* child : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->deleteLater();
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

std::string ArcadeGUI_V2::_log_runtime_error(const std::string& context, const std::string& trace) {
    std::filesystem::path primary;
    guarded("runtime error log path", [&] { primary = runtime_error_log_file(); });
    return append_runtime_error(primary, context, trace).string();
}

void ArcadeGUI_V2::show_startup_warning() {
    guarded("startup warning box", [this] {
        auto* box = new QMessageBox(QMessageBox::Warning, "Startup Warnings",
                                    QString::fromStdString(startup_warning_text(build_errors_)), QMessageBox::Ok,
                                    root_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        warning_box_ = box;
        box->open();
    });
}

void ArcadeGUI_V2::show_critical_error(const std::string& error, const std::string& trace) {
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
        const TabSpec* spec = modules_.find(subapp_tab_id_);
        const std::string title = spec && !spec->single_window_title.empty() ? spec->single_window_title : "VEXILON";
        root_->setWindowTitle(QString::fromStdString(title));
        set_main_window_geometry(root_, MAIN_WINDOW_W, MAIN_WINDOW_H);
        set_window_minimum(root_, 1280, 720);

        // The window works on its opener's model; it builds only its tab.
        create_tab_objects();

        auto* layout = new QVBoxLayout(root_);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* frame = new QWidget(root_);
        frame->setObjectName(QString::fromStdString("tab_" + subapp_tab_id_));
        set_background(frame, color("BG"));
        layout->addWidget(scrolling_page(frame));
        if (TabSlot* slot = slot_of(subapp_tab_id_)) {
            slot->frame = frame;
            _safe_build(*slot);
        }
        _apply_card_outline_setting(frame);
        initialized_ = true;
    } catch (...) {
        const FailureText f = describe_current_failure();
        show_critical_error(f.message, f.trace);
    }
}

void ArcadeGUI_V2::bind_application_keys() {
    qApp->installEventFilter(this);
    const std::pair<const char*, void (ArcadeGUI_V2::*)()> keys[] = {
        {"Ctrl+Shift+E", &ArcadeGUI_V2::open_emulator_window},
        {"Ctrl+Shift+F", &ArcadeGUI_V2::open_fx_editor_window},
        {"Ctrl+Shift+C", &ArcadeGUI_V2::open_controller_config_window},
        {"Ctrl+Shift+G", &ArcadeGUI_V2::open_game_manager},
    };
    for (const auto& [sequence, method] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(sequence), root_);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, method, sequence] { guarded(sequence, [this, method] { (this->*method)(); }); });
    }
}

void ArcadeGUI_V2::note_activity() {
    if (idle_watchdog_) idle_watchdog_->note_activity();
    else if (opener_) opener_->note_activity();
}

// ---------------------------------------------------------------- access

ArcadeGUI_V2::TabSlot* ArcadeGUI_V2::slot_of(const std::string& tab_id) {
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
    for (const auto& t : tabs_)
        if (t.frame && (t.frame == page || (page && page->isAncestorOf(t.frame)))) return t.spec.id;
    return {};
}

QWidget* ArcadeGUI_V2::tab_page(const std::string& tab_id) const {
    if (!notebook_) return nullptr;
    for (QWidget* w = tab_frame(tab_id); w; w = w->parentWidget())
        if (notebook_->indexOf(w) >= 0) return w;
    return nullptr;
}

AppTab* ArcadeGUI_V2::tab(const std::string& tab_id) const {
    for (const auto& t : tabs_)
        if (t.spec.id == tab_id) return t.tab.get();
    return nullptr;
}

// A tab's services: this window's tab when it has one that offers them, else
// (in a single-tab window) the opener's, else the null ones.
template <class S, class Null>
S& ArcadeGUI_V2::services_of(const std::string& tab_id, Null& null_services, S& (ArcadeGUI_V2::*at_opener)()) {
    if (TabSlot* slot = slot_of(tab_id); slot && !slot->error)
        if (auto* services = dynamic_cast<S*>(slot->tab.get())) return *services;
    if (opener_) return (opener_->*at_opener)();
    return null_services;
}

DeckServices& ArcadeGUI_V2::deck() { return services_of<DeckServices>("main", null_deck_, &ArcadeGUI_V2::deck); }
GameManagerServices& ArcadeGUI_V2::gm() { return services_of<GameManagerServices>("gm", null_gm_, &ArcadeGUI_V2::gm); }
FxEditorServices& ArcadeGUI_V2::fx_editor() {
    return services_of<FxEditorServices>("fx_editor", null_fx_, &ArcadeGUI_V2::fx_editor);
}
EmulatorServices& ArcadeGUI_V2::vyra() { return services_of<EmulatorServices>("vyra", null_vyra_, &ArcadeGUI_V2::vyra); }
ConfigServices& ArcadeGUI_V2::controller() {
    return services_of<ConfigServices>("controller", null_controller_, &ArcadeGUI_V2::controller);
}

void ArcadeGUI_V2::set_dialogs(Dialogs* d) { dialogs_ = d ? d : own_dialogs_.get(); }

void ArcadeGUI_V2::select_tab(const std::string& tab_id) {
    if (QWidget* page = tab_page(tab_id)) notebook_->setCurrentWidget(page);
}

void ArcadeGUI_V2::open_window(HostWindow which) {
    switch (which) {
        case HostWindow::help: show_help(); break;
        case HostWindow::game_manager: open_game_manager(); break;
        case HostWindow::emulator: open_emulator_window(); break;
        case HostWindow::fx_editor: open_fx_editor_window(); break;
        case HostWindow::controller_config: open_controller_config_window(); break;
    }
}

void ArcadeGUI_V2::create_default_profile() { deck().create_default_profile(); }
void ArcadeGUI_V2::autoload_last_profile() { deck().autoload_last_profile(); }

// ---------------------------------------------------------------- later parts
// Steps whose work is not built yet: each keeps its place in the start-up
// order and does nothing for now.

bool ArcadeGUI_V2::is_connected() {
    const auto& cab = state_->service.cab;
    return cab && cab->is_connected();
}

void ArcadeGUI_V2::_upsert_catalog_row() {
    vx::app::_upsert_catalog_row(*state_);
    Q_EMIT events_->game_list_changed();
}

TabHost::DbEntry ArcadeGUI_V2::_db_entry(const std::string& rom) { return db_entry_in(*state_, rom); }

json ArcadeGUI_V2::_effective_controls_for_rom(const std::string& rom) {
    return vx::app::_effective_controls_for_rom(*state_, rom).first;
}

// Both files are read again on every trigger, changed or not.
void ArcadeGUI_V2::_reload_external_game_files(bool) { vx::app::_reload_external_game_files(*state_); }
void ArcadeGUI_V2::_load_game_db() {
    GameCatalogue& games = state_->games;
    games.load(state_->paths.game_db_path);
    // The start-up box tells the operator before any save can replace it.
    if (const auto& unread = games.unread_file()) {
        build_errors_.push_back(TabBuildError{"Game database", GameCatalogue::unread_file_notice(*unread), "", true});
        games.told_of_unread_file();
    }
}
void ArcadeGUI_V2::_cleanup_trimmed_preview_audio() {
    if (sound_) sound_->_cleanup_trimmed_preview_audio();
}

SoundImport* ArcadeGUI_V2::sound_import() {
    if (sound_) return sound_.get();
    SoundImportUi ui;
    ui.status = [this](const std::string& text) { fx_editor()._fx_editor_set_wave_status(text); };
    ui.information = [this](const std::string& title, const std::string& text) { dialogs().information(title, text); };
    ui.error = [this](const std::string& title, const std::string& text) { dialogs().error(title, text); };
    ui.open_file = [this](const std::string& title, const std::vector<std::pair<std::string, std::string>>& filters) {
        std::vector<FileFilter> f;
        for (const auto& [name, patterns] : filters) f.push_back({name, patterns});
        return dialogs().open_file(title, f);
    };
    ui.trim_bounds = [this] { return fx_editor()._fx_editor_trim_bounds(); };
    ui.analysis_arrived = [this] {
        state_->effects._audio_waveform_dirty = true;
        if (fx_editor().has_editor_window()) fx_editor()._fx_editor_draw_waveform();
    };
    ui.sequence_built = [this] {
        if (fx_editor().has_editor_window()) fx_editor()._fx_editor_draw_waveform();
    };
    // The jobs' outcomes come back on this window's thread as a zero-delay
    // timer would bring them (a queued call, safe from any thread).
    auto post = [this](std::function<void()> fn) {
        QMetaObject::invokeMethod(this, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
    };
    sound_ = std::make_unique<SoundImport>(state_->effects.audio_engine.get(), std::move(post), std::move(ui));
    return sound_.get();
}

}  // namespace vx::app

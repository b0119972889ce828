#include "ArcadeGUI_V2.hpp"

#include <chrono>
#include <map>
#include <iostream>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "DeckTab.hpp"
#include "app_settings.hpp"
#include "canvas_paint.hpp"
#include "controller_config.hpp"
#include "error_trace.hpp"
#include "fonts.hpp"
#include "led_state.hpp"
#include "runtime_error_log.hpp"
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

namespace vx {

const std::string& app_version_text() {
    static const std::string v = std::string("v") + VX_APP_VERSION;
    return v;
}

namespace {

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void set_background(QWidget* w, const std::string& colour) {
    if (!w) return;
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, qcolor(colour));
    w->setPalette(pal);
}

// A tab whose object cannot even be made stands in with the services that do
// nothing; its failure is reported where the tab is built.
template <class T>
std::unique_ptr<T> make_tab(const TabFactory<T>& factory, ArcadeGUI_V2& gui, AppState& state,
                            std::optional<FailureText>& error) {
    if (factory) {
        try {
            if (auto tab = factory(gui, state)) return tab;
        } catch (...) {
            error = describe_current_failure();
        }
    }
    return std::make_unique<T>(gui, state);
}

}  // namespace

// ---------------------------------------------------------------- constructor

ArcadeGUI_V2::ArcadeGUI_V2(QWidget* root, const std::string& subapp_tab_id, AppModules modules, Components components)
    : root_(root), subapp_tab_id_(to_lower(trim(subapp_tab_id))), modules_(std::move(modules)), components_(components) {
    root_->hide();
    force_exit = false;

    migrate_legacy_runtime_files();
    state_.settings_file = settings_file();

    state_.app_settings = settings_with_defaults(load_settings(state_.settings_file));
    state_.external_game_files = json{{"colors", json::object()}, {"titles", json::object()}, {"status", ""}};

    // These three keys are in the file after every start.
    json startup = json::object();
    for (const char* key : STARTUP_SETTINGS_KEYS) startup[key] = state_.app_settings[key];
    state_.save_settings(startup);

    if (components_.sdl && !sdl::is_on()) {
        sdl::use_dummy_drivers(/*audio_too=*/false, /*only_without_display=*/true);
        if (auto err = sdl::start()) {
            std::cout << "DEBUG: " << sdl::LIBRARY_NAME
                      << " initialization failed; disabling joystick and audio features. (" << *err << ")"
                      << std::endl;
            components_.sdl = false;
        }
    }
    state_.sdl_on = sdl::is_on();

    root_->installEventFilter(this);

    if (subapp_tab_id_.empty()) setup_tray_icon();

    if (!subapp_tab_id_.empty() || setting_is_on(state_.app_settings, "skip_splash", false)) initialize_app();
    else show_splash();
}

ArcadeGUI_V2::~ArcadeGUI_V2() {
    // Sub-windows go first: their objects refer to nothing of this one, but
    // their windows must not outlive the toolkit objects they sit on.
    close_sub_window(vyra_window_);
    close_sub_window(fx_editor_sub_window_);
    close_sub_window(controller_window_);
    if (root_) root_->removeEventFilter(this);
}

// ---------------------------------------------------------------- splash

void ArcadeGUI_V2::show_splash() {
    const bool sound = !setting_is_on(state_.app_settings, "skip_startup_sound", false) && state_.sdl_on;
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
        // 1. The window itself.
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

        // 2-18. The model.
        create_tab_objects();
        init_state_from_settings();

        // 19. Header, banner, notebook and the VEXILON tab.
        build_window_body();

        // 20. The other four tabs, each on its own.
        build_notebook_tabs();
        _update_notebook_theme();
        _apply_card_outline_setting();
        _add_tab_quit_button(tab_frame("gm"));
        _add_tab_quit_button(tab_frame("fx_editor"));
        _add_tab_quit_button(tab_frame("controller"));
        build_utilities();
        build_status_strip();

        // 21. LED profiles.
        std::error_code ec;
        if (!std::filesystem::exists(state_.config_file, ec) && !std::filesystem::exists(state_.default_profile_path, ec))
            create_default_profile();
        autoload_last_profile();

        // 22. Timers.
        start_pulse_engine();
        check_inputs();
        start_idle_watchdog();
        update_status_loop();

        // 23. Bindings of every window of the application.
        bind_application_keys();

        // 24. The self-test's own bindings.
        controller()._init_dev_smoke_runner();

        initialized_ = true;
        // 25.
        if (!build_errors_.empty()) show_startup_warning();
    } catch (...) {
        const FailureText f = describe_current_failure();
        show_critical_error(f.message, f.trace);
    }
}

void ArcadeGUI_V2::create_tab_objects() {
    const bool all = subapp_tab_id_.empty();
    auto wanted = [&](const char* id) { return all || subapp_tab_id_ == id; };
    if (all)
        deck_tab_ = modules_.deck_tab ? modules_.deck_tab(*this, state_) : std::make_unique<DeckTab>(*this, state_);
    vyra_tab_ = wanted("vyra") ? make_tab(modules_.emulator_tab, *this, state_, vyra_error_)
                               : std::make_unique<EmulatorServices>(*this, state_);
    gm_tab_ = all ? make_tab(modules_.game_manager_tab, *this, state_, gm_error_)
                  : std::make_unique<GameManagerServices>(*this, state_);
    fx_tab_ = wanted("fx_editor") ? make_tab(modules_.fx_editor_tab, *this, state_, fx_error_)
                                  : std::make_unique<FxEditorServices>(*this, state_);
    controller_tab_ = wanted("controller") ? make_tab(modules_.controller_tab, *this, state_, controller_error_)
                                           : std::make_unique<ConfigServices>(*this, state_);
}

void ArcadeGUI_V2::init_state_from_settings() {
    AppState& s = state_;
    // 3. Data paths.
    s.config_file = last_profile_file();
    s.settings_file = settings_file();
    s.controller_config_file = controller_config_file();
    s.game_db_path = game_db_file();
    s.default_profile_path = profile_file("default.json");
    s.workstation_library_file = workstation_library_file();
    s.workstation_buttonmap_dir = workstation_buttonmap_dir();

    // 4. The settings once more, over the defaults.
    const json again = load_settings(s.settings_file);
    if (again.is_object())
        for (auto it = again.begin(); it != again.end(); ++it) s.app_settings[it.key()] = it.value();

    // 5.
    try {
        _reload_external_game_files(true);
    } catch (...) {
    }

    // 6. Driver port and the service's TCP port.
    s.driver_port = _normalize_serial_port(s.app_settings.value("driver_port", json()));
    if (!s.driver_port) s.driver_port = _normalize_serial_port(s.app_settings.value("port", json()));
    s.port = s.driver_port;
    s.lumora_port = s.app_settings.contains("lumora_port") ? s.app_settings["lumora_port"] : json();

    // 7. The service client.
    s.cab = std::make_unique<adapter::Arcade>(s.lumora_port);

    // 8. The service check, once per start.
    s._lumora_checked_on_startup = false;
    if (subapp_tab_id_.empty()) {
        try {
            if (setting_is_on(s.app_settings, "auto_launch_lumora", true))
                QTimer::singleShot(250, this, [this] {
                    try {
                        controller()._offer_start_lumora_if_offline("startup");
                    } catch (...) {
                    }
                });
        } catch (...) {
        }
        // 9.
        _update_window_title();
    }

    // 10. Joysticks.
    if (s.sdl_on) refresh_joysticks();

    // 12. LED state: the client's names, then the deck's.
    std::vector<std::string> names;
    for (const auto& [name, index] : s.cab->LEDS()) names.push_back(name);
    s.led_state = led::initial_led_state(names);

    // 13. Effects.
    s.effects_preset_map = get_preset_map();
    s.effects_enabled = setting_is_on(s.app_settings, "effects_enabled", true);
    s.effects_preset_id = setting_text(s.app_settings, "effects_preset_id", "showroom_default");
    s.effects_pending_presses.clear();
    s.effects_in_game = false;
    s.effects_has_credits = false;
    _init_effects_runtime();

    // 14.
    s.animating = s.mapping_mode = s.diag_mode = s.attract_active = false;
    s.last_activity_ts = now_seconds();
    s._attract_offset = 0;
    s.status_text = "Initializing...";
    s.fx_on_start = "NONE";
    s.fx_on_end = "NONE";

    // 15. The audio engine.
    try {
        s.audio_engine = std::make_unique<AudioFXEngine>();
    } catch (const std::exception& e) {
        s.audio_engine.reset();
        std::cout << "DEBUG: AudioFXEngine init failed. Audio FX disabled. (" << e.what() << ")" << std::endl;
    }

    // 16. The FX library with the editor's built-in records.
    s.fx_library = std::make_unique<FXLibrary>(fx_library_file());
    fx_editor()._ensure_quick_fx_library_entries();
    fx_editor()._ensure_effects_preset_library_entries();

    // 17. Reference libraries.
    s.animation_library_path = animation_library_file();
    _load_animation_library();
    s.keymap_dir = keymap_dir();
    _load_workstation_library();
    _load_keymap_library();
    _sync_workstation_library();

    // 18.
    s.controller_config = load_controller_config(s.controller_config_file);
    s.override_enabled = true;
    s.fx_presets = FX_PRESETS();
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

    _app_theme = load_process_theme();
    const std::pair<const char*, const char*> tabs[] = {{"main", "VEXILON"},
                                                        {"vyra", "EMULATOR"},
                                                        {"gm", "GAME MANAGER"},
                                                        {"fx_editor", "FX EDITOR"},
                                                        {"controller", "CONTROLLER CONFIG"}};
    for (const auto& [id, caption] : tabs) {
        auto* frame = new QWidget();
        frame->setObjectName(QString("tab_") + id);
        set_background(frame, color("BG"));
        notebook_->addTab(frame, caption);
        tabs_.push_back({id, caption, frame});
    }
    connect(notebook_, &QTabWidget::currentChanged, this, [this](int) {
        try {
            _update_notebook_theme();
        } catch (...) {
        }
    });

    // The VEXILON tab is part of the main set-up: its failure ends start-up.
    _load_game_db();
    deck_tab_->build(tab_frame("main"));
}

void ArcadeGUI_V2::build_notebook_tabs() {
    _safe_build("Emulator/Designer tab", vyra_tab_.get(), tab_frame("vyra"), vyra_error_);
    _safe_build("Game Manager tab", gm_tab_.get(), tab_frame("gm"), gm_error_);
    _safe_build("FX Editor tab", fx_tab_.get(), tab_frame("fx_editor"), fx_error_);
    _safe_build("Controller Config tab", controller_tab_.get(), tab_frame("controller"), controller_error_);
}

void ArcadeGUI_V2::_safe_build(const std::string& label, AppTab* tab, QWidget* frame,
                               const std::optional<FailureText>& pending_error) {
    FailureText failure;
    bool failed = false;
    if (pending_error) {
        failure = *pending_error;
        failed = true;
    } else {
        try {
            tab->build(frame);
        } catch (...) {
            failure = describe_current_failure();
            failed = true;
        }
    }
    if (!failed) return;
    TabBuildError error{label, failure.message, _log_runtime_error(label, failure.trace)};
    build_errors_.push_back(error);
    if (!frame) return;
    try {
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
    } catch (...) {
    }
}

std::string ArcadeGUI_V2::_log_runtime_error(const std::string& context, const std::string& trace) {
    std::filesystem::path primary;
    try {
        primary = runtime_error_log_file();
    } catch (...) {
    }
    return append_runtime_error(primary, context, trace).string();
}

void ArcadeGUI_V2::show_startup_warning() {
    try {
        auto* box = new QMessageBox(QMessageBox::Warning, "Startup Warnings",
                                    QString::fromStdString(startup_warning_text(build_errors_)), QMessageBox::Ok,
                                    root_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        warning_box_ = box;
        box->open();
    } catch (...) {
    }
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
    static const std::map<std::string, std::pair<std::string, std::string>> titles{
        {"vyra", {"VEXILON - EMULATOR", "Emulator/Designer tab"}},
        {"fx_editor", {"VEXILON - FX EDITOR", "FX Editor tab"}},
        {"controller", {"VEXILON - CONTROLLER CONFIG", "Controller Config tab"}}};
    try {
        root_->show();
        _restore_window_manager_controls();
        set_background(root_, color("BG"));
        _apply_scale_theme();
    } catch (...) {
    }
    try {
        auto it = titles.find(subapp_tab_id_);
        root_->setWindowTitle(QString::fromStdString(it != titles.end() ? it->second.first : "VEXILON"));
        set_main_window_geometry(root_, MAIN_WINDOW_W, MAIN_WINDOW_H);
        root_->setMinimumSize(1280, 720);

        // This window keeps a model of its own, built the way start-up builds it.
        create_tab_objects();
        init_state_from_settings();
        _app_theme = load_process_theme();

        auto* layout = new QVBoxLayout(root_);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* frame = new QWidget(root_);
        frame->setObjectName(QString::fromStdString("tab_" + subapp_tab_id_));
        set_background(frame, color("BG"));
        layout->addWidget(frame);
        tabs_.push_back({subapp_tab_id_, it != titles.end() ? it->second.second : subapp_tab_id_, frame});

        if (subapp_tab_id_ == "vyra") _safe_build("Emulator/Designer tab", vyra_tab_.get(), frame, vyra_error_);
        else if (subapp_tab_id_ == "fx_editor") _safe_build("FX Editor tab", fx_tab_.get(), frame, fx_error_);
        else if (subapp_tab_id_ == "controller")
            _safe_build("Controller Config tab", controller_tab_.get(), frame, controller_error_);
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
        connect(shortcut, &QShortcut::activated, this, [this, method] {
            try {
                (this->*method)();
            } catch (...) {
            }
        });
    }
}

void ArcadeGUI_V2::note_activity() { state_.last_activity_ts = now_seconds(); }

// ---------------------------------------------------------------- access

QWidget* ArcadeGUI_V2::tab_frame(const std::string& tab_id) const {
    for (const auto& t : tabs_)
        if (t.id == tab_id) return t.frame;
    return nullptr;
}

std::string ArcadeGUI_V2::tab_id_of(QWidget* frame) const {
    for (const auto& t : tabs_)
        if (t.frame == frame) return t.id;
    return {};
}

GameManagerServices& ArcadeGUI_V2::gm() {
    if (!gm_tab_) gm_tab_ = std::make_unique<GameManagerServices>(*this, state_);
    return *gm_tab_;
}
FxEditorServices& ArcadeGUI_V2::fx_editor() {
    if (!fx_tab_) fx_tab_ = std::make_unique<FxEditorServices>(*this, state_);
    return *fx_tab_;
}
EmulatorServices& ArcadeGUI_V2::vyra() {
    if (!vyra_tab_) vyra_tab_ = std::make_unique<EmulatorServices>(*this, state_);
    return *vyra_tab_;
}
ConfigServices& ArcadeGUI_V2::controller() {
    if (!controller_tab_) controller_tab_ = std::make_unique<ConfigServices>(*this, state_);
    return *controller_tab_;
}

// ---------------------------------------------------------------- later parts
// Steps whose parts of the main window are not built yet: each keeps its place
// in the start-up order and does nothing for now.

void ArcadeGUI_V2::_reload_external_game_files(bool) {}
void ArcadeGUI_V2::refresh_joysticks() {}
void ArcadeGUI_V2::_init_effects_runtime() {}
void ArcadeGUI_V2::_load_animation_library() {}
void ArcadeGUI_V2::_load_workstation_library() {}
void ArcadeGUI_V2::_load_keymap_library() {}
void ArcadeGUI_V2::_sync_workstation_library() {}
void ArcadeGUI_V2::_load_game_db() {}
void ArcadeGUI_V2::build_utilities() {}
void ArcadeGUI_V2::build_status_strip() {}
void ArcadeGUI_V2::create_default_profile() {}
void ArcadeGUI_V2::autoload_last_profile() {}
void ArcadeGUI_V2::start_pulse_engine() {}
void ArcadeGUI_V2::check_inputs() {}
void ArcadeGUI_V2::start_idle_watchdog() {}
void ArcadeGUI_V2::update_status_loop() {}
void ArcadeGUI_V2::_stop_hw_sender() {}
void ArcadeGUI_V2::_cleanup_trimmed_preview_audio() {}
void ArcadeGUI_V2::toggle_connection_from_tray() {}
void ArcadeGUI_V2::all_off() {}

}  // namespace vx

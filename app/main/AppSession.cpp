#include "AppSession.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>

#include <QApplication>
#include <QGuiApplication>
#include <QMetaMethod>

#include "AppTab.hpp"
#include "DevSmokeRunner.hpp"
#include "animation_sequences.hpp"
#include "QtTicker.hpp"
#include "app_settings.hpp"
#include "controller_config.hpp"
#include "effects_bridge.hpp"
#include "error_trace.hpp"
#include "external_game_files.hpp"
#include "game_db_write.hpp"
#include "game_list_model.hpp"
#include "game_selection.hpp"
#include "guarded.hpp"
#include "idle_watchdog.hpp"
#include "input_poller.hpp"
#include "led_loop.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"
#include "runtime_error_log.hpp"
#include "sdl_joystick_reader.hpp"
#include "sdl_runtime.hpp"
#include "serial_port_text.hpp"
#include "sound_import.hpp"
#include "startup_tables.hpp"
#include "status_poller.hpp"
#include "vx/app_paths.hpp"

namespace vx::app {

namespace {

double monotonic_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---------------------------------------------------------------- construction

AppSession::AppSession(AppModules modules, Components components)
    : modules_(std::move(modules)), components_(components) {
    own_dialogs_ = std::make_unique<QtDialogs>(nullptr);
    announce_model_changes(state_, events_);
    game_list_ = &GameListModel::of(state_, events_);

    migrate_legacy_runtime_files();
    // A save that meets another program's writer lock waits on a worker and
    // comes back here as a queued call, so the window never waits for it.
    state_.saves = std::make_unique<SaveQueue>([this](std::function<void()> fn) {
        QMetaObject::invokeMethod(this, [fn = std::move(fn)] { guarded("save outcome", fn); }, Qt::QueuedConnection);
    });
    state_.settings.saves = state_.saves.get();
    state_.paths.settings_file = settings_file();
    state_.settings.file = state_.paths.settings_file;
    state_.settings.values = settings_with_defaults(load_settings(state_.settings.file));
    state_.deck.external_game_files = json{{"colors", json::object()}, {"titles", json::object()}, {"status", ""}};

    if (components_.sdl && !sdl::is_on()) {
        sdl::use_dummy_drivers(/*audio_too=*/false, /*only_without_display=*/true);
        if (auto err = sdl::start()) {
            std::cout << "DEBUG: " << sdl::LIBRARY_NAME
                      << " initialization failed; disabling joystick and audio features. (" << *err << ")"
                      << std::endl;
            components_.sdl = false;
        }
    }
    state_.modes.sdl_on = sdl::is_on();

    libraries_ = std::make_unique<ReferenceLibraries>(state_);
    led_loop_ = std::make_unique<LedLoop>(*this, [] { return make_qt_ticker(); });
    // The deck the loop mirrors is the EMULATOR tab's, whichever window built it.
    VirtualDeckView deck;
    deck.exists = [this] { return vyra().has_virtual_deck(); };
    deck.on_screen = [this] { return vyra().virtual_deck_on_screen(); };
    deck.led_ids = [this] { return vyra().vyra_led_ids(); };
    deck.show = [this](const json& snapshot) { vyra().apply_snapshot(snapshot); };
    deck.unlight = [this] {
        vyra()._vyra_unlight_leds();
        vyra()._stop_pulse_loop();
    };
    led_loop_->set_virtual_deck(std::move(deck));
    sequences_ = std::make_unique<AnimationSequences>(*this, make_qt_ticker());
    input_poller_ = std::make_unique<InputPoller>(state_, make_qt_ticker());
    // Without the game-input library no joystick is read; the poll still runs.
    if (state_.modes.sdl_on) input_poller_->set_reader(std::make_unique<SdlJoystickReader>());
    input_poller_->on_activity = [this] { note_activity(); };
    input_poller_->on_test_event = [this](const JoystickEvent& e) { Q_EMIT joystick_test_event(e); };
    idle_watchdog_ = std::make_unique<IdleWatchdog>(state_, *led_loop_, make_qt_ticker());

    StatusHooks status_hooks;
    status_hooks.offer = [this] { _offer_start_lumora_if_offline("status", false); };
    // A deck that is not on screen is brought up to date when its tab is
    // shown; syncing it asks the service for its colours each time.
    status_hooks.sync_vyra = [this] {
        if (vyra().virtual_deck_on_screen()) Q_EMIT events_.deck_frame_changed(nullptr);
    };
    // The status strip and the main window's title follow this.
    status_hooks.changed = [this] { Q_EMIT events_.service_status_changed(); };
    status_poller_ = std::make_unique<StatusPoller>(state_, make_qt_ticker(), std::move(status_hooks));
    make_launcher({});
    make_effects_bridge();

    libraries_->refresh_views = [this](const std::string& reason) { Q_EMIT events_.libraries_changed(reason); };
    // Connected before any tab is built, so heard before the tabs: the FX
    // editor's event animation choices, the EMULATOR tab's lists and the game
    // manager's are refilled from a keymap library already read again.
    connect(&events_, &AppEvents::libraries_changed, this, [this](const std::string&) {
        guarded("keymap library refresh", [this] { libraries_->_refresh_keymap_library(); });
    });
    // Whoever asked for it, the FX views were just read again.
    connect(&events_, &AppEvents::fx_data_views_changed, this, [this] {
        _fx_data_last_refresh = monotonic_now();
        _fx_data_dirty = false;
    });
}

AppSession::~AppSession() {
    // A start-up read of the FX library still running ends first (it posts
    // to the session); what it read goes with it.
    fx_read_thread_.join_all();
    fx_library_read_.reset();
    state_.effects.finish_fx_library_read = nullptr;
    // The converted sound and the cut go with the session; jobs still
    // running hand back to nobody and delete their own WAVs.
    if (sound_) sound_->close();
    sound_.reset();
    // Saves still waiting for a lock are made before the model goes.
    state_.settings.saves = nullptr;
    state_.saves.reset();
}

void AppSession::make_effects_bridge() {
    EffectsBridgeHooks fx;
    fx.sync_vyra_emulator = [this](const json& frame) { Q_EMIT events_.deck_frame_changed(frame); };
    fx.has_virtual_deck = [this] { return vyra().has_virtual_deck(); };
    fx.trigger_event = [this](const std::string& event, bool deck_only) { vyra().trigger_event(event, deck_only); };
    fx.select_vyra_tab = [this] { select_tab("vyra"); };
    fx.all_off = [this] { all_off(); };
    fx.apply_settings_to_hardware = [this] { apply_settings_to_hardware(); };
    fx.info_box = [this](const std::string& title, const std::string& text) { dialogs().information(title, text); };
    effects_bridge_ = std::make_unique<EffectsBridge>(state_, make_qt_ticker(), std::move(fx));
}

// ---------------------------------------------------------------- windows

bool AppSession::lend_window(QWidget* parent, Dialogs* dialogs, const void* lender) {
    if (lender_ && lender_ != lender) return false;
    lender_ = lender;
    box_parent_ = parent;
    lent_dialogs_ = dialogs;
    return true;
}

void AppSession::take_back_window(const void* lender) {
    if (!lender || lender != lender_) return;
    lender_ = nullptr;
    box_parent_ = nullptr;
    lent_dialogs_ = nullptr;
}

void AppSession::add_tab(const std::string& tab_id, AppTab* tab, QWidget* window) {
    if (tab) tabs_.push_back(TabEntry{tab_id, tab, window});
}

void AppSession::remove_tab(const AppTab* tab) {
    std::erase_if(tabs_, [tab](const TabEntry& e) { return e.tab == tab; });
}

template <class S, class Null>
S& AppSession::services_of(const std::string& tab_id, Null& null_services) {
    for (const TabEntry& e : tabs_)
        if (e.tab_id == tab_id)
            if (auto* services = dynamic_cast<S*>(e.tab)) return *services;
    return null_services;
}

DeckServices& AppSession::deck() { return services_of<DeckServices>("main", null_deck_); }
GameManagerServices& AppSession::gm() { return services_of<GameManagerServices>("gm", null_gm_); }
FxEditorServices& AppSession::fx_editor() { return services_of<FxEditorServices>("fx_editor", null_fx_); }
EmulatorServices& AppSession::vyra() { return services_of<EmulatorServices>("vyra", null_vyra_); }
ConfigServices& AppSession::controller() { return services_of<ConfigServices>("controller", null_controller_); }

std::vector<FxEditorServices*> AppSession::fx_editors() {
    std::vector<FxEditorServices*> all;
    for (const TabEntry& e : tabs_)
        if (e.tab_id == "fx_editor")
            if (auto* fx = dynamic_cast<FxEditorServices*>(e.tab)) all.push_back(fx);
    return all;
}

EffectsServices& AppSession::effects() { return *effects_bridge_; }

Dialogs& AppSession::lent_dialogs() const { return lent_dialogs_ ? *lent_dialogs_ : *own_dialogs_; }

Dialogs& AppSession::dialogs() {
    Dialogs& base = lent_dialogs();
    // While a self-test step runs, its notices go to the run's log.
    if (dev_smoke_)
        if (Dialogs* during_step = dev_smoke_->dialogs_during_step(base)) return *during_step;
    return base;
}

QWidget* AppSession::window() const { return box_parent_; }

void AppSession::select_tab(const std::string& tab_id) { Q_EMIT tab_wanted(tab_id); }

void AppSession::quit_now() {
    if (isSignalConnected(QMetaMethod::fromSignal(&AppSession::quit_wanted))) Q_EMIT quit_wanted();
    else {
        shutdown();
        QCoreApplication::exit(0);
    }
}

// The tools row and the banner are a window's own; the session has neither.
ModernButton* AppSession::_build_tools_buttons(QWidget*, bool, bool) { return nullptr; }

BannerStrip* AppSession::banner_strip() { return nullptr; }

std::string AppSession::_log_runtime_error(const std::string& context, const std::string& trace) {
    std::filesystem::path primary;
    guarded("runtime error log path", [&] { primary = runtime_error_log_file(); });
    return append_runtime_error(primary, context, trace).string();
}

bool AppSession::is_connected() {
    const auto& cab = state_.service.cab;
    return cab && cab->is_connected();
}

// ---------------------------------------------------------------- start-up

void AppSession::start(std::vector<TabBuildError>& notices) {
    AppState& s = state_;
    s.paths = AppPaths::of_data_folder();
    s.settings.file = s.paths.settings_file;
    s.effects.preset_map = get_preset_map();
    // Read while the rest is read and the window built; its notices, when
    // it comes, go where they stood when it was read here.
    fx_notices_at_ = notices.size();
    start_fx_library_read();

    // The settings once more, over the defaults.
    const json again = load_settings(s.settings.file);
    if (again.is_object())
        for (auto it = again.begin(); it != again.end(); ++it) s.settings.values[it.key()] = it.value();

    guarded("external game files", [&] { _reload_external_game_files(s); });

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

    if (s.modes.sdl_on) input_poller_->refresh_joysticks();

    // LED state: the client's names, then the deck's.
    std::vector<std::string> names;
    for (const auto& [name, index] : s.service.cab->LEDS()) names.push_back(name);
    s.deck.led_state = led::initial_led_state(names);

    s.effects.enabled = setting_is_on(settings, "effects_enabled", true);
    s.effects.preset_id = setting_text(settings, "effects_preset_id", "showroom_default");
    s.effects.pending_presses.clear();
    s.effects.in_game = false;
    s.effects.has_credits = false;
    effects_bridge_->_init_effects_runtime();

    s.modes.animating = s.modes.diag_mode = s.modes.attract_active = false;
    s.modes.last_activity_ts = system_seconds();
    s.service.status_text = "Initializing...";

    try {
        s.effects.audio_engine = std::make_unique<AudioFXEngine>();
    } catch (const std::exception& e) {
        s.effects.audio_engine.reset();
        std::cout << "DEBUG: AudioFXEngine init failed. Audio FX disabled. (" << e.what() << ")" << std::endl;
    }

    // Animations, the workstation index, the button maps, then one sync.
    libraries_->load_at_startup();
    model_loaded_ = true;

    s.deck.controller_config = load_controller_config(s.paths.controller_config_file);
    s.games.override_enabled = true;
    s.effects.fx_presets = FX_PRESETS();
    theme_ = Theme::load();

    GameCatalogue& games = s.games;
    games.load(s.paths.game_db_path);
    // The start-up box tells the operator before any save can replace it.
    if (const auto& unread = games.unread_file()) {
        notices.push_back(TabBuildError{"Game database", GameCatalogue::unread_file_notice(*unread), "", true});
        games.told_of_unread_file();
    }
}

void AppSession::start_fx_library_read() {
    if (fx_library_read_ || state_.effects.fx_library) return;
    // The library folder was put in place by the session's construction.
    // The built-in records are the FX EDITOR's: added where the session has
    // that tab.
    const bool builtins = &fx_editor() != &null_fx_;
    std::promise<fx::StartupLibrary> done;
    fx_library_read_ = done.get_future();
    state_.effects.finish_fx_library_read = [this] { take_fx_library(); };
    // The thread owns the library until it is taken; the session waits for
    // the thread before it goes, so the post always finds it.
    fx_read_thread_.start([this, done = std::move(done), file = fx_library_file(), builtins,
                           presets = state_.effects.preset_map]() mutable {
        done.set_value(fx::read_startup_library(file, builtins ? &presets : nullptr));
        QMetaObject::invokeMethod(
            this, [this] { guarded("FX library arrival", [this] { take_fx_library(); }); }, Qt::QueuedConnection);
    });
}

void AppSession::take_fx_library() {
    if (!fx_library_read_) return;  // taken already
    fx::StartupLibrary read = fx_library_read_->get();
    fx_library_read_.reset();
    state_.effects.finish_fx_library_read = nullptr;
    std::vector<TabBuildError> notices;
    // A library file that cannot be written costs the built-in records, with
    // a message, not the whole window.
    if (read.failure) {
        const FailureText f = describe_failure(read.failure);
        notices.push_back(TabBuildError{"FX library", f.message, _log_runtime_error("FX library", f.trace), true});
    }
    state_.effects.fx_library = std::move(read.library);
    // The built-in records replaced a library that did not load: the
    // operator's effects are in the copy, and are named once.
    if (FXLibrary* library = state_.effects.fx_library.get())
        if (auto notice = library->take_set_aside_notice()) notices.push_back(TabBuildError{"FX library", *notice, "", true});
    // Come while the window was up: the workstation index and the FX
    // EDITOR's lists (the only views of the records) take the effects.
    // Before, start-up reads them from the library itself.
    if (model_loaded_)
        guarded("FX library lists", [this] {
            libraries_->_sync_workstation_library();
            Q_EMIT events_.fx_data_views_changed();
        });
    if (isSignalConnected(QMetaMethod::fromSignal(&AppSession::fx_library_arrived)))
        Q_EMIT fx_library_arrived(fx_notices_at_, notices);
    else
        for (const TabBuildError& n : notices) std::cout << "DEBUG: " << n.label << ": " << n.error << std::endl;
}

void AppSession::_init_dev_smoke_runner(QWidget* window) {
    if (!dev_smoke_) dev_smoke_ = std::make_unique<selftest::DevSmokeRunner>(*this, window);
}

void AppSession::start_loops() {
    led_loop_->start_pulse_engine();
    input_poller_->check_inputs();
    idle_watchdog_->start_idle_watchdog();
    status_poller_->update_status_loop();
}

void AppSession::shutdown() {
    // A self-test still running puts back what it changed while the client and
    // the libraries are still there.
    guarded("self-test stop at quit", [this] {
        if (dev_smoke_ && (dev_smoke_->running() || dev_smoke_->cleaning_up())) dev_smoke_->stop_at_quit();
    });
    // A game change held behind a write that waits for another program's
    // lock is made before the process ends, or the operator hears it is lost.
    guarded("saves at quit", [this] {
        if (auto unsaved = finish_saves_at_quit(state_.saves.get(), state_.games)) dialogs().error("Not saved", *unsaved);
    });
    // A running LED test and the hardware sender end here, before the client.
    state_.modes.force_exit = true;
    led_loop_->stop();
    state_.modes.animating = false;
    guarded("service client close", [this] {
        if (state_.service.cab) state_.service.cab->close();
    });
    // The converted sound and the trimmed cut go.
    if (sound_) {
        sound_->close();
        sound_->_cleanup_trimmed_preview_audio();
    }
    sdl::shutdown();
}

void AppSession::note_activity() { idle_watchdog_->note_activity(); }

// ---------------------------------------------------------------- game selection

void AppSession::select_game(const std::string& rom, const std::string& source) { _sync_game_selection(rom, source); }

void AppSession::_sync_game_selection(const std::string& rom, const std::string& source) {
    // Every game list (the VEXILON, GAME MANAGER and EMULATOR lists of every
    // window) follows the selection itself: it highlights the game and shows it.
    apply_game_selection(state_, events_, rom, source);
}

// ---------------------------------------------------------------- FX refresh

bool AppSession::fx_refresh_pending() const { return fx_refresh_timer_ && fx_refresh_timer_->isActive(); }

void AppSession::_schedule_fx_data_refresh(const std::string& reason, int delay_ms) {
    (void)reason;  // every caller gets the same refresh
    auto run = [this] {
        guarded("FX views refresh", [this] {
            const bool recent = _fx_data_last_refresh > 0.0 && monotonic_now() - _fx_data_last_refresh < 1.0;
            if (!_fx_data_dirty && recent) return;
            announce_fx_data_changed(events_);
        });
    };
    if (!fx_refresh_timer_) {
        fx_refresh_timer_ = new QTimer(this);
        fx_refresh_timer_->setSingleShot(true);
        // A coarse timer may fire a few milliseconds early.
        fx_refresh_timer_->setTimerType(Qt::PreciseTimer);
    }
    fx_refresh_timer_->stop();
    QObject::disconnect(fx_refresh_timer_.data(), nullptr, nullptr, nullptr);
    connect(fx_refresh_timer_.data(), &QTimer::timeout, this, run);
    fx_refresh_timer_->start(std::max(0, delay_ms));
}

// ---------------------------------------------------------------- sound import

SoundImport* AppSession::sound_import() {
    if (!sound_) make_sound_import();
    return sound_.get();
}

void AppSession::make_sound_import() {
    SoundImportUi ui;
    // One sound for the session: every FX EDITOR shows it.
    ui.status = [this](const std::string& text) {
        for (FxEditorServices* fx : fx_editors()) fx->_fx_editor_set_wave_status(text);
    };
    ui.information = [this](const std::string& title, const std::string& text) { dialogs().information(title, text); };
    ui.error = [this](const std::string& title, const std::string& text) { dialogs().error(title, text); };
    ui.open_file = [this](const std::string& title, const std::vector<std::pair<std::string, std::string>>& filters) {
        std::vector<FileFilter> f;
        for (const auto& [name, patterns] : filters) f.push_back({name, patterns});
        return dialogs().open_file(title, f);
    };
    // The trim window of the editor the operator works in: the active
    // window's, else the first.
    ui.trim_bounds = [this] {
        for (const TabEntry& e : tabs_)
            if (e.tab_id == "fx_editor" && e.window && e.window->isActiveWindow())
                if (auto* fx = dynamic_cast<FxEditorServices*>(e.tab)) return fx->_fx_editor_trim_bounds();
        return fx_editor()._fx_editor_trim_bounds();
    };
    const auto redraw = [this] {
        for (FxEditorServices* fx : fx_editors())
            if (fx->has_editor_window()) fx->_fx_editor_draw_waveform();
    };
    ui.analysis_arrived = [this, redraw] {
        state_.effects._audio_waveform_dirty = true;
        redraw();
    };
    ui.sequence_built = redraw;
    // The jobs' outcomes come back on the GUI thread as a zero-delay timer
    // would bring them (a queued call, safe from any thread).
    auto post = [this](std::function<void()> fn) {
        QMetaObject::invokeMethod(this, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
    };
    sound_ = std::make_unique<SoundImport>(state_.effects.audio_engine.get(), std::move(post), std::move(ui));
}

}  // namespace vx::app

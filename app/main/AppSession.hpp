#pragma once
// The desktop application's session: one per process, made before any
// window and gone after the last. It owns what every window shares: the
// model, the events, the theme, the game-list model, the loops, the service
// link's launcher, the reference libraries, the sound import and the effects
// bridge. It includes no window and opens none: a window (the main window or
// a single-tab one) shows the session, and what the session needs a window
// to do (bring a tab to the front, quit, retitle, choose a port, take the FX
// library's notices) it announces as a signal the main window hears.
//
// The session is itself a host (the loops', the effects bridge's and the
// stand-alone game manager's): its boxes go to the dialogs and over the
// window the main window lends it, while there is one.

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "TabHost.hpp"
#include "Theme.hpp"
#include "about_info.hpp"
#include "app_modules.hpp"
#include "components.hpp"
#include "fx_library_records.hpp"
#include "lumora_launcher.hpp"
#include "input_poller.hpp"
#include "seams.hpp"
#include "tab_build_report.hpp"
#include "lumora_detect.hpp"
#include "vendor_url.hpp"
#include "vx/owned_threads.hpp"

namespace vx::app {

class AppTab;
class LedLoop;
class AnimationSequences;
class InputPoller;
class IdleWatchdog;
class StatusPoller;
class EffectsBridge;
class GameListModel;
namespace selftest {
class DevSmokeRunner;
}

// The version text of the title, the header and the about box.
const std::string& app_version_text();

class AppSession : public QObject, public TabHost {
    Q_OBJECT
public:
    // Reads the settings (after moving files of an older layout into place)
    // and starts the game-input library when `components` ask for it.
    AppSession(AppModules modules, Components components);
    ~AppSession() override;

    const AppModules& modules() const { return modules_; }
    const Components& components() const { return components_; }
    GameListModel& game_list() { return *game_list_; }

    // The main window lends the session its boxes and the window they sit
    // over; `dialogs` nullptr takes them back (the session's own, without a
    // parent, answer then). Whether the window is the one lending: the first
    // to ask.
    bool lend_window(QWidget* parent, Dialogs* dialogs, const void* lender);
    void take_back_window(const void* lender);
    bool is_lender(const void* lender) const { return lender && lender == lender_; }

    // The tab objects of every window, as the windows make and drop them.
    // Only for the other tabs' services below, which go once the tabs stop
    // calling each other.
    void add_tab(const std::string& tab_id, AppTab* tab, QWidget* window);
    void remove_tab(const AppTab* tab);

    // Start-up of the model, once the main window made its tab objects (the
    // FX EDITOR's built-in records are added when it has that tab): the data
    // paths, the settings again, the external game files, the service
    // client, the LED state, the effects runtime, the reference libraries,
    // and the FX library's read started on a thread of its own (it comes
    // in, with its notices, when read: fx_library_arrived; see
    // EffectsRuntime::fx_library); then the game database, its unread file
    // named. Problems for the start-up box go to `notices`.
    void start(std::vector<TabBuildError>& notices);
    // The loops, once every tab is built.
    void start_loops();
    // The self-test (Ctrl+Shift+F12), its keys bound on `window` and its
    // progress shown over it; made once, for the first window that asks.
    void _init_dev_smoke_runner(QWidget* window);
    selftest::DevSmokeRunner* dev_smoke_runner() const override { return dev_smoke_.get(); }
    // What quitting ends, whichever window quits: a self-test still running,
    // the LED loop and the hardware sender, the client, the sound.
    void shutdown();

    // TabHost. deck() ... controller() are the other tabs' services: they go
    // once the tabs stop calling each other.
    AppState& model() override { return state_; }
    AppEvents& events() override { return events_; }
    const Theme& theme() const override { return theme_; }
    EffectsServices& effects() override;
    ReferenceLibraries* libraries() override { return libraries_.get(); }
    SoundImport* sound_import() override;
    ModernButton* _build_tools_buttons(QWidget* container, bool track_port = false, bool compact = false) override;
    Dialogs& dialogs() override;
    std::string _log_runtime_error(const std::string& context, const std::string& trace) override;
    QWidget* window() const override;
    void select_tab(const std::string& tab_id) override;
    void quit_now() override;
    void all_off() override;
    bool is_connected() override;
    void apply_settings_to_hardware() override;
    void set_port(const std::string& port) override;
    void prompt_for_port() override;
    bool _open_vendor_url(const std::string& address) override;
    bool _offer_start_lumora_if_offline(const std::string& reason = "startup", bool force = false) override;
    LumoraStartupPanel* lumora_startup_panel() override;
    StartupEntry _refresh_lumora_startup_status() override;
    void _install_lumora_startup() override;
    void _remove_lumora_startup() override;
    void select_game(const std::string& rom, const std::string& source) override;
    BannerStrip* banner_strip() override;

    // The tabs' services from the first window that built the tab, else
    // ones that do nothing: start-up and the loops reach the tabs here.
    DeckServices& deck();
    GameManagerServices& gm();
    FxEditorServices& fx_editor();
    EmulatorServices& vyra();
    ConfigServices& controller();

    // The game selection every list of every window follows.
    void _sync_game_selection(const std::string& rom, const std::string& source);

    // The deck-wide commands of the tools row, on the LED loop.
    void swap_fight_buttons();
    void swap_start_buttons();
    void start_cycle_mode();
    void start_demo_mode();
    // Activity of the operator (keys and mouse buttons, application-wide).
    void note_activity();

    LedLoop& led_loop() { return *led_loop_; }
    InputPoller& input_poller() { return *input_poller_; }
    EffectsBridge* effects_bridge() const { return effects_bridge_.get(); }

    // The FX EDITOR tab's data read again `delay_ms` after the last call,
    // unless it was read less than a second ago and nothing marked it dirty.
    void _schedule_fx_data_refresh(const std::string& reason = "tab", int delay_ms = 120);
    bool fx_refresh_pending() const;
    bool _fx_data_dirty = false;
    double _fx_data_last_refresh = 0.0;

    // The service connection: the tray's Connect entry (false: there is no
    // port to connect to, the operator is to choose one), the about box's
    // facts, the launcher.
    bool toggle_connection();
    bool _ensure_lumora_running_on_startup(double wait_seconds = 4.0);
    AppInfo _get_app_info();
    std::string _get_runtime_mode();
    int _get_node_count();
    // Where the launcher and the detection look.
    const DetectPlaces& detect_places() const { return detect_places_; }
    // Tests: where the launcher and the detection look, and the start-up
    // entry's store; the boxes stay the main window's dialogs.
    void set_launcher_setup(LauncherSetup setup) { make_launcher(std::move(setup)); }
    // Tests: the browsers and the default-browser facility.
    void set_browser_openers(BrowserOpeners openers) { browser_openers_ = std::move(openers); }

Q_SIGNALS:
    // The FX library read at start-up came in: its notices join the start-up
    // notices at `at`. Without a window hearing it they go to the console.
    void fx_library_arrived(std::size_t at, const std::vector<vx::app::TabBuildError>& notices);
    // The notebook's tab `tab_id` is to come to the front.
    void tab_wanted(const std::string& tab_id);
    // QUIT. Without a window hearing it the session ends the application itself.
    void quit_wanted();
    // The driver port changed (the title names the endpoint).
    void port_changed();
    // PORT: the operator is to choose the driver port.
    void port_choice_wanted();
    // BTN TEST's window is open and the joystick reported `e`.
    void joystick_test_event(const vx::app::JoystickEvent& e);

private:
    struct TabEntry {
        std::string tab_id;
        AppTab* tab = nullptr;
        QPointer<QWidget> window;
    };
    // A tab's services from the first window that built the tab, else the null ones.
    template <class S, class Null>
    S& services_of(const std::string& tab_id, Null& null_services);
    // The boxes lent by the main window, else the session's own.
    Dialogs& lent_dialogs() const;
    // Every FX EDITOR of the windows (the one sound shows in each).
    std::vector<FxEditorServices*> fx_editors();

    // The FX library's start-up read, and its arrival on the GUI thread
    // (posted by the read's thread, or earlier when something needs it).
    void start_fx_library_read();
    void take_fx_library();

    void make_launcher(LauncherSetup setup);
    LauncherContext launcher_context();
    void make_sound_import();
    void make_effects_bridge();

    AppModules modules_;
    Components components_;
    AppState state_;
    AppEvents events_;
    Theme theme_;
    GameListModel* game_list_ = nullptr;  // a child of events_
    // Boxes before there is a main window, and after it went.
    std::unique_ptr<Dialogs> own_dialogs_;
    Dialogs* lent_dialogs_ = nullptr;
    QPointer<QWidget> box_parent_;
    const void* lender_ = nullptr;

    std::vector<TabEntry> tabs_;

    NullDeckServices null_deck_;
    NullGameManagerServices null_gm_;
    NullFxEditorServices null_fx_;
    NullEmulatorServices null_vyra_;
    NullConfigServices null_controller_;

    std::unique_ptr<ReferenceLibraries> libraries_;
    std::unique_ptr<SoundImport> sound_;
    std::unique_ptr<LedLoop> led_loop_;
    std::unique_ptr<AnimationSequences> sequences_;
    std::unique_ptr<InputPoller> input_poller_;
    std::unique_ptr<IdleWatchdog> idle_watchdog_;
    std::unique_ptr<StatusPoller> status_poller_;
    std::unique_ptr<EffectsBridge> effects_bridge_;
    QPointer<QTimer> fx_refresh_timer_;

    // The launcher.
    std::unique_ptr<LumoraLauncher> launcher_;
    DetectPlaces detect_places_;
    std::optional<BrowserOpeners> browser_openers_;

    // The FX library's read while it runs, and where its notices go among
    // the main window's start-up notices (where they stood when it was read
    // before the window was built).
    std::optional<std::future<fx::StartupLibrary>> fx_library_read_;
    std::size_t fx_notices_at_ = 0;
    // The reference libraries were read: the library's arrival has the lists
    // read again.
    bool model_loaded_ = false;
    vx::OwnedThreads fx_read_thread_;
    // Goes first: a run still going clears up through everything above.
    std::unique_ptr<selftest::DevSmokeRunner> dev_smoke_;
};

}  // namespace vx::app

#include "lumora/app.hpp"

#include "lumora/logging.hpp"
#include "lumora/options.hpp"
#include "lumora/platform.hpp"
#include "lumora/settings.hpp"
#include "lumora/startup.hpp"
#include "lumora/trace_text.hpp"

#include "lumora/rainbow_check.hpp"
#include "vx/user_path.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vx::lumora {

namespace {

int run_self_test(const StartupValues& v, double seconds) {
    RainbowTestOptions t;
    t.port = v.driver_port;
    t.baud = v.driver_baud;
    t.led_count = v.led_count;
    t.seconds = seconds;
    return run_rainbow_test(t);
}

[[noreturn]] void end_process(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

bool tray_should_run(bool available, const json& settings, bool no_tray) {
    return available && tray_enabled_setting(settings) && !no_tray && !is_wsl() && has_display();
}

int lumora_main(const std::vector<std::string>& args, const TrayHooks& tray) {
    const json settings = _load_shared_settings();
    const ParseOutcome parsed = parse_command_line(args);
    if (!parsed.options) {
        std::cout << parsed.out << std::flush;
        std::cerr << parsed.err << std::flush;
        return parsed.exit_code;
    }
    const ServiceOptions& o = *parsed.options;

    StartupValues v = resolve_startup(o, settings);
    // A trace log the service names itself is rotated: all trace switches on
    // write hundreds of megabytes within minutes.
    const bool own_log = v.log_file.empty() && (v.trace_net || v.trace_driver);
    if (own_log) v.log_file = path_to_utf8(_default_log_path("lumora-io.log"));
    _maybe_enable_logging(v.console, v.log_file, own_log);
    for (const auto& line : v.notices) say(line);
    raise_open_file_limit();

    if (v.trace_net || v.trace_driver)
        say(_ts() + " [Lumora] Trace enabled: net=" + bool_word(v.trace_net) + " driver=" + bool_word(v.trace_driver));

    if (const auto failed = _save_shared_settings(startup_settings_patch(v)); !failed.empty())
        say("[Lumora] Settings not saved: " + failed);

    if (o.test_rainbow) return run_self_test(v, o.test_seconds);

    StateManagerConfig c;
    c.bind_host = v.bind_host;
    c.config_port = v.port;
    c.driver_port = v.driver_port;
    c.driver_baud = v.driver_baud;
    c.led_count = v.led_count;
    c.pin_map = v.profile.map;
    c.pinmap_name = v.profile.name;
    c.trace_net = v.trace_net;
    c.trace_driver = v.trace_driver;
    c.exit_process = [](int code) { end_process(code); };
    // The service's threads inherit this, so that only the headless wait
    // below sees Ctrl+C and termination requests.
    block_stop_signals();
    StateManager* mgr = nullptr;
    try {
        // Lives until the process ends; its threads are never joined.
        mgr = new StateManager(std::move(c));
    } catch (const std::exception& e) {
        say(std::string("[Lumora] Failed to start: ") + e.what());
        end_process(1);
    }

    if (tray_should_run(tray.available, settings, o.no_tray) && tray.run) {
        // The tray's Exit ends the process itself. The stop signals stay held
        // back: the tray watches for them, and should it give up, its own
        // headless wait ends the same way as the one below.
        end_process(tray.run(*mgr));
    }

    say("[Lumora] Running headless (no tray).");
    while (mgr->running())
        if (wait_for_stop_signal(std::chrono::milliseconds(500))) break;
    mgr->clear_running();
#ifdef VX_SANITIZE
    // The leak check runs at the normal end of the process only: stop the
    // threads and free everything before returning.
    mgr->stop();
    delete mgr;
    std::cout.flush();
    return 0;
#else
    end_process(0);
#endif
}

}  // namespace vx::lumora

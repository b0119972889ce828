// Times one bridge frame (_tick_effects_engine) against a running service:
// first finds the busiest preset, then runs it COUNT frames; then stops the
// service (SIGTERM to PID) and times the frames that follow, the first of
// which pays the client's time-outs.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "AppState.hpp"
#include "effects_bridge.hpp"
#include "led_state.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Sets up the application state by hand, connects it to the service and calls the bridge's frame
// method directly, timing each call on its own. run_frames collects the durations in microseconds
// and figures reduces them to three numbers. Runs whose result is dropped only warm up a newly
// applied preset. The state is filled in before the bridge is initialised, and the service is
// stopped last because the live figures need it running.
double us_since(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

struct Figures {
    double median = 0, p99 = 0, max = 0;
};

// Takes the list by value, so sorting leaves the caller's frame order intact. The list must not be
// empty. A quantile picks one sample without interpolating: with 199 samples the median is index
// 99, p99 index 197 and the maximum index 198.
Figures figures(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
    return {at(0.5), at(0.99), us.back()};
}

std::vector<double> run_frames(vx::app::EffectsBridge& bridge, int count) {
    std::vector<double> us;
    us.reserve(count);
    for (int i = 0; i < count; ++i) {
        const auto t0 = Clock::now();
        // Only this call lies between the two clock readings; storing the result is not timed.
        bridge._tick_effects_engine();
        us.push_back(us_since(t0));
    }
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT PID [COUNT]\n", argv[0]);
        return 2;
    }
    using namespace vx::app;
    const int port = std::atoi(argv[1]);
    const pid_t service = static_cast<pid_t>(std::atoi(argv[2]));
    const int count = argc > 3 ? std::atoi(argv[3]) : 2000;

    AppState state;
    adapter::ArcadeOptions options;
    options.log = [](const std::string&) {};
    state.service.cab = std::make_unique<adapter::Arcade>(vx::json(port), "127.0.0.1", options);
    if (!state.service.cab->is_connected()) {
        std::fprintf(stderr, "no service on port %d\n", port);
        return 1;
    }
    std::vector<std::string> names;
    // The LED names come from the connected service, so the frame drives the buttons that service
    // knows.
    for (const auto& [name, index] : state.service.cab->LEDS()) names.push_back(name);
    state.deck.led_state = led::initial_led_state(names);
    state.effects.preset_map = get_preset_map();
    state.modes.last_activity_ts = system_seconds();
    EffectsBridge bridge(state, std::make_unique<ManualTicker>(), {});
    bridge._init_effects_runtime();
    if (!state.effects.effects_engine) return 1;

    // The busiest preset: the slowest engine frame, a short run of each.
    std::string busiest;
    // Below any possible median, so the first preset is always taken; on a tie the earlier one
    // stays.
    double worst = -1;
    for (const auto& preset : state.effects.preset_map) {
        bridge._apply_effects_preset(preset.preset_id);
        run_frames(bridge, 20);
        const double m = figures(run_frames(bridge, 100)).median;
        if (m > worst) worst = m, busiest = preset.preset_id;
    }
    // The search leaves the last preset applied, which need not be the busiest.
    bridge._apply_effects_preset(busiest);
    run_frames(bridge, 50);

    const std::size_t leds = state.effects.effects_context->button_names.size();
    const Figures live = figures(run_frames(bridge, count));
    std::printf("service running: preset %s, %d frames, %zu LEDs set and one show each\n", busiest.c_str(), count,
                leds);
    std::printf("  median %.1f us   p99 %.1f us   max %.1f us   (targets: median < 1000, p99 < 5000)\n", live.median,
                live.p99, live.max);

    ::kill(service, SIGTERM);
    // Signal 0 delivers nothing and only asks whether the process exists. The wait ends after
    // about 2 s (100 times 20 ms) even if it still does.
    for (int i = 0; i < 100 && ::kill(service, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<double> after = run_frames(bridge, 200);
    // The first frame is left out and printed separately, since its time-outs would swamp the
    // maximum of the other 199.
    const Figures rest = figures(std::vector<double>(after.begin() + 1, after.end()));
    std::printf("service stopped: first frame %.1f us (the client's time-outs), then median %.1f us   p99 %.1f us "
                "(the tick alone; connected: %s)\n",
                after.front(), rest.median, rest.p99, state.service.cab->is_connected() ? "yes" : "no");
    // The first frame after the stop is reported but not judged.
    const bool ok = live.median < 1000.0 && live.p99 < 5000.0 && rest.median < 1000.0;
    std::printf("%s\n", ok ? "ok" : "OVER BUDGET");
    return ok ? 0 : 1;
}

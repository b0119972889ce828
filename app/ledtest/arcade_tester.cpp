/*
 * Plays timed LED patterns on the board through the service client. Each routine sets colours by
 * index, sends them with show and then rests in pause_for, which is also where a stop request cuts
 * it short. The sanity test and the pin finder both end in the shared green chase, while the
 * attract demo loops until stopped. The menu pairs labels with these routines for a caller to run.
 */
#include "arcade_tester.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "vx/colour_wheel.hpp"

namespace vx::app {

namespace {

const json RED = json::array({255, 0, 0});
const json GREEN = json::array({0, 255, 0});
const json BLUE = json::array({0, 0, 255});
const json OFF = json::array({0, 0, 0});

// Highest index, counted from 0, so the chase covers 17 LEDs.
constexpr int CHASE_LAST = 16;

// Waits, or less when a stop is asked for; true when the wait ran out.
bool pause_for(std::stop_token stop, double seconds) {
    // Nothing ever notifies this local condition variable and the predicate stays false, so only
    // the timeout or the stop token ends the wait.
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
    return !stop.stop_requested();
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

bool ArcadeTester::green_chase(adapter::Arcade& cab, std::stop_token stop) {
    for (int i = 0; i <= CHASE_LAST; ++i) {
        cab.set(i, GREEN);
        cab.show();
        // The result is kept rather than acted on at once, so the lit LED is turned off before a
        // stop returns.
        const bool waited = pause_for(stop, 0.1);
        cab.set(i, OFF);
        cab.show();
        if (!waited) return false;
    }
    return true;
}

// Unstopped it takes about 4.7 s: six pauses of 0.5 s plus 17 chase steps of 0.1 s.
void ArcadeTester::quick_sanity_test(adapter::Arcade& cab, std::stop_token stop, std::ostream& out) {
    out << "[Tester] Running Quick Sanity Test..." << std::endl;
    for (int round = 0; round < 3; ++round) {
        cab.set(0, RED);
        cab.set(CHASE_LAST, BLUE);
        cab.show();
        if (!pause_for(stop, 0.5)) return;
        cab.set_all(OFF);
        cab.show();
        if (!pause_for(stop, 0.5)) return;
    }
    out << "[Tester] Starting Green Chase across all pins..." << std::endl;
    green_chase(cab, stop);
}

void ArcadeTester::button_finder(adapter::Arcade& cab, std::stop_token stop, std::ostream& out) {
    out << "[Tester] Running Pin Finder (Green Chase)..." << std::endl;
    green_chase(cab, stop);
}

void ArcadeTester::attract_demo(adapter::Arcade& cab, std::stop_token stop, std::ostream& out) {
    out << "[Tester] Running Attract Mode... (Ctrl+C in console to stop)" << std::endl;
    // Whatever ends the loop (a stop, a failing step), the deck is left dark.
    struct Blackout {
        adapter::Arcade& cab;
        std::ostream& out;
        ~Blackout() {
            // A destructor that lets an exception out ends the program, so failures stop here.
            try {
                out << "[Tester] Attract Mode Stopped." << std::endl;
                cab.set_all(OFF);
                cab.show();
            } catch (...) {
                // The routine's own failure is what the caller reports.
            }
        }
    } blackout{cab, out};
    int offset = 0;
    while (!stop.stop_requested()) {
        // Neighbours sit 20 wheel steps apart, wrapping at 255: with offset 100, LED 11 gets 320 %
        // 255 = 65.
        for (int i = 0; i < 12; ++i) cab.set(i, json(vx::wheel((i * 20 + offset) % 255)));
        // Maps the sine from -1..1 to 0..255; one pulse lasts 2π / 5, about 1.26 s, whatever the
        // frame rate.
        const int level = static_cast<int>((std::sin(wall_seconds() * 5.0) + 1.0) / 2.0 * 255.0);
        for (int i = 12; i < 16; ++i) cab.set(i, json::array({level, level, level}));
        cab.set(CHASE_LAST, json(vx::wheel(offset % 255)));
        cab.show();
        // Steps of 5 return to 0 after 51 frames.
        offset = (offset + 5) % 255;
        if (!pause_for(stop, 0.03)) break;
    }
}

// Built on the first call and kept, so the reference stays valid. The lambdas hide each routine's
// third parameter, which Routine has no place for.
const std::vector<ArcadeTester::Entry>& ArcadeTester::menu() {
    static const std::vector<Entry> entries = {
        {"Quick Sanity Test (Pin 1 & 17)",
         [](adapter::Arcade& cab, std::stop_token stop) { quick_sanity_test(cab, stop); }},
        {"Pin Finder (Cycle RGBW)", [](adapter::Arcade& cab, std::stop_token stop) { button_finder(cab, stop); }},
        {"Attract Mode (Rainbow)", [](adapter::Arcade& cab, std::stop_token stop) { attract_demo(cab, stop); }},
    };
    return entries;
}

}  // namespace vx::app

#pragma once
// The LED output loop and the deck-wide commands: every 30 ms it animates the
// buttons that have a lighting mode (PULSE, RAINBOW, BREATH, STROBE, FADE) or
// else hands the frame to the effects engine; APPLY, ALL OFF, the swaps,
// CYCLE, DEMO, the built-in attract mode, the LED test routines with the
// hardware sender, and the virtual deck's mirror of every frame sent or
// announced (AppEvents::deck_frame_changed).
//
// Widget-free: GUI thread only (except the LED test thread and the sender,
// which touch the client through set / set_all / show alone). It owns its
// timers, takes its clock and reaches the rest of the window through its host.

#include <atomic>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <stop_token>
#include <string>
#include <thread>

#include <QObject>

#include "AppState.hpp"
#include "Ticker.hpp"
#include "colour_text.hpp"
#include "hardware_sender.hpp"

namespace vx::app {

class TabHost;

// The virtual deck the loop mirrors its frames on. The session points it at
// the EMULATOR tab's deck; an unset member answers as a window without one.
struct VirtualDeckView {
    std::function<bool()> exists;
    // On screen now: a pass that repaints it leaves a hidden deck alone (it
    // catches up within a pass once shown).
    std::function<bool()> on_screen;
    // The ids of the LEDs it draws.
    std::function<std::vector<std::string>()> led_ids;
    // Shows a snapshot (LED id -> record); an empty one lets the deck pull
    // its own picture.
    std::function<void(const json& snapshot)> show;
    // ALL OFF: every drawn LED unlit and the deck's own pulse stopped.
    std::function<void()> unlight;
};

// The colour a lighting mode gives one LED at `now` (wall-clock seconds):
// `mode` is a normalised mode name, `speed` already clamped, `index` the LED's
// pin index. PULSE advances the record's `phase` (one step per pass).
led::Rgb led_mode_colour(const json& led_state, const std::string& name, json& record, const std::string& mode,
                    double speed, int index, double now);
// A record's speed: a missing, zero or unreadable one counts 1.0; 0.05..10.
double led_mode_speed(const json& record);

class LedLoop {
public:
    static constexpr int PASS_MS = 30;
    static constexpr int CYCLE_MS = 80;
    static constexpr int DEMO_MS = 150;
    static constexpr int ATTRACT_MS = 30;

    // An LED test routine, run on a thread of its own.
    using Routine = std::function<void(adapter::Arcade& cab, std::stop_token stop)>;
    // Runs work later on the GUI thread (a zero-delay timer); may be called
    // from any thread. Default: the application's event loop.
    using Post = std::function<void(std::function<void()>)>;

    LedLoop(TabHost& host, TickerFactory tickers, Clock wall = system_seconds, Post post = {},
            std::ostream& console = std::cout);
    ~LedLoop();
    LedLoop(const LedLoop&) = delete;
    LedLoop& operator=(const LedLoop&) = delete;

    // Runs one pass at once, then one every 30 ms.
    void start_pulse_engine();
    // One pass of the loop.
    void pulse_pass();
    // Stops every timer, asks a running LED test to stop and waits for it and
    // for the hardware sender (the quit path: nothing of them outlives the client).
    void stop();

    // APPLY: every LED's first colour in one request.
    void apply_settings_to_hardware();
    // ALL OFF: effects off (not saved), every record black, the deck dark.
    void all_off();
    void swap_fight_buttons();
    void swap_start_buttons();
    void start_cycle_mode();
    void _run_cycle();
    // A press while a CYCLE or DEMO chain runs replaces that chain.
    void start_demo_mode();
    void _run_demo();
    void start_attract_mode();
    void attract_tick();

    // LED TEST: blanks the deck and runs the routine on its own thread; its
    // end clears diag mode and runs APPLY on the GUI thread. A routine still
    // running is asked to stop and finishes before the new one starts.
    void run_external_test(Routine routine);
    // Asks a running routine to stop; with `wait`, also waits for its thread.
    void stop_led_test(bool wait = false);

    void hw_set_all(const json& colour);
    void hw_show();
    void _ensure_hw_sender() { sender_._ensure_hw_sender(); }
    void _stop_hw_sender() { sender_._stop_hw_sender(); }

    // Mirrors what was sent on the virtual deck; `frame_override`: LED name -> [r, g, b].
    // Runs on every AppEvents::deck_frame_changed of the host's events.
    void _sync_vyra_emulator(const json& frame_override = nullptr);

    void set_virtual_deck(VirtualDeckView view) { deck_ = std::move(view); }

    HardwareSender& sender() { return sender_; }
    Ticker& ticker() { return *loop_; }
    Ticker& chain_ticker() { return *chain_; }
    Ticker& attract_ticker() { return *attract_; }

    int _cycle_step = 0;
    // The attract wave's step along the colour wheel.
    int _attract_offset = 0;
    bool _emu_all_off_latch = false;
    double _emu_force_black_until = 0.0;
    // The DEMO colours' source; tests may seed it.
    std::mt19937 random{std::random_device{}()};

    static constexpr const char* HW_OFFLINE_TEXT =
        "Control Deck hardware offline; update sent to Lumora and will apply after reconnect.";

private:
    AppState& state() const;
    bool connected() const;
    adapter::Arcade* cab() const;
    bool quitting() const;
    std::vector<std::string> canonical_keys() const;
    int pin_index(const std::string& name) const;
    // Sets each colour, one show, then the mirror with the same colours.
    void send_frame(const json& frame_override);
    void send_apply_frame();
    void stop_chain();
    void swap_pairs(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& text);

    bool deck_exists() const { return deck_.exists && deck_.exists(); }
    bool deck_on_screen() const { return deck_.on_screen && deck_.on_screen(); }

    TabHost& host_;
    VirtualDeckView deck_;
    std::unique_ptr<Ticker> loop_;
    std::unique_ptr<Ticker> chain_;
    std::unique_ptr<Ticker> attract_;
    Clock wall_;
    Post post_;
    std::ostream& console_;
    HardwareSender sender_;

    // The LED test thread and the number of the routine started last: the
    // end of an older one, superseded, changes nothing.
    std::jthread test_thread_;
    std::atomic<std::uint64_t> test_generation_{0};
    // The routine started last has not returned yet.
    std::atomic<bool> test_running_{false};
    // Lets a posted end of a routine see whether this loop still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Holds the connection to the host's events; it goes first.
    QObject listener_;
};

}  // namespace vx::app

/*
 * Works out the colour of each LED for the lighting modes, CYCLE, DEMO and attract mode, sends it
 * through the service's client and mirrors it on the virtual deck. One ticker drives the steady
 * pass over the LED state, a second is shared by CYCLE and DEMO, and a third runs attract mode.
 * The flags in the model's modes decide who owns the LEDs: the steady pass stands back while an
 * animation or a test has them. Test routines run on a thread of their own, and their end is
 * posted back so that APPLY restores the stored colours. Frames are set name by name and go out
 * with one show.
 */
#include "led_loop.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AppEvents.hpp"
#include "Dialogs.hpp"
#include "TabHost.hpp"
#include "guarded.hpp"
#include "led_order.hpp"
#include "led_state.hpp"
#include "service_connection.hpp"
#include "vx/colour_wheel.hpp"
#include "vx/number_text.hpp"

namespace vx::app {

using led::Rgb;
using led::_coerce_rgb_slot;

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
const json BLACK_JSON = json::array({0, 0, 0});

int clamp_channel(double v) {
    // This must come before the cast, since converting NaN or infinity to int is undefined. The
    // cast drops the fraction: 254.9 gives 254.
    if (!std::isfinite(v)) return 0;
    return std::clamp(static_cast<int>(v), 0, 255);
}

Rgb clamp_rgb(double r, double g, double b) { return {clamp_channel(r), clamp_channel(g), clamp_channel(b)}; }

// Accepts a JSON number or a string holding a decimal. Booleans, other types, unreadable text and
// non-finite values give nothing, so each caller picks its own default.
std::optional<double> number_of(const json& v) {
    double d = 0.0;
    if (v.is_number()) d = v.get<double>();
    else if (v.is_string()) {
        // Not strtod: it reads in the process locale, where "0.5" can stop at the point.
        const auto read = read_decimal(v.get_ref<const std::string&>());
        if (!read) return std::nullopt;
        d = *read;
    } else return std::nullopt;
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// A string counts by being non-empty, so even "false" is true. Zero, null and empty arrays or
// objects are false.
bool truthy(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    return !v.is_null() && !v.empty();
}

// A triple of whole numbers, as PULSE reads its slots.
std::optional<Rgb> integer_triple(const json& v) {
    if (!v.is_array() || v.size() != 3) return std::nullopt;
    Rgb c{};
    for (std::size_t i = 0; i < 3; ++i) {
        // A float such as 255.0 is refused, and with it the whole triple. The range is not checked
        // here.
        if (!v[i].is_number_integer()) return std::nullopt;
        c[i] = v[i].get<int>();
    }
    return c;
}

bool is_black(const Rgb& c) { return c[0] == 0 && c[1] == 0 && c[2] == 0; }

// Moves the record's phase on by 0.1 times the speed and blends between its lit slots. Unlike the
// other modes it counts passes and not time, so it writes to the record, and calling it twice in a
// pass would double the pace. At speed 1 one colour takes ten passes to reach the next.
Rgb pulse_colour(json& record, double speed) {
    const auto phase_now = number_of(record.value("phase", json()));
    const double phase = phase_now ? *phase_now + 0.1 * speed : 0.1 * speed;
    record["phase"] = phase;

    std::vector<Rgb> active;
    if (const auto it = record.find("colors"); it != record.end() && it->is_array())
        for (std::size_t i = 0; i < it->size() && i < 4; ++i)
            if (const auto c = integer_triple((*it)[i]); c && !is_black(*c)) active.push_back(*c);
    // With the slots all black or unreadable the primary colour stands still instead; a single lit
    // slot is likewise shown without change.
    if (active.empty()) return integer_triple(record.value("primary", json())).value_or(Rgb{0, 0, 0});
    const std::size_t n = active.size();
    if (n == 1) return active[0];
    // The whole part of the phase picks the slot and the fraction the mix. With three lit slots,
    // phase 4.25 wraps to 1.25: a quarter of the way from the second colour to the third. After
    // the last slot the blend runs back to the first.
    const double t = std::fmod(phase, static_cast<double>(n));
    const auto i = static_cast<std::size_t>(t) % n;
    const double f = t - std::floor(t);
    const Rgb& a = active[i];
    const Rgb& b = active[(i + 1) % n];
    return clamp_rgb(std::trunc(a[0] + (b[0] - a[0]) * f), std::trunc(a[1] + (b[1] - a[1]) * f),
                     std::trunc(a[2] + (b[2] - a[2]) * f));
}

// A cheap test that spares the pass its sorting. It must accept whatever the pass itself would
// light, a mode or a set pulse flag, or such buttons would be skipped.
bool any_lighting_mode(const json& led_state) {
    if (!led_state.is_object()) return false;
    for (const auto& record : led_state) {
        if (!record.is_object()) continue;
        if (const auto mode = record.find("fx_mode"); mode != record.end() && led::_normalize_fx_mode(*mode))
            return true;
        if (const auto pulse = record.find("pulse"); pulse != record.end() && truthy(*pulse)) return true;
    }
    return false;
}

Rgb first_lit_slot(const json& led_state, const std::string& name) {
    const auto slots = led::_get_button_color_slots(led_state, name, false);
    return slots.empty() ? Rgb{0, 0, 0} : slots.front();
}

}  // namespace

double led_mode_speed(const json& record) {
    const auto s = record.is_object() ? number_of(record.value("speed", json())) : std::nullopt;
    // Zero means no speed was set and gives 1.0, as does a missing or unreadable value. Others are
    // held in range: 25 becomes 10, and -2 becomes 0.05.
    if (!s || *s == 0.0) return 1.0;
    return std::clamp(*s, 0.05, 10.0);
}

// The modes other than PULSE follow from the time alone and keep no state. The index shifts
// RAINBOW, BREATH and FADE from LED to LED, so they run across the deck as a wave. An unknown mode
// gives black.
Rgb led_mode_colour(const json& led_state, const std::string& name, json& record, const std::string& mode,
                    double speed, int index, double now) {
    if (mode == "PULSE") return pulse_colour(record, speed);
    if (mode == "RAINBOW") {
        // At speed 1, one second in, index 2 gives 90 + 40 = 130. The double remainder below keeps
        // a negative position on the wheel: -5 becomes 250.
        const auto pos = static_cast<long long>(now * 90.0 * speed + index * 20.0);
        return vx::wheel(static_cast<int>(((pos % 255) + 255) % 255));
    }
    if (mode == "BREATH") {
        const Rgb base = first_lit_slot(led_state, name);
        // The sine is brought to 0..1 and then to 0.12..1, so the button dims to about an eighth
        // and does not go out. At speed 1 it breathes 0.45 times a second.
        const double v = 0.5 + 0.5 * std::sin(TWO_PI * 0.45 * speed * now + 0.35 * index);
        const double k = 0.12 + 0.88 * v;
        return clamp_rgb(base[0] * k, base[1] * k, base[2] * k);
    }
    if (mode == "STROBE") {
        const Rgb base = first_lit_slot(led_state, name);
        // Eight steps a second at speed 1, lit on the even ones, makes four flashes. No index
        // enters, so buttons of equal speed flash together.
        const auto step = static_cast<long long>(std::floor(now * 8.0 * speed));
        return step % 2 == 0 ? base : Rgb{0, 0, 0};
    }
    if (mode == "FADE") {
        const auto slots = led::_get_button_color_slots(led_state, name, true);
        const Rgb c1 = slots.empty() ? Rgb{0, 0, 0} : slots[0];
        // With one slot both ends are the same colour, and the fade stands still.
        const Rgb c2 = slots.size() > 1 ? slots[1] : c1;
        const double t = 0.5 + 0.5 * std::sin(TWO_PI * 0.35 * speed * now + 0.25 * index);
        return clamp_rgb(c1[0] + (c2[0] - c1[0]) * t, c1[1] + (c2[1] - c1[1]) * t, c1[2] + (c2[2] - c1[2]) * t);
    }
    return {0, 0, 0};
}

// ---------------------------------------------------------------------------

LedLoop::LedLoop(TabHost& host, TickerFactory tickers, Clock wall, Post post, std::ostream& console)
    : host_(host),
      loop_(tickers()),
      chain_(tickers()),
      attract_(tickers()),
      wall_(std::move(wall)),
      post_(std::move(post)),
      console_(console) {
    // The default hands work to the application's thread through its event queue. Without an
    // application object the work is dropped.
    if (!post_)
        post_ = [](std::function<void()> work) {
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
        };
    sender_.set_send([this] {
        if (adapter::Arcade* c = cab()) c->show();
    });
    sender_.set_force_exit(&state().modes.force_exit);
    // Whoever changes what the deck shows announces it; the mirror is this loop's.
    QObject::connect(&host_.events(), &AppEvents::deck_frame_changed, &listener_,
                     [this](const json& frame) { _sync_vyra_emulator(frame); });
}

LedLoop::~LedLoop() { stop(); }

AppState& LedLoop::state() const { return host_.model(); }
adapter::Arcade* LedLoop::cab() const { return state().service.cab.get(); }
bool LedLoop::quitting() const { return state().modes.force_exit.load(); }

// A check that throws counts as not connected.
bool LedLoop::connected() const {
    bool ok = false;
    guarded("connection check", [&] { ok = host_.is_connected(); });
    return ok;
}

std::vector<std::string> LedLoop::canonical_keys() const {
    return led::_animation_led_keys(state().deck.led_state, led::ClientLeds::of(cab()));
}

int LedLoop::pin_index(const std::string& name) const {
    // Without a client, or for a name the pin map lacks, the index is 0. It only shifts the phase
    // of an effect, so such LEDs still light, in step with each other.
    if (!cab()) return 0;
    return vx::pin_map_lookup(cab()->_name_to_index(), name).value_or(0);
}

// The tickers go first so that no new frame begins. The test thread is then waited for, because it
// uses members of this object; a routine that ignores its stop token would hold up the shutdown
// here.
void LedLoop::stop() {
    loop_->stop();
    chain_->stop();
    attract_->stop();
    stop_led_test(true);
    sender_._stop_hw_sender();
}

// ---------------------------------------------------------------- the loop

void LedLoop::start_pulse_engine() {
    loop_->start(PASS_MS, [this] { guarded("LED loop", [this] { pulse_pass(); }); });
    // The first pass runs at once instead of one interval later.
    guarded("LED loop", [this] { pulse_pass(); });
}

void LedLoop::pulse_pass() {
    if (quitting()) {
        loop_->stop();
        return;
    }
    AppState& s = state();
    // The ticker keeps running, so the pass picks up again by itself once these flags are cleared.
    if (s.modes.animating || s.modes.test_window_open || s.modes.diag_mode) return;

    const double now = wall_();
    json& led_state = s.deck.led_state;
    json frame = json::object();
    // Ordering the deck's names costs more than the rest of an idle pass;
    // without a button in a mode the order is not needed.
    const std::vector<std::string> keys = any_lighting_mode(led_state) ? canonical_keys() : std::vector<std::string>{};
    for (const std::string& key : keys) {
        const auto it = led_state.find(key);
        if (it == led_state.end() || !it->is_object()) continue;
        json& record = *it;
        std::optional<std::string> mode = led::_normalize_fx_mode(record.value("fx_mode", json()));
        if (!mode) {
            // A record with only the pulse flag is treated as PULSE, and the mode is written into
            // it so that later passes find it directly.
            if (!truthy(record.value("pulse", json(false)))) continue;
            mode = "PULSE";
            record["fx_mode"] = "PULSE";
        }
        const Rgb c = led_mode_colour(led_state, key, record, *mode, led_mode_speed(record), pin_index(key), now);
        if (adapter::Arcade* client = cab()) client->set(key, json(c));
        frame[key] = json(c);
    }
    // The virtual deck's sync asks the service for its live colours and
    // rebuilds the deck's picture; every 30 ms that is most of an idle
    // window's work, wasted while the deck is not on screen.
    if (!frame.empty()) {
        // Guarded by itself, so a failed send does not keep the frame from the virtual deck.
        if (adapter::Arcade* client = cab()) guarded("LED loop show", [&] { client->show(); });
        if (deck_on_screen()) _sync_vyra_emulator(frame);
    } else if (s.modes.vyra_static_preview_lock) {
        if (deck_on_screen()) _sync_vyra_emulator();
    } else {
        // The effects engine gets its turn only when no button is in a mode and no preview is
        // held.
        guarded("effects engine tick", [this] { host_.effects()._tick_effects_engine(); });
    }
}

// ---------------------------------------------------------------- APPLY, ALL OFF

void LedLoop::send_apply_frame() {
    adapter::Arcade* client = cab();
    if (!client) return;
    // Black first, so LEDs without a record go dark instead of keeping an earlier frame. Errors
    // are left to the caller, which reconnects and tries once more.
    client->set_all(BLACK_JSON);
    const json& led_state = state().deck.led_state;
    for (const std::string& key : canonical_keys()) {
        const auto it = led_state.find(key);
        if (it == led_state.end() || !it->is_object()) continue;
        client->set(key, it->value("primary", json()));
    }
    client->show();
}

void LedLoop::apply_settings_to_hardware() {
    AppState& s = state();
    s.modes.animating = false;
    s.modes.attract_active = false;
    _emu_all_off_latch = false;
    stop_chain();
    attract_->stop();
    // A routine still owns the LEDs: it is asked to stop, and its end runs
    // APPLY once its own all off has gone out.
    if (test_running_) {
        // No waiting here, as the routine may need time to notice. Its end clears the running flag
        // before it posts APPLY, so that call gets past this check.
        stop_led_test();
        return;
    }

    adapter::Arcade* client = cab();
    if (!client) {
        _sync_vyra_emulator();
        return;
    }
    if (!connected()) {
        bool back = false;
        // One short attempt. If it fails, only the virtual deck shows the stored colours.
        guarded("APPLY reconnect", [&] { back = client->reconnect(s.service.lumora_port, Seconds(0.35)); });
        if (!back) {
            _sync_vyra_emulator();
            return;
        }
    }
    // Starts as true, so a check that throws does not count as offline. Even an offline result
    // only changes the status text; the frame is still sent.
    bool ready = true;
    guarded("driver check", [&] { ready = _ensure_hw_ready(s, wall_); });
    if (!ready) {
        // Shown until the next status pass writes the strip again.
        s.service.status_text = HW_OFFLINE_TEXT;
        Q_EMIT host_.events().service_status_changed();
    }

    if (!guarded("APPLY", [this] { send_apply_frame(); })) {
        guarded("APPLY retry", [&] {
            client->reconnect(s.service.lumora_port, Seconds(0.35));
            send_apply_frame();
        });
    }
    _sync_vyra_emulator();
}

void LedLoop::all_off() {
    AppState& s = state();
    s.modes.animating = false;
    s.modes.attract_active = false;
    stop_chain();
    attract_->stop();
    stop_led_test();
    // Two stages keep the virtual deck dark: for 1.5 seconds black overrides whatever the sync is
    // given, and after that the latch holds until something lit arrives or an animation or the
    // effects engine is running.
    _emu_all_off_latch = true;
    _emu_force_black_until = wall_() + 1.5;

    // Off in memory and in the app-settings boxes that hear it; the file is
    // written only by their next save.
    s.effects.enabled = false;
    Q_EMIT host_.events().effects_switch_changed(false);

    json& led_state = s.deck.led_state;
    if (led_state.is_object())
        for (auto& [name, record] : led_state.items()) {
            if (!record.is_object()) continue;
            // The slots and the mode are both cleared, or the next pass would light the button
            // again. The speed is left alone.
            record["primary"] = BLACK_JSON;
            record["secondary"] = BLACK_JSON;
            record["colors"] = json::array({BLACK_JSON, BLACK_JSON, BLACK_JSON, BLACK_JSON});
            record["pulse"] = false;
            record["fx_mode"] = nullptr;
            record["phase"] = 0.0;
        }

    if (adapter::Arcade* client = cab()) guarded("ALL OFF send", [&] {
            client->set_all(BLACK_JSON);
            client->show();
        });
    // The deck's cards and the other grids follow the LED state themselves.
    Q_EMIT host_.events().led_state_changed();

    // If the deck's callbacks fail, the list stays empty and the names come from the LED state.
    std::vector<std::string> ids;
    guarded("virtual deck off", [&] {
        if (!deck_exists()) return;
        if (deck_.unlight) deck_.unlight();
        if (deck_.led_ids) ids = deck_.led_ids();
    });
    json off = json::object();
    if (led_state.is_object())
        for (auto it = led_state.begin(); it != led_state.end(); ++it) off[it.key()] = BLACK_JSON;
    for (const auto& id : ids) off[id] = BLACK_JSON;
    if (off.empty())
        for (const auto& key : canonical_keys()) off[key] = BLACK_JSON;
    // With no names at all, null is passed, which the sync reads as no frame.
    _sync_vyra_emulator(off.empty() ? json(nullptr) : off);
}

// ---------------------------------------------------------------- swaps

void LedLoop::swap_pairs(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& text) {
    // The swap is made in the client's names, not in the LED state. APPLY then sends the stored
    // colours again so that they appear at their new places.
    if (adapter::Arcade* client = cab())
        for (const auto& [a, b] : pairs) client->swap_names(a, b);
    apply_settings_to_hardware();
    host_.dialogs().information("Done", text);
}

void LedLoop::swap_fight_buttons() {
    swap_pairs({{"P1_A", "P2_A"}, {"P1_B", "P2_B"}, {"P1_C", "P2_C"}, {"P1_X", "P2_X"}, {"P1_Y", "P2_Y"},
                {"P1_Z", "P2_Z"}},
               "Buttons Swapped");
}

void LedLoop::swap_start_buttons() { swap_pairs({{"P1_START", "P2_START"}}, "Start Swapped"); }

// ---------------------------------------------------------------- CYCLE, DEMO, attract

void LedLoop::stop_chain() { chain_->stop(); }

// Sets just the names in the frame, so other LEDs keep their colour. The virtual deck follows even
// without a client or after a failed show.
void LedLoop::send_frame(const json& frame_override) {
    if (adapter::Arcade* client = cab()) {
        for (auto it = frame_override.begin(); it != frame_override.end(); ++it) client->set(it.key(), it.value());
        guarded("LED frame show", [&] { client->show(); });
    }
    _sync_vyra_emulator(frame_override);
}

void LedLoop::start_cycle_mode() {
    // Set before the first step, which would otherwise see no animation and stop the ticker.
    state().modes.animating = true;
    _cycle_step = 0;
    chain_->start(CYCLE_MS, [this] { guarded("CYCLE", [this] { _run_cycle(); }); });
    _run_cycle();
}

void LedLoop::_run_cycle() {
    if (!state().modes.animating || quitting()) {
        chain_->stop();
        return;
    }
    // Time is counted in steps and not read from the clock, so a late tick delays the cycle
    // instead of making it jump.
    const double elapsed = _cycle_step * (CYCLE_MS / 1000.0);
    const json& led_state = state().deck.led_state;
    json frame = json::object();
    const auto keys = canonical_keys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        frame[keys[i]] = json(led::_slot_cycle_color_rgb(led_state, keys[i], elapsed, 2.2, 0.35 * i));
    send_frame(frame);
    ++_cycle_step;
}

void LedLoop::start_demo_mode() {
    state().modes.animating = true;
    chain_->start(DEMO_MS, [this] { guarded("DEMO", [this] { _run_demo(); }); });
    _run_demo();
}

void LedLoop::_run_demo() {
    if (!state().modes.animating || quitting()) {
        chain_->stop();
        return;
    }
    std::uniform_int_distribution<int> channel(0, 255);
    json frame = json::object();
    for (const auto& key : canonical_keys()) frame[key] = json::array({channel(random), channel(random), channel(random)});
    send_frame(frame);
}

void LedLoop::start_attract_mode() {
    if (!connected()) return;
    AppState& s = state();
    s.modes.attract_active = true;
    s.modes.animating = false;
    stop_chain();
    _attract_offset = 0;
    attract_->start(ATTRACT_MS, [this] { guarded("attract mode", [this] { attract_tick(); }); });
    attract_tick();
}

void LedLoop::attract_tick() {
    AppState& s = state();
    // Clearing the flag is enough to end the mode; the next tick stops its own ticker.
    if (!s.modes.attract_active || quitting() || !connected()) {
        attract_->stop();
        return;
    }
    const int offset = _attract_offset;
    json frame = json::object();
    const auto keys = canonical_keys();
    // Twelve LEDs at most, 20 wheel steps apart. With offset 40 the last one gives 220 + 40 = 260,
    // which wraps to 5.
    for (std::size_t i = 0; i < keys.size() && i < 12; ++i)
        frame[keys[i]] = json(vx::wheel(static_cast<int>((i * 20 + offset) % 255)));
    // The sine from -1 to 1 becomes 0 to 255, with 127 at the middle. The start buttons are
    // written after the loop, so they replace any wheel colour given to them above.
    const int pulse = static_cast<int>((std::sin(3.0 * wall_()) + 1.0) * 127.5);
    frame["P1_START"] = json::array({pulse, 0, 0});
    frame["P2_START"] = json::array({0, 0, pulse});
    send_frame(frame);
    _attract_offset = (offset + 2) % 255;
}

// ---------------------------------------------------------------- LED tests

void LedLoop::hw_set_all(const json& colour) {
    if (adapter::Arcade* client = cab()) client->set_all(colour);
}

void LedLoop::hw_show() {
    if (!cab() || quitting()) return;
    // Goes through the sender instead of calling show here, so the caller does not wait for the
    // send.
    sender_.request();
}

void LedLoop::stop_led_test(bool wait) {
    if (!test_thread_.joinable()) return;
    // Only a request: the routine has to watch its token. With wait set, the call blocks until the
    // thread has ended.
    test_thread_.request_stop();
    if (wait) test_thread_.join();
}

void LedLoop::run_external_test(Routine routine) {
    AppState& s = state();
    if (!connected()) {
        host_.dialogs().error("Error", "Controller not connected.");
        return;
    }
    s.modes.animating = false;
    stop_chain();
    s.modes.diag_mode = true;
    hw_set_all(BLACK_JSON);
    hw_show();

    // The number marks the newest test. A test that has been replaced finds a different number at
    // its end and leaves the flags and APPLY to its successor.
    const std::uint64_t generation = ++test_generation_;
    // The earlier thread moves into the new one and is joined there, so the routines do not
    // overlap and the window does not wait.
    std::jthread previous = std::move(test_thread_);
    previous.request_stop();
    adapter::Arcade* client = cab();
    std::weak_ptr<int> alive = alive_;
    test_running_ = true;
    test_thread_ = std::jthread([this, generation, client, alive, routine = std::move(routine),
                                 previous = std::move(previous)](std::stop_token stop) mutable {
        // One routine at a time: the one asked to stop finishes first.
        if (previous.joinable()) previous.join();
        // A test that was itself stopped while waiting for the earlier one does not start its
        // routine.
        if (!stop.stop_requested() && client && routine) {
            try {
                routine(*client, stop);
            } catch (const std::exception& e) {
                console_ << "Test Error: " << e.what() << std::endl;
            } catch (...) {
                console_ << "Test Error: unknown failure" << std::endl;
                record_current_failure("LED test routine");
            }
        }
        // Must come before the post below, since APPLY returns early while this flag is set.
        if (generation == test_generation_.load()) test_running_ = false;
        guarded("LED test end", [&] {
            // The mode flags and APPLY are left to the thread that receives the post. By then this
            // object may be gone or another test begun, so both are checked again there.
            post_([this, generation, alive] {
                if (alive.expired()) return;
                guarded("LED test end", [&] {
                    if (generation != test_generation_) return;
                    state().modes.diag_mode = false;
                    apply_settings_to_hardware();
                });
            });
        });
    });
}

// ---------------------------------------------------------------- virtual deck

void LedLoop::_sync_vyra_emulator(const json& frame_override) {
    guarded("virtual deck sync", [&] {
        if (!deck_exists() || !deck_.show) return;
        AppState& s = state();
        const json& led_state = s.deck.led_state;
        const std::vector<std::string> ids = deck_.led_ids ? deck_.led_ids() : std::vector<std::string>{};
        // Built only when the deck is to be dark: the loop syncs every pass.
        const auto black = [&] { return black_snapshot(led_state, ids); };
        if (wall_() < _emu_force_black_until) {
            // Without any names there is no black picture to show, and the sync carries on.
            if (const json dark = black(); !dark.empty()) {
                deck_.show(dark);
                return;
            }
        }
        if (_emu_all_off_latch) {
            bool lit = false;
            if (frame_override.is_object())
                for (const auto& [name, c] : frame_override.items())
                    if (const auto rgb = _coerce_rgb_slot(c); rgb && !is_black(*rgb)) lit = true;
            // Any lit colour in the frame, a running animation, attract mode or the active effects
            // engine lifts the latch for good; otherwise the deck is shown dark and the sync ends
            // here.
            const bool relight = lit || s.modes.animating || s.modes.attract_active ||
                                 (s.effects.enabled && s.effects.effects_engine);
            if (!relight) {
                if (const json dark = black(); !dark.empty()) deck_.show(dark);
                return;
            }
            _emu_all_off_latch = false;
        }
        // A map just loaded to look at was not sent: the service's live
        // colours would hide it until the preview ends.
        json snap = s.modes.vyra_static_preview_lock
                        ? json::object()
                        : _lumora_live_led_snapshot(s, ids, false, 0.09, 0.12, wall_).value_or(json::object());
        // Without live colours the picture is built from the LED state, with defaults for missing
        // fields. It carries mode, speed and phase too, not just a colour.
        if (snap.empty() && led_state.is_object())
            for (auto it = led_state.begin(); it != led_state.end(); ++it) {
                if (!it->is_object()) continue;
                const json& r = *it;
                snap[it.key()] = json{{"color", r.value("primary", BLACK_JSON)},
                                      {"pulse", truthy(r.value("pulse", json(false)))},
                                      {"speed", r.value("speed", json(1.0))},
                                      {"colors", r.value("colors", json::array())},
                                      {"phase", r.value("phase", json(0.0))},
                                      {"fx_mode", r.value("fx_mode", json())}};
            }
        if (frame_override.is_object())
            for (const auto& [name, c] : frame_override.items()) {
                // The frame goes on top last and wins over both sources. A name new to the picture
                // starts as black, and stays so if its value is not a readable triple; a known
                // name then keeps what it had.
                if (!snap.contains(name)) snap[name] = static_snapshot_record({0, 0, 0});
                if (c.is_array() && c.size() == 3)
                    if (const auto rgb = _coerce_rgb_slot(c)) snap[name] = static_snapshot_record(*rgb);
            }
        // An empty one (nothing live, no LED state) lets the deck pull its own picture.
        deck_.show(snap);
    });
}

}  // namespace vx::app

// The request protocol and the viewer frames of the real program.

#include "lumora_service.hpp"
#include "vx/colour_wheel.hpp"
#include "vx/utf8.hpp"

#include <csignal>
#include <thread>

using namespace vx;
using namespace vx::lumora;
using namespace vx::testing;

namespace {

const std::vector<std::string> REPLY_KEYS = {
    "ok", "service", "pid", "led_count", "pinmap", "listener_bound", "listener_host", "listener_port",
    "listener_error", "state_updates", "animation_updates", "connected", "driver_connected", "driver_port",
    "driver_baud", "driver_last_port", "driver_error", "driver_hint", "port", "mode", "anim_type", "phase", "leds"};

std::vector<std::string> keys_of(const json& v) {
    std::vector<std::string> out;
    for (auto it = v.begin(); it != v.end(); ++it) out.push_back(it.key());
    return out;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

std::size_t entries_in(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

bool pixel_is(const json& pixels, int i, const json& colour) { return pixels[static_cast<std::size_t>(i)] == colour; }

}  // namespace

TEST(LumoraProtocol, StatusReplyKeysAndWireForm) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready());
    const std::string text = svc.send(R"({"command": "PING"})", true);
    EXPECT_EQ(text.rfind("{\"ok\": true, \"service\": \"Lumora\", \"pid\": " + std::to_string(svc.process().pid()) +
                             ", \"led_count\": 17, ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.back(), '\n');
    const json ping = parse_json_text(text).value;
    EXPECT_EQ(keys_of(ping), REPLY_KEYS);
    EXPECT_EQ(ping["port"], "Trevlo Emulator (127.0.0.1:" + std::to_string(svc.viewer().port()) + ")");
    EXPECT_EQ(ping["listener_error"], "");
    EXPECT_EQ(ping["anim_type"], nullptr);

    const json again = svc.request({{"command", "RECONNECT_DRIVER"}});
    auto without_listener = REPLY_KEYS;
    std::erase(without_listener, "listener_host");
    std::erase(without_listener, "listener_port");
    EXPECT_EQ(keys_of(again), without_listener);
    EXPECT_EQ(again["ok"], true);
}

TEST(LumoraProtocol, ReadsUntilHalfCloseOrTheDeadline) {
    LumoraService svc({"--driver-port", "emulator", "--trace-net"});
    ASSERT_TRUE(svc.ready());
    {
        // A sender that never half-closes is answered at the deadline, 0.75 s
        // after the connection was accepted, not 0.75 s after its last byte.
        RawConnection c(svc.port());
        ASSERT_TRUE(c.connected());
        const auto t0 = std::chrono::steady_clock::now();
        c.send(R"({"command":)");
        std::this_thread::sleep_for(300ms);
        c.send(R"("PING"})");
        const std::string reply = c.read_to_end();
        const auto waited = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(parse_json_text(reply).value["ok"], true) << reply;
        // The lower bound is the deadline; the trickle below shows that the
        // bytes sent do not move it, so no upper bound is needed here beyond
        // "answered at all" (a busy machine may answer late).
        EXPECT_GE(waited, 700ms);
    }
    {
        // One byte every 0.5 s: sending often does not hold the connection
        // past the deadline (a deadline counted from the last byte would keep
        // it open for the whole trickle), and the bytes that came are no
        // request. The trickle goes on, the request's bytes over and over,
        // until the service ends it or the wait's bound is spent, so a late
        // deadline on a busy machine still ends it.
        RawConnection c(svc.port());
        ASSERT_TRUE(c.connected());
        const auto t0 = std::chrono::steady_clock::now();
        const std::string request = R"({"command": "PING"})";
        std::optional<std::chrono::steady_clock::duration> closed_after;
        for (long i = 0; i < 2 * WAIT_BOUND.count() && !closed_after; ++i) {
            c.send(request.substr(i % request.size(), 1));
            if (c.closed_within(500ms)) closed_after = std::chrono::steady_clock::now() - t0;
        }
        ASSERT_TRUE(closed_after) << "the connection outlived the whole trickle";
        EXPECT_GE(*closed_after, 700ms);
        EXPECT_TRUE(svc.process().wait_for_output("[Lumora] Client handler error: ", WAIT_BOUND));
    }
    {
        // Opened and closed without data: only the accept line.
        const auto before = svc.process().out();
        RawConnection c(svc.port());
        EXPECT_EQ(c.read_to_end(), "");
        const std::string accept_line = "[Lumora][NET][IN ] accept from ('127.0.0.1', ";
        std::string added;
        for (const auto until = std::chrono::steady_clock::now() + WAIT_BOUND;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
            added = svc.process().out().substr(before.size());
            if (added.find('\n', added.find(accept_line)) != std::string::npos) break;
        }
        EXPECT_EQ(count_of(added, "\n"), 1u) << added;
        EXPECT_NE(added.find(accept_line), std::string::npos);
    }
}

TEST(LumoraProtocol, StateUpdateKeepsParsedColoursUnderTheirKeys) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready());
    svc.send(R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "#FF0000|#00FF00", "P1_B": "nope",
              "p2_a": [0, 0, 255], "3": "300,0,-5", "P1_START": "0,255,0"}})");
    const json r = svc.ping();
    EXPECT_EQ(r["mode"], "GAME");
    EXPECT_EQ(r["state_updates"], 1);
    EXPECT_EQ(dump_tight(r["leds"]), R"({"P1_A":[255,0,0],"p2_a":[0,0,255],"3":[300,0,-5],"P1_START":[0,255,0]})");

    const auto frame = svc.frame_where([](const json& p) { return pixel_is(p, 0, rgb(255, 0, 0)); });
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)[6], rgb(0, 0, 255));
    EXPECT_EQ((*frame)[3], rgb(255, 0, 0));  // clamped on the way out
    EXPECT_EQ((*frame)[13], rgb(0, 255, 0));
    EXPECT_EQ((*frame)[1], rgb(0, 0, 0));
    EXPECT_EQ(frame->size(), 20u);

    // data that is not an object: only the mode changes, and the error is reported.
    svc.send(R"({"command": "STATE_UPDATE", "mode": "SOMETHING", "data": [1, 2]})");
    const json after = svc.ping();
    EXPECT_EQ(after["mode"], "SOMETHING");
    EXPECT_EQ(after["state_updates"], 1);
    EXPECT_EQ(after["leds"], r["leds"]);
    EXPECT_TRUE(svc.process().wait_for_output("[Lumora] Client handler error: ", WAIT_BOUND));
}

TEST(LumoraProtocol, FramesFollowTheMode) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready());
    // The first animation frame uses phase 0.2 (LED 0 at wheel position 1,
    // LED 1 ten further); a frame the driver thread dropped for a newer one
    // under load moves both by the same whole step of the phase.
    svc.send(R"({"command": "ANIMATION", "type": " rainbow "})");
    auto frame = svc.frame_where([](const json& p) { return p[0] != rgb(0, 0, 0); });
    ASSERT_TRUE(frame);
    auto at = [](int position) {
        const auto c = vx::wheel(position);
        return rgb(c[0], c[1], c[2]);
    };
    int first = -1;
    for (int k = 1; k <= 50 && first < 0; ++k) {
        const int position = static_cast<int>(5.0 * 0.2 * k);
        if ((*frame)[0] == at(position)) first = position;
    }
    ASSERT_GE(first, 1) << (*frame)[0];
    EXPECT_EQ((*frame)[1], at(first + 10));
    if (first == 1) {
        EXPECT_EQ((*frame)[0], rgb(3, 252, 0));
        EXPECT_EQ((*frame)[1], rgb(33, 222, 0));
    }

    // GAME over a rainbow keeps the LEDs it does not name.
    svc.send(R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "255,0,0"}})");
    frame = svc.frame_where([](const json& p) { return pixel_is(p, 0, rgb(255, 0, 0)); });
    ASSERT_TRUE(frame);
    EXPECT_NE((*frame)[5], rgb(0, 0, 0));

    // A mode in the wrong case draws nothing and sends nothing.
    svc.send(R"({"command": "STATE_UPDATE", "mode": "game", "data": {"P1_A": "0,0,255"}})");
    std::this_thread::sleep_for(100ms);
    svc.drain_frames();
    EXPECT_FALSE(svc.viewer().receive(300ms).has_value());
    EXPECT_EQ(svc.ping()["mode"], "game");

    svc.send(R"({"command": "STATE_UPDATE"})");  // no mode: IDLE, all black
    frame = svc.frame_where([](const json& p) { return p[0] == rgb(0, 0, 0) && p[5] == rgb(0, 0, 0); });
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, json(std::vector<json>(20, rgb(0, 0, 0))));
}

TEST(LumoraProtocol, AnimationNames) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready());
    const struct {
        const char* request;
        json anim_type;
        int count;
    } cases[] = {
        {R"({"command": "ANIMATION"})", "RAINBOW", 1},
        {R"({"command": "ANIMATION", "type": "strobe"})", "HYPER_STROBE", 2},
        {R"({"command": "ANIMATION", "type": ""})", "RAINBOW", 3},
        {R"({"command": "ANIMATION", "type": null})", "RAINBOW", 3},
        {R"({"command": "ANIMATION", "type": "led_test"})", "led_test", 4},
        {R"({"command": "ANIMATION", "type": " TEASE "})", "TEASE", 5},
        {R"({"command": "ANIMATION", "type": "fade"})", "PULSE_BLUE", 6},
    };
    for (const auto& c : cases) {
        svc.send(c.request);
        const json r = svc.ping();
        EXPECT_EQ(r["anim_type"], c.anim_type) << c.request;
        EXPECT_EQ(r["animation_updates"], c.count) << c.request;
        EXPECT_EQ(r["mode"], "ANIMATION");
    }
    EXPECT_NE(svc.process().out().find("[Lumora] Started animation: HYPER_STROBE"), std::string::npos);
}

TEST(LumoraProtocol, ReconnectDriverChangesProfileCountAndBaud) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready());
    const fs::path settings = settings_path(svc.root());
    fs::remove(settings);
    EXPECT_EQ(svc.request({{"command", "RECONNECT_DRIVER"}})["ok"], true);
    EXPECT_FALSE(fs::exists(settings));  // nothing changed, nothing written

    const struct {
        json request;
        int leds;
        const char* profile;
        json stored;  // the settings file afterwards
    } steps[] = {
        {{{"pinmap", "dev"}}, 20, "DEV20", {{"lumora_pinmap", "DEV20"}, {"lumora_led_count", 20}}},
        {{{"pinmap", "STANDARD17"}}, 20, "STANDARD17", {{"lumora_pinmap", "STANDARD17"}, {"lumora_led_count", 20}}},
        {{{"pinmap", "  "}, {"led_count", "x"}}, 20, "STANDARD17",
         {{"lumora_pinmap", "STANDARD17"}, {"lumora_led_count", 20}}},
        {{{"pinmap", "32"}, {"led_count", 5}}, 32, "DEV32", {{"lumora_pinmap", "DEV32"}, {"lumora_led_count", 32}}},
        {{{"driver_baud", 0}, {"led_count", 40}}, 40, "DEV32", {{"lumora_pinmap", "DEV32"}, {"lumora_led_count", 40}}},
        {{{"driver_baud", " 115200 "}, {"baud", 230400}}, 40, "DEV32",
         {{"lumora_pinmap", "DEV32"}, {"lumora_led_count", 40}, {"driver_baud", 115200}}},
        {{{"baud", "fast"}, {"pinmap", nullptr}}, 40, "DEV32",
         {{"lumora_pinmap", "DEV32"}, {"lumora_led_count", 40}, {"driver_baud", 115200}}},
    };
    for (const auto& s : steps) {
        json req = s.request;
        req["command"] = "RECONNECT_DRIVER";
        const json r = svc.request(req);
        EXPECT_EQ(r["led_count"], s.leds) << req.dump();
        EXPECT_EQ(r["pinmap"], s.profile) << req.dump();
        EXPECT_EQ(read_json(settings), s.stored) << req.dump();
    }
    // The new count reaches the viewer driver: 40 LEDs, 20 of them sent.
    svc.send(R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"19": "1,2,3", "P4_Z": "9,9,9"}})");
    EXPECT_TRUE(svc.frame_where([](const json& p) { return pixel_is(p, 19, rgb(1, 2, 3)); }));
}

TEST(LumoraProtocol, ReconnectDriverSwitchesToTheViewer) {
    auto env = clean_env();
    env["ARCADE_DRIVER_DISABLE"] = "1";
    LumoraService svc({"--driver-port", "/dev/ttyUSB9", "--trace-driver"}, env);
    ASSERT_TRUE(svc.ready());
    const json before = svc.ping();
    EXPECT_EQ(before["connected"], false);
    EXPECT_EQ(before["port"], "No Hardware");
    EXPECT_EQ(before["driver_port"], "/dev/ttyUSB9");
    EXPECT_FALSE(svc.viewer().receive(200ms).has_value());

    const json r = svc.request({{"command", "RECONNECT_DRIVER"}, {"driver_port", "Emulator"}});
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["connected"], true);
    EXPECT_EQ(r["driver_port"], EMULATOR_PORT_TOKEN);
    EXPECT_EQ(r["port"], "Trevlo Emulator (127.0.0.1:" + std::to_string(svc.viewer().port()) + ")");
    EXPECT_EQ(read_json(settings_path(svc.root()))["driver_port"], EMULATOR_PORT_TOKEN);
    EXPECT_TRUE(svc.viewer().receive(WAIT_BOUND).has_value());

    svc.send(R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "255,0,0", "P1_B": "0,0,255"}})");
    EXPECT_TRUE(svc.process().wait_for_output(
        "[Lumora][DRV] show(changed=2 sample=[(0, (255, 0, 0)), (1, (0, 0, 255))])", WAIT_BOUND));

    const json back = svc.request({{"command", "RECONNECT_DRIVER"}, {"driver_port", "auto"}});
    EXPECT_EQ(back["ok"], false);
    EXPECT_EQ(back["driver_port"], "");
    EXPECT_EQ(back["port"], "No Hardware");
    EXPECT_EQ(read_json(settings_path(svc.root()))["driver_port"], "");
    EXPECT_TRUE(svc.process().wait_for_output("[Lumora][DRV] reconnect(port=None)", WAIT_BOUND));
}

TEST(LumoraProtocol, DevBoardLightsTheLaterOfTwoSharedNames) {
    LumoraService svc({"--driver-port", "emulator", "--pinmap", "dev"});
    ASSERT_TRUE(svc.ready());
    svc.send(R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_C": "255,0,0", "P1_R1": "0,0,255"}})");
    const auto frame = svc.frame_where([](const json& p) { return p[6] != rgb(0, 0, 0); });
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)[6], rgb(0, 0, 255));
}

TEST(LumoraProtocol, BadRequestsNeverStopTheService) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready());
    const std::string nested = std::string(20000, '[') + std::string(20000, ']');
    const struct {
        std::string payload;
        bool error_line;
    } cases[] = {
        {"not json", true},
        {"\xFF\xFE{}", true},  // invalid UTF-8 becomes replacement characters, which are no JSON
        {"{\"command\": \"STATE_UPDATE\", \"data\": " + std::string(70000, ' ') + "}", true},  // cut at 64 KiB
        {nested, true},
        // The parser would stop at the NUL and take the valid object before it.
        {std::string("{\"command\": \"STATE_UPDATE\", \"mode\": \"GAME\"}\0junk", 48), true},
        {"[1, 2]", false},
        {"42", false},
        {"{}", false},
        {R"({"command": "NOPE"})", false},
        {R"({"command": 7})", false},
        {"   \n ", false},
    };
    std::size_t expected_errors = 0;
    for (const auto& c : cases) {
        svc.send(c.payload);
        expected_errors += c.error_line ? 1 : 0;
        ASSERT_EQ(svc.ping()["ok"], true) << c.payload.substr(0, 40);
    }
    EXPECT_EQ(count_of(svc.process().out(), "[Lumora] Client handler error: "), expected_errors)
        << svc.process().out();
    EXPECT_EQ(svc.ping()["state_updates"], 0);

    // Invalid UTF-8 inside a key survives as a replacement character.
    svc.send("{\"command\": \"STATE_UPDATE\", \"mode\": \"GAME\", \"data\": {\"P1\xC3\x28\": \"1,2,3\"}}");
    const std::string raw = svc.send(R"({"command": "PING"})", true);
    EXPECT_NE(raw.find(R"("leds": {"P1\ufffd(": [1, 2, 3]})"), std::string::npos) << raw;

    // A parse error quoting the bytes it stopped at, cut inside a character,
    // still makes a valid UTF-8 line.
    svc.send("{\"command\": \xE2\x82");
    ASSERT_TRUE(svc.process().wait_for_output("syntax error", WAIT_BOUND));
    const std::string out = svc.process().out();
    EXPECT_EQ(out, utf8_repaired(out));
}

TEST(LumoraProtocol, IdleConnectionsDoNotBlockOthers) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready());
    const fs::path proc = fs::path("/proc") / std::to_string(svc.process().pid());
    svc.ping();
    std::this_thread::sleep_for(100ms);
    const std::size_t fds = entries_in(proc / "fd");
    const std::size_t threads = entries_in(proc / "task");
    {
        std::vector<std::unique_ptr<RawConnection>> idle;
        for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<RawConnection>(svc.port()));
        for (const auto& c : idle) ASSERT_TRUE(c->connected());
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = tcp_request("127.0.0.1", svc.port(), R"({"command": "PING"})", WAIT_BOUND, true, WAIT_BOUND);
        EXPECT_TRUE(r.ok) << r.error;
        // Served in turn, the idle connections ahead of it would hold the
        // ping for their deadlines, 300 times 0.75 s: minutes, where a busy
        // machine answers within seconds.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s);
        EXPECT_LT(entries_in(proc / "task"), threads + 10);
    }
    // Everything the idle connections held is given back.
    const auto deadline = std::chrono::steady_clock::now() + WAIT_BOUND;
    while (std::chrono::steady_clock::now() < deadline &&
           (entries_in(proc / "fd") > fds || entries_in(proc / "task") > threads))
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(entries_in(proc / "fd"), fds);
    EXPECT_EQ(entries_in(proc / "task"), threads);
    EXPECT_EQ(svc.ping()["ok"], true);
}

TEST(LumoraProtocol, NetworkTraceLines) {
    LumoraService svc({"--driver-port", "emulator", "--trace-net"});
    ASSERT_TRUE(svc.ready());
    svc.send(R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "1,2,3", "P1_B": "x"}})");
    svc.send(R"({"command": "ANIMATION", "type": null})");
    svc.send(R"({"command": "RECONNECT_DRIVER", "driver_port": "emulator"})", true);
    svc.ping();
    ASSERT_TRUE(svc.process().wait_for_output("[Lumora][NET] cmd=PING", WAIT_BOUND));
    const std::string out = svc.process().out();
    for (const char* line :
         {"[Lumora][NET] cmd=STATE_UPDATE mode='GAME' leds=2", "[Lumora][NET] cmd=ANIMATION type=None",
          "[Lumora][NET] cmd=RECONNECT_DRIVER driver_port='emulator'",
          R"([Lumora][NET][IN ] ('127.0.0.1', )", R"() {"command": "ANIMATION", "type": null})",
          R"([Lumora][NET][OUT] {"anim_type":null,"animation_updates":0,"connected":true,)"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(LumoraProtocol, SecondServiceOnTheSamePortExitsWith2) {
    LumoraService first;
    ASSERT_TRUE(first.ready());
    TempDir root;
    const auto exe = install_program(root.path(), "Lumora");
    auto env = clean_env();
    env["LUMORA_PORT"] = std::to_string(first.port());
    const auto r = run({exe.string(), "--no-tray", "--driver-port", "emulator"}, env);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find("[Lumora] Listener bind failed on 127.0.0.1:" + std::to_string(first.port()) + ": "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(first.ping()["ok"], true);
}

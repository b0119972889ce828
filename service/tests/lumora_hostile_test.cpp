// The real program under requests an attacker on the same machine could send:
// LED counts that would take the service down, slow senders that would use up
// its descriptors.

#include "lumora_service.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

using namespace vx;
using namespace vx::lumora;
using namespace vx::testing;

namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::size_t open_descriptors(int pid) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

TcpResult ping_within(int port, Seconds timeout) {
    return tcp_request("127.0.0.1", port, R"({"command": "PING"})", timeout, true, timeout);
}

}  // namespace

TEST(LumoraHostile, LedCountAboveTheMaximumIsRefusedAndNeverStored) {
    const struct {
        json count;
        int expected;  // the count in effect afterwards
    } cases[] = {
        {2147483647, 17},       {"2147483647", 17}, {100000000, 17},       {"99999999999999999999999", 17},
        {1e300, 17},            {MAX_LED_COUNT, MAX_LED_COUNT},          {MAX_LED_COUNT + 1, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count.dump());
        TempDir root;
        {
            LumoraService svc({"--driver-port", "emulator"}, clean_env(), &root.path());
            ASSERT_TRUE(svc.ready());
            json request = {{"command", "RECONNECT_DRIVER"}, {"led_count", c.count}};
            const auto r = tcp_request("127.0.0.1", svc.port(), dump_wire(request), Seconds(1), true, Seconds(2));
            if (c.expected == 17) {
                // Refused with the handler error line: no reply, nothing applied.
                EXPECT_EQ(r.reply, "");
                EXPECT_TRUE(svc.process().wait_for_output("[Lumora] Client handler error: led_count ", 10s))
                    << svc.process().out();
            } else {
                EXPECT_EQ(parse_json_text(r.reply).value["led_count"], c.expected) << r.reply;
            }
            const auto ping = ping_within(svc.port(), Seconds(10));
            ASSERT_TRUE(ping.ok) << ping.error;
            EXPECT_EQ(parse_json_text(ping.reply).value["led_count"], c.expected);
            EXPECT_EQ(read_json(settings_path(root.path()))["lumora_led_count"], c.expected);
            EXPECT_EQ(svc.stop(), 0);
        }
        // A second start in the same root comes up with the same count.
        LumoraService again({"--driver-port", "emulator"}, clean_env(), &root.path());
        ASSERT_TRUE(again.ready()) << again.process().out();
        EXPECT_EQ(again.ping()["led_count"], c.expected);
    }
}

TEST(LumoraHostile, StoredCountAboveTheMaximumCountsAsAbsent) {
    const struct {
        json stored;
        const char* pinmap;
        int expected;
    } cases[] = {{100000000, "DEV20", 20}, {"2147483647", "STANDARD17", 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        TempDir root;
        write_text(settings_path(root.path()),
                   dump_file_form(json{{"lumora_led_count", c.stored}, {"lumora_pinmap", c.pinmap}}, 2));
        LumoraService svc({"--driver-port", "emulator"}, clean_env(), &root.path());
        ASSERT_TRUE(svc.ready()) << svc.process().out();
        EXPECT_NE(svc.process().out().find("[Lumora] Ignoring stored lumora_led_count " + literal_form(c.stored) +
                                           ": above the maximum of 1024 LEDs."),
                  std::string::npos)
            << svc.process().out();
        EXPECT_EQ(svc.ping()["led_count"], c.expected);
        EXPECT_EQ(read_json(settings_path(root.path()))["lumora_led_count"], c.expected);
    }
}

TEST(LumoraHostile, CountAboveTheMaximumOnTheCommandLineOrEnvironmentExitsWith2) {
    TempDir root;
    const auto exe = install_program(root.path(), "Lumora");
    auto env = clean_env();
    env["LUMORA_PORT"] = std::to_string(free_tcp_port());
    const auto given = run({exe.string(), "--no-tray", "--driver-port", "emulator", "--led-count", "1025"}, env, 5s);
    EXPECT_EQ(given.exit_code, 2);
    EXPECT_EQ(given.err.rfind("usage: Lumora", 0), 0u) << given.err;
    env["LUMORA_LED_COUNT"] = "100000000";
    const auto from_env = run({exe.string(), "--no-tray", "--driver-port", "emulator"}, env, 5s);
    EXPECT_EQ(from_env.exit_code, 2);
    EXPECT_NE(from_env.err.find("Lumora: error: LED count above the maximum of 1024"), std::string::npos)
        << from_env.err;
}

// Under an open-file limit of 64 that the service cannot raise, more slow
// senders than that keep reconnecting and trickling; every PING is still
// answered, as the oldest unfinished connection gives its descriptor up, and
// the service still has descriptors for its own files.
TEST(LumoraHostile, SlowSendersBeyondTheOpenFileLimitDoNotStopPings) {
    TempDir root;
    const auto exe = install_program(root.path(), "Lumora");
    const int port = free_tcp_port();
    UdpListener viewer(0);
    auto env = clean_env();
    env["LUMORA_EMULATOR_PORT"] = std::to_string(viewer.port());
    Process svc({"/usr/bin/prlimit", "--nofile=64:64", "--", exe.string(), "--no-tray", "--driver-port", "emulator",
                 "--port", std::to_string(port)},
                env);
    ASSERT_TRUE(svc.wait_for_output("[Lumora] Listening on", 20s)) << svc.out() << svc.err();

    std::atomic<bool> done{false};
    std::atomic<int> reconnects{0};
    std::thread senders([&] {
        std::vector<std::unique_ptr<RawConnection>> conns;
        for (int i = 0; i < 100; ++i) conns.push_back(std::make_unique<RawConnection>(port));
        while (!done) {
            for (auto& c : conns) {
                if (done) break;
                if (!c->send("{") || c->closed_within(std::chrono::milliseconds(0))) {
                    c = std::make_unique<RawConnection>(port);
                    ++reconnects;
                }
            }
            std::this_thread::sleep_for(300ms);
        }
    });
    std::this_thread::sleep_for(500ms);
    // A starved PING never gets its answer; a loaded machine only gives it late.
    int answered = 0;
    std::size_t most_open = 0;
    for (int i = 0; i < 7; ++i) {
        const auto r = ping_within(port, Seconds(10));
        if (r.ok && parse_json_text(r.reply).value["ok"] == true) ++answered;
        most_open = std::max(most_open, open_descriptors(svc.pid()));
        std::this_thread::sleep_for(300ms);
    }
    // The service keeps descriptors of its own spare: a driver change opens a
    // new socket and writes the settings file while the senders hold on.
    const auto changed = tcp_request("127.0.0.1", port,
                                     dump_wire(json{{"command", "RECONNECT_DRIVER"}, {"led_count", 20}}), Seconds(2),
                                     true, Seconds(3));
    done = true;
    senders.join();
    EXPECT_EQ(answered, 7) << svc.out();
    EXPECT_LE(most_open, 64u - 8u);
    ASSERT_TRUE(changed.ok) << changed.error << svc.out();
    EXPECT_EQ(parse_json_text(changed.reply).value["led_count"], 20) << changed.reply;
    EXPECT_EQ(read_json(settings_path(root.path()))["lumora_led_count"], 20) << svc.out();
    EXPECT_GT(reconnects.load(), 100);
    EXPECT_EQ(count_of(svc.out(), "Failed"), 0u) << svc.out();
    EXPECT_EQ(svc.stop(SIGTERM), 0) << svc.out() << svc.err();
}

// A loopback sender flooding the service with long names and broken
// requests: every log line takes a short part of what came from outside, so
// the log stays small however many such requests arrive.
TEST(LumoraHostile, AFloodOfRequestsWithLongNamesLeavesASmallLog) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready());
    const std::string name(60 * 1024, 'n');
    // Each line's share is what counts; a few thousand show it in seconds.
    constexpr int REQUESTS = 2000;
    // Four senders at once, half the requests well formed, half cut short
    // inside the long text (a parse error quoting it).
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (int i = t; i < REQUESTS; i += 4) {
                const std::string body = i % 2 ? R"({"command": "ANIMATION", "type": ")" + name + "\"}"
                                               : R"({"command": "ANIMATION", "type": ")" + name;
                tcp_request("127.0.0.1", svc.port(), body, WAIT_BOUND, true, WAIT_BOUND);
            }
        });
    for (auto& s : senders) s.join();
    ASSERT_FALSE(svc.ping().is_null());
    svc.stop();
    const std::string out = svc.process().out() + svc.process().err();
    EXPECT_NE(out.find("[Lumora] Started animation: nnn"), std::string::npos);
    EXPECT_NE(out.find("[Lumora] Client handler error: "), std::string::npos);
    EXPECT_LT(out.size(), std::size_t{REQUESTS} * 500) << "a log line took a whole request";
}

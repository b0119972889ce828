/*
 * Exercises the client's port and host selection, request text, reply checks, connected state and
 * LED tables against a fake listener on loopback addresses. ClientTest clears the environment,
 * points the WSL checks at files in a temporary folder, and gives each client a settable clock and
 * a captured log through options(). A test then builds an Arcade, drives it, and compares either
 * its own state or the bytes of the connections the listener recorded. Those connections are
 * compared by position, so a test has to count the constructor's probe, which is the first one
 * whenever probing is on. ParsePort and Wheel check free functions and need no fixture.
 */
#include "ServiceAdapter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "fake_listener.hpp"
#include "vx_testing.hpp"

namespace vx::app::adapter {
namespace {

using namespace std::chrono_literals;
using vx::testing::FakeListener;
using vx::testing::TempDir;

// SetUp saves and unsets every name listed here and TearDown puts it back. A variable that a test
// sets has to be in this list, or its value would leak into the tests that run after it in the
// same process.
constexpr const char* CLIENT_ENV[] = {"LUMORA_PORT", "LUMORA_HOST",   "VX_SERVICE_HOST", "VX_HOST",
                                      "LUMORA_PINMAP", "WSL_INTEROP", "WSL_DISTRO_NAME"};

// Every test starts from an environment without the client's variables and a
// machine that is not WSL; tests opt into WSL with files of their own.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : CLIENT_ENV) {
            // The value is copied into a std::string before unsetenv, because the pointer from
            // getenv need not stay valid once the environment changes.
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
            ::unsetenv(name);
        }
        // Only the kernel release file is written here. The route and resolver files do not exist
        // until a test creates them, so the default state is a machine that offers no gateway and
        // no name server.
        facts_.kernel_release_file = dir_ / "osrelease";
        facts_.route_file = dir_ / "route";
        facts_.resolver_file = dir_ / "resolv.conf";
        vx::testing::write_text(facts_.kernel_release_file, "6.1.0-18-amd64\n");
    }
    void TearDown() override {
        // Unsetting everything first removes variables that the test set but that were absent
        // before it; restoring the saved ones alone would leave those behind.
        for (const char* name : CLIENT_ENV) ::unsetenv(name);
        for (const auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    }

    // The clock and log callbacks capture the fixture, so a client must not outlive it. With probe
    // false the constructor opens no connection, and the first one a listener sees is then the
    // first request.
    ArcadeOptions options(bool probe = true) {
        ArcadeOptions o;
        o.clock = [this] { return clock_.load(); };
        o.facts = facts_;
        o.log = [this](const std::string& line) { log_.push_back(line); };
        o.probe = probe;
        return o;
    }

    // Writes a table with a subnet row before the default route, so the reader must pick the row
    // whose destination is zero. The gateway is hexadecimal with its lowest byte first: 0100A8C0
    // is read from the end as C0.A8.00.01, which is 192.168.0.1.
    void route_gateway(const std::string& gateway_hex) {
        vx::testing::write_text(facts_.route_file,
                                "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
                                "eth0\t00000000\t" + gateway_hex + "\t0003\t0\t0\t0\t00000000\n");
    }

    TempDir dir_;
    HostFacts facts_;
    // Seconds, moved by hand. It is atomic because a client may read the clock from a second
    // thread, as the test with the slow status request does.
    std::atomic<double> clock_{1000.0};
    std::vector<std::string> log_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Gives a port that was free a moment ago and does not keep it bound, so a connection to it is
// refused until the test itself puts a listener there.
int dead_port() { return vx::testing::free_tcp_port(); }

// The default pinmap is the table a client starts with, so a plain reply leaves the client's LED
// names as they are; pass another name to make it switch.
std::string lumora_reply(const std::string& pinmap = "STANDARD17") {
    return dump_wire(json{{"ok", true}, {"service", "Lumora"}, {"pid", 1}, {"led_count", 20}, {"pinmap", pinmap}});
}

// ---------------------------------------------------------------- ports

TEST(ParsePort, TextsAndValues) {
    // The second argument of _parse_port, 6006, comes back for whatever yields no port from 1 to
    // 65535, including a number too long for 64 bits. Serial port names such as COM3 also give the
    // fallback instead of port 3. COMX1 is not COM followed by digits, so it is not treated as a
    // serial name and its digit is read as port 1.
    struct Case {
        json value;
        int expected;
    } cases[] = {
        {nullptr, 6006},       {7000, 7000},          {"7000", 7000},        {" 7000 ", 7000},
        {"localhost:7000", 7000}, {"", 6006},          {"   ", 6006},         {"COM3", 6006},
        {"com12", 6006},       {"/dev/ttyUSB0", 6006}, {"port", 6006},        {"0", 6006},
        {0, 6006},             {70000, 6006},         {-1, 6006},            {"127.0.0.1:6006", 6006},
        {"99999999999999999999", 6006}, {"COMX1", 1},  {65535, 65535},
    };
    for (const auto& c : cases) EXPECT_EQ(_parse_port(c.value, 6006), c.expected) << c.value.dump();
}

TEST_F(ClientTest, PortPrecedenceArgumentOverEnvironmentOverDefault) {
    // An argument that is no usable port counts as not given, so the search goes on to the
    // variable: "COM4" and "70000" both end at 7001. A variable without a usable port goes on to
    // 6006 in the same way.
    struct Case {
        const char* env;  // nullptr: unset
        json argument;
        int expected;
    } cases[] = {
        {nullptr, nullptr, 6006}, {"7001", nullptr, 7001}, {"COM3", nullptr, 6006},
        {"6006", 7000, 7000},     {"7001", "COM4", 7001},  {"7001", "70000", 7001},
        {"0", nullptr, 6006},
    };
    for (const auto& c : cases) {
        if (c.env) ::setenv("LUMORA_PORT", c.env, 1); else ::unsetenv("LUMORA_PORT");
        Arcade client(c.argument, "", options(false));
        EXPECT_EQ(client.tcp_port(), c.expected) << (c.env ? c.env : "unset") << " / " << c.argument.dump();
        EXPECT_EQ(client.port(), "127.0.0.1:" + std::to_string(c.expected));
    }
}

// ---------------------------------------------------------------- hosts

TEST_F(ClientTest, HostVariablesInOrderAndHostArgumentWins) {
    ::setenv("VX_HOST", "10.0.0.3", 1);
    // The variables are set from weakest to strongest, so each later step shows an override while
    // the weaker ones are still present. A named host is the only candidate: loopback is not added
    // to it.
    EXPECT_EQ(_default_host_candidates(facts_), std::vector<std::string>{"10.0.0.3"});
    ::setenv("VX_SERVICE_HOST", " 10.0.0.2 ", 1);
    EXPECT_EQ(_default_host_candidates(facts_), std::vector<std::string>{"10.0.0.2"});
    ::setenv("LUMORA_HOST", "   ", 1);  // blank: skipped
    EXPECT_EQ(_default_host_candidates(facts_), std::vector<std::string>{"10.0.0.2"});
    ::setenv("LUMORA_HOST", "10.0.0.1", 1);
    ::setenv("WSL_DISTRO_NAME", "Debian", 1);  // a named host also beats WSL
    route_gateway("0100A8C0");
    EXPECT_EQ(_default_host_candidates(facts_), std::vector<std::string>{"10.0.0.1"});

    Arcade client(nullptr, "  192.0.2.7 ", options(false));
    EXPECT_EQ(client._hosts(), std::vector<std::string>{"192.0.2.7"});
    EXPECT_EQ(client.host(), "192.0.2.7");
}

TEST_F(ClientTest, WslAddsTheWindowsHostFromRoutingTableOrResolver) {
    EXPECT_FALSE(_is_wsl(facts_));
    route_gateway("0100A8C0");
    EXPECT_EQ(_default_host_candidates(facts_), std::vector<std::string>{"127.0.0.1"});  // not WSL

    // The kernel release text alone turns WSL on here, since both WSL variables are unset.
    vx::testing::write_text(facts_.kernel_release_file, "5.15.153.1-Microsoft-standard-WSL2\n");
    ASSERT_TRUE(_is_wsl(facts_));
    // Loopback stays in front, so a service inside WSL is tried before the one on the Windows
    // side.
    EXPECT_EQ(_default_host_candidates(facts_), (std::vector<std::string>{"127.0.0.1", "192.168.0.1"}));

    // Gateways that are zero or not hexadecimal are passed over; then the resolver file.
    vx::testing::write_text(facts_.route_file,
                            "Iface\tDestination\tGateway\n"
                            "eth0\t00000000\t00000000\n"
                            "eth0\t00000000\tZZ00A8C0\n"
                            "eth0\t00000000\n");
    // The comment, the blank line and the search line have to be skipped, and the keyword is
    // matched whatever its case.
    vx::testing::write_text(facts_.resolver_file, "# generated\n\n  search lan\nNameServer 172.20.0.1\n");
    EXPECT_EQ(_wsl_windows_host_ip(facts_), "172.20.0.1");
    route_gateway("0101A8C0");
    EXPECT_EQ(_wsl_windows_host_ip(facts_), "192.168.1.1");

    // With neither file there, finding no Windows host is no error: the candidates shrink to
    // loopback alone.
    std::filesystem::remove(facts_.route_file);
    std::filesystem::remove(facts_.resolver_file);
    EXPECT_EQ(_wsl_windows_host_ip(facts_), std::nullopt);
    EXPECT_EQ(_default_host_candidates(facts_), std::vector<std::string>{"127.0.0.1"});

    // A gateway equal to the local candidate is not listed twice.
    route_gateway("0100007F");
    EXPECT_EQ(_default_host_candidates(facts_), std::vector<std::string>{"127.0.0.1"});
}

TEST_F(ClientTest, FallsOverToTheNextCandidateAndKeepsTheHostThatAnswered) {
    // 127.0.0.1 has nothing on the port; the "Windows host" 127.0.0.2 has.
    ::setenv("WSL_INTEROP", "/run/WSL/1_interop", 1);
    route_gateway("0200007F");
    const int port = dead_port();
    FakeListener windows("127.0.0.2", port);
    Arcade client(port, "", options());
    EXPECT_EQ(client._hosts(), (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
    EXPECT_TRUE(client.is_connected());
    EXPECT_EQ(client.host(), "127.0.0.2");
    EXPECT_EQ(client.port(), "127.0.0.2:" + std::to_string(port));
    EXPECT_EQ(log_, std::vector<std::string>{"[Adapter] Connected to Lumora at 127.0.0.2:" + std::to_string(port) + "."});

    client.set("P1_A", {1, 2, 3});
    client.show();
    // The first connection is the constructor's probe and the second is the frame. Its arrival at
    // this listener shows that show() uses the host that answered.
    ASSERT_TRUE(windows.wait_for_connections(2, vx::testing::WAIT_BOUND));
    EXPECT_EQ(windows.connections()[1].bytes.substr(0, 26), R"({"command": "STATE_UPDATE")");
}

// ---------------------------------------------------------------- requests on the wire

TEST_F(ClientTest, RequestsAreExactWireTextSentWithHalfClose) {
    FakeListener fake;
    Arcade client(fake.port(), "127.0.0.1", options());
    ASSERT_TRUE(fake.wait_for_connections(1, vx::testing::WAIT_BOUND));
    EXPECT_EQ(fake.connections()[0].bytes, "");  // the start-up probe carries nothing

    client.set(2, {255.9, 0, 0});      // index -> representative name, fraction cut
    client.set("p1_a", {"x", 1, 2});   // a component that is not a number
    client.set("MENU", {1, 2, 3, 4});  // extra components ignored
    client.show();

    // Set only now because show() reads no answer, while the calls below fail without one. Each of
    // them returns after its reply, so their connections arrive in the order of the calls.
    fake.set_reply(lumora_reply());
    using vx::testing::WAIT_BOUND;
    ASSERT_TRUE(client.get_status(WAIT_BOUND));
    // A blank port is sent as an empty string, unlike nullopt in the next call, which leaves the
    // key out. The baud rate given as text goes out as a number, the LED count "many" is dropped,
    // and the profile name is trimmed.
    ASSERT_TRUE(client.set_driver_config("  ", "115200", "many", std::string(" dev "), WAIT_BOUND));
    // A null baud rate and a blank profile name are both left out, so only led_count remains
    // beside the command.
    ASSERT_TRUE(client.set_driver_config(std::nullopt, nullptr, 20, std::string("  "), WAIT_BOUND));
    ASSERT_TRUE(client.request_driver_reconnect(WAIT_BOUND));
    ASSERT_TRUE(client.set_driver_port(" emulator ", WAIT_BOUND));

    // Seven connections: the probe, one frame and five requests that wait for a reply. Every
    // request opens its own connection.
    ASSERT_TRUE(fake.wait_for_connections(7, vx::testing::WAIT_BOUND));
    const auto c = fake.connections();
    const std::vector<std::string> expected = {
        "",
        R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_C": "255,0,0", "p1_a": "0,0,0", "MENU": "1,2,3"}})",
        R"({"command": "PING"})",
        R"({"command": "RECONNECT_DRIVER", "driver_port": "", "driver_baud": 115200, "pinmap": "dev"})",
        R"({"command": "RECONNECT_DRIVER", "led_count": 20})",
        R"({"command": "RECONNECT_DRIVER"})",
        R"({"command": "RECONNECT_DRIVER", "driver_port": "emulator"})",
    };
    ASSERT_EQ(c.size(), expected.size());
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].bytes, expected[i]) << i;
        // Closing the sending side marks the end of the request, as the text carries no length or
        // terminator, and still leaves the other direction open for the reply.
        EXPECT_TRUE(c[i].half_closed) << i;
    }
}

TEST_F(ClientTest, NonAsciiNamesAreEscapedOnTheWire) {
    FakeListener fake;
    Arcade client(fake.port(), "127.0.0.1", options());
    client.set("P1_\xC3\xA9", {1, 2, 3});
    client.show();
    ASSERT_TRUE(fake.wait_for_connections(2, vx::testing::WAIT_BOUND));
    EXPECT_EQ(fake.connections()[1].bytes,
              R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_\u00e9": "1,2,3"}})");
}

TEST_F(ClientTest, ShowSendsNothingWhenEmptyOrWhenTheServiceIsDown) {
    FakeListener fake;
    Arcade client(fake.port(), "127.0.0.1", options());
    ASSERT_TRUE(fake.wait_for_connections(1, vx::testing::WAIT_BOUND));  // the probe of the constructor
    client.show();  // empty map
    // A map sent after it is the next connection the service sees: the empty
    // one sent nothing in between.
    client.set("P1_A", {4, 5, 6});
    client.show();
    ASSERT_TRUE(fake.wait_for_connections(2, vx::testing::WAIT_BOUND));
    EXPECT_EQ(fake.state_updates(), std::vector<json>{json({{"P1_A", "4,5,6"}})});

    const int port = dead_port();
    Arcade offline(port, "127.0.0.1", options());
    EXPECT_FALSE(offline.connected_flag());
    // Both clients write to the fixture's one log, so an unchanged size of 1 shows that a failed
    // probe logs nothing.
    EXPECT_EQ(log_.size(), 1u);  // only the first client's connection line
    offline.set("P1_A", {1, 1, 1});
    // Its probe fails, so nothing is sent (how long that takes is
    // bench/service_client_show's figure with the service stopped).
    offline.show();
    EXPECT_FALSE(offline.connected_flag());
}

TEST_F(ClientTest, OnlyAnObjectFromLumoraCountsAsAReply) {
    FakeListener fake;
    Arcade client(fake.port(), "127.0.0.1", options());
    // In turn: no text, an array, another service's name, no service name, text that is not JSON,
    // an object cut off before its brace, and a byte that is not valid UTF-8.
    for (const std::string reply : {"", "[1, 2]", "{\"service\": \"Other\"}", "{\"ok\": true}", "not json",
                                    "{\"service\": \"Lumora\"", "{\"service\": \"Lumora\", \"x\": \"\xff\"}"}) {
        fake.set_reply(reply);
        EXPECT_EQ(client.get_status(0.5s), std::nullopt) << reply;
        EXPECT_EQ(client.request_driver_reconnect(0.5s), std::nullopt) << reply;
    }
    // Blanks and a line break around the object are accepted, which the test of the size limit
    // below relies on.
    fake.set_reply("  " + lumora_reply() + "\n");
    const auto status = client.get_status(vx::testing::WAIT_BOUND);
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["pid"], 1);
}

TEST_F(ClientTest, AReplyOverOneMebibyteEndsTheReadAndFails) {
    // A peer that answers with endless text: the client stops reading once
    // more than 1 MiB has come instead of holding it all until its time-out.
    FakeListener fake;
    // A good reply follows 2 MiB of blanks. As leading blanks are allowed, a client that read
    // everything would accept it, so only the size limit can make this request fail.
    fake.set_reply(std::string(2 * 1024 * 1024, ' ') + lumora_reply());
    // The margins are wide so that a loaded or instrumented run still tells
    // a read that stops early from one that runs into its time-out.
    fake.set_linger(40s);
    Arcade client(fake.port(), "127.0.0.1", options(false));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.get_status(30s), std::nullopt);
    // The peer keeps the connection for 40 s and the request may take 30 s, so a client that went
    // on reading until its time-out would overshoot these 15 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

// ---------------------------------------------------------------- connected window

TEST_F(ClientTest, ConnectedWindowFollowsTheInjectedClock) {
    // Held by pointer so that reset() can take the service away in the middle of the test while
    // the client lives on.
    auto fake = std::make_unique<FakeListener>();
    const int port = fake->port();
    fake->set_reply(lumora_reply());
    Arcade client(port, "127.0.0.1", options());
    ASSERT_TRUE(client.get_status(vx::testing::WAIT_BOUND));  // last success at t = 1000
    fake.reset();                      // the service goes away

    clock_ = 1001.5;
    EXPECT_EQ(client.get_status(0.25s), std::nullopt);
    EXPECT_TRUE(client.connected_flag()) << "a failed reply 1.5 s after success keeps the client connected";
    EXPECT_TRUE(client.is_connected());

    clock_ = 1002.9;
    EXPECT_TRUE(client.is_connected());
    // 3.01 s after the success at 1000. The flag and the window are separate: time alone makes
    // is_connected() false but does not clear the flag, which is why moving the clock back below
    // makes it true again.
    clock_ = 1003.01;
    EXPECT_TRUE(client.connected_flag());
    EXPECT_FALSE(client.is_connected()) << "3 s without success reads as offline";

    clock_ = 1000.0;  // back inside the window, then a failure 2.5 s after success
    EXPECT_TRUE(client.is_connected());
    // At 1.5 s a failed reply was forgiven; at 2.5 s it clears the flag, although is_connected()
    // alone would still have accepted that age.
    clock_ = 1002.5;
    EXPECT_EQ(client.get_status(0.25s), std::nullopt);
    EXPECT_FALSE(client.connected_flag());

    // A client that was not connected stays so after a failed reply, however recent.
    clock_ = 1000.1;
    EXPECT_EQ(client.get_status(0.25s), std::nullopt);
    EXPECT_FALSE(client.is_connected());
}

TEST_F(ClientTest, FailedSendOrProbeDisconnectsAtOnce) {
    auto fake = std::make_unique<FakeListener>();
    const int port = fake->port();
    Arcade client(port, "127.0.0.1", options());
    ASSERT_TRUE(client.is_connected());
    fake.reset();
    // The clock still stands at the time of the successful probe, so a failed send gets none of
    // the grace that a failed reply has.
    EXPECT_FALSE(client._send_packet(json{{"command", "ANIMATION"}}));
    EXPECT_FALSE(client.connected_flag());

    // The same port is bound again because reconnect(nullptr) keeps the port the client already
    // has.
    fake = std::make_unique<FakeListener>("127.0.0.1", port);
    EXPECT_TRUE(client.reconnect(nullptr, vx::testing::WAIT_BOUND));
    EXPECT_EQ(log_.size(), 2u) << "the connection line is printed again after an outage";
    EXPECT_TRUE(client.reconnect(nullptr, vx::testing::WAIT_BOUND));
    EXPECT_EQ(log_.size(), 2u) << "but not while connected";
    fake.reset();
    EXPECT_FALSE(client.reconnect(nullptr, 0.2s));
    EXPECT_FALSE(client.connected_flag());
    client.close();
    // Text without a port does not reset the client to the default: it tries its present port
    // again, where nothing listens any more.
    EXPECT_FALSE(client.reconnect("not a port"));
    EXPECT_EQ(client.tcp_port(), port);
}

TEST_F(ClientTest, ColourMapIsNotLockedWhileWaitingOnTheNetwork) {
    FakeListener fake;
    // Answers nothing until the client's time-out passed; both are long
    // beside the bound below, so that a map held during the wait shows even
    // when a busy machine is slow to notice the connection.
    fake.set_hold(5s);
    Arcade client(fake.port(), "127.0.0.1", options(false));
    // The request gives up after 4 s, before the listener's 5 s hold ends. If the client held its
    // map lock while waiting, set() below would block for most of those 4 s and miss the 2 s
    // bound.
    std::thread slow([&] { client.get_status(4s); });
    // Once the connection is seen, the other thread has entered its request, so the timed calls
    // really overlap with the wait.
    ASSERT_TRUE(fake.wait_for_connections(1, vx::testing::WAIT_BOUND));
    const auto start = std::chrono::steady_clock::now();
    client.set("P1_A", {9, 9, 9});
    EXPECT_EQ(client.pixels()["P1_A"], "9,9,9");
    client.is_connected();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    slow.join();
}

// ---------------------------------------------------------------- LED names

TEST_F(ClientTest, SetByIndexOrNameAndSetAll) {
    // No probe and no show(), so this test works on the map and the table without any network
    // traffic.
    Arcade client(dead_port(), "127.0.0.1", options(false));
    EXPECT_EQ(client.pinmap(), "STANDARD17");
    ASSERT_EQ(client.LEDS().size(), 17u);
    EXPECT_EQ(client.LEDS()[12], (std::pair<std::string, int>{"REWIND", 12}));

    client.set(2, {255, 0, 0});
    client.set(40, {1, 1, 1});   // no such LED
    client.set(-1, {1, 1, 1});
    client.set("", {1, 1, 1});   // no name
    client.set("p1_a", vx::Rgb{4, 5, 6});
    // An index is stored under the table's name for it, while a given name keeps its spelling:
    // p1_a stays a key of its own and is not merged into P1_A. The three unusable calls leave no
    // entry.
    EXPECT_EQ(client.pixels(), (json{{"P1_C", "255,0,0"}, {"p1_a", "4,5,6"}}));

    client.set_all("red");  // not a list
    const json px = client.pixels();
    // 17 names of the table plus p1_a. P1_C was already in the map and is one of the 17.
    EXPECT_EQ(px.size(), 18u);
    for (const auto& [name, index] : client.LEDS()) EXPECT_EQ(px[name], "0,0,0") << name;
    EXPECT_EQ(px["p1_a"], "0,0,0") << "a name outside the table, already in the map, takes the colour too";
}

TEST_F(ClientTest, SwappedNamesGoOutUnderEachOthersNameUntilUndoneOrTableRebuilt) {
    FakeListener fake;
    Arcade client(fake.port(), "127.0.0.1", options());
    client.set("P1_A", {1, 0, 0});
    client.set("P2_A", {2, 0, 0});
    client.set("MENU", {3, 0, 0});
    // The frame's request; the first show probes the service before it.
    const auto sent = [&] {
        const std::size_t before = fake.connections().size();
        client.show();
        for (std::size_t seen = before + 1; fake.wait_for_connections(seen, vx::testing::WAIT_BOUND); ++seen) {
            const json request = parse_json_text(fake.connections()[seen - 1].bytes).value;
            if (request.is_object() && request.value("command", "") == "STATE_UPDATE") return request["data"];
        }
        ADD_FAILURE() << "no STATE_UPDATE arrived";
        return json();
    };

    EXPECT_TRUE(client.swap_names("P1_A", "P2_A"));
    // A name outside the table is refused, and the pair swapped just before stays in force, as the
    // next frame shows.
    EXPECT_FALSE(client.swap_names("P1_A", "NOT_A_LED"));
    json data = sent();
    EXPECT_EQ(data["P2_A"], "1,0,0");
    EXPECT_EQ(data["P1_A"], "2,0,0");
    EXPECT_EQ(data["MENU"], "3,0,0");
    EXPECT_EQ(client.pixels()["P1_A"], "1,0,0") << "the map itself keeps each name's own colour";

    // The same pair in the opposite order undoes the exchange, so the order of the two names does
    // not matter.
    EXPECT_TRUE(client.swap_names("P2_A", "P1_A"));
    data = sent();
    EXPECT_EQ(data["P1_A"], "1,0,0");
    EXPECT_EQ(data["P2_A"], "2,0,0");

    EXPECT_TRUE(client.swap_names("P1_A", "P2_A"));
    // P1_A is in both tables, so an exchange that outlived the switch would still show up in the
    // next frame.
    client._apply_pinmap_profile("DEV20");
    data = sent();
    EXPECT_EQ(data["P1_A"], "1,0,0") << "a new table ends the exchange";
    // DEV20's table lacks P1_C: the pair is refused.
    EXPECT_FALSE(client.swap_names("P1_C", "P2_C"));
}

TEST_F(ClientTest, StatusReplyPinmapSwitchesTheTableButKeepsEveryName) {
    FakeListener fake;
    Arcade client(fake.port(), "127.0.0.1", options());
    client.set("P1_A", {1, 2, 3});
    client.set("TRACKBALL", {4, 5, 6});

    // The table switches as a side effect of reading the status: the pinmap field of an accepted
    // reply selects it.
    fake.set_reply(lumora_reply("DEV20"));
    ASSERT_TRUE(client.get_status());
    EXPECT_EQ(client.pinmap(), "DEV20");
    const auto leds = client.LEDS();
    ASSERT_EQ(leds.size(), 20u);
    const std::vector<std::string> expected = {"P1_X", "P1_Y", "P1_R1", "P1_L1", "P1_A",  "P1_B",     "P1_R2",
                                               "P1_L2", "P2_X", "P2_Y", "P2_R1", "P2_L1", "P2_A",     "P2_B",
                                               "P2_R2", "P2_L2", "REWIND", "P1_START", "MENU", "P2_START"};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(leds[i].first, expected[i]);
        EXPECT_EQ(leds[i].second, i);
    }
    // Index 2 was P1_C in the standard table and now means P1_R1, so code that sets by index
    // follows the switch.
    client.set(2, {7, 7, 7});
    const json px = client.pixels();
    EXPECT_EQ(px["P1_R1"], "7,7,7");
    EXPECT_EQ(px["TRACKBALL"], "4,5,6") << "names outside the new table stay and keep being sent";

    // Unknown and null names: unknown falls back to the standard table, null is ignored.
    fake.set_reply(dump_wire(json{{"service", "Lumora"}, {"pinmap", nullptr}}));
    ASSERT_TRUE(client.get_status());
    EXPECT_EQ(client.pinmap(), "DEV20");
    fake.set_reply(dump_wire(json{{"service", "Lumora"}, {"pinmap", "DEV64"}}));
    ASSERT_TRUE(client.get_status());
    EXPECT_EQ(client.pinmap(), "STANDARD17");
    client.set_all({0, 0, 0});
    EXPECT_EQ(client.pixels()["P1_R1"], "0,0,0") << "names of the old table are still dimmed with the rest";
    // The 17 standard names plus P1_R1. The other DEV20 names are absent because switching tables
    // adds nothing to the map; only set() and set_all() do.
    EXPECT_EQ(client.pixels().size(), 18u);
}

TEST_F(ClientTest, PinmapFromTheEnvironmentAtStart) {
    ::setenv("LUMORA_PINMAP", "dev board 32", 1);
    // With no probe made, the table can come only from the variable, whose loosely written text is
    // matched to a profile.
    Arcade client(dead_port(), "127.0.0.1", options(false));
    EXPECT_EQ(client.pinmap(), "DEV32");
    EXPECT_EQ(client.LEDS().size(), 32u);
}

TEST(Wheel, ThreeSegments) {
    // Each segment spans 85 positions and moves by 3 a step. Position 84 gives red 84 * 3 = 252
    // and green 255 - 252 = 3; 169 is 84 steps into the second segment and 254 is 84 into the
    // third. Position 255 closes the circle on the colour of 0.
    struct Case {
        int position;
        Rgb rgb;
    } cases[] = {{0, {0, 255, 0}},    {84, {252, 3, 0}},   {85, {255, 0, 0}}, {169, {3, 0, 252}},
                 {170, {0, 0, 255}},  {254, {0, 252, 3}},  {255, {0, 255, 0}}};
    for (const auto& c : cases) EXPECT_EQ(wheel(c.position), c.rgb) << c.position;
}

}  // namespace
}  // namespace vx::app::adapter

// The client against the real service: Lumora on a free loopback port with its
// emulator driver, frames read from its UDP output.

#include "ServiceAdapter.hpp"

#include <gtest/gtest.h>

#include "vx_testing.hpp"

#include <thread>

namespace vx::app::adapter {
namespace {

using namespace std::chrono_literals;
namespace vt = vx::testing;

class LiveService : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(vt::built_program("Lumora"))) GTEST_SKIP() << "Lumora is not built";
        const fs::path exe = vt::install_program(root_.path(), "Lumora");
        tcp_port_ = vt::free_tcp_port();
        viewer_ = std::make_unique<vt::UdpListener>(vt::free_udp_port());
        auto env = vt::clean_env();
        env["LUMORA_EMULATOR_PORT"] = std::to_string(viewer_->port());
        service_ = std::make_unique<vt::Process>(
            std::vector<std::string>{exe.string(), "--no-tray", "--driver-port", "emulator", "--port",
                                     std::to_string(tcp_port_)},
            env, root_.path());
        ASSERT_TRUE(vt::wait_for_tcp(tcp_port_, vt::WAIT_BOUND)) << service_->out() << service_->err();
    }

    ArcadeOptions quiet() {
        ArcadeOptions o;
        o.log = [this](const std::string& line) { log_.push_back(line); };
        return o;
    }

    // The first frame whose LED `index` shows `rgb`.
    bool frame_shows(std::size_t index, const json& rgb) {
        const auto deadline = std::chrono::steady_clock::now() + vt::WAIT_BOUND;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto datagram = viewer_->receive(200ms);
            if (!datagram) continue;
            const JsonLoad frame = parse_json_text(*datagram);
            if (frame.ok && frame.value["pixels"].size() > index && frame.value["pixels"][index] == rgb) return true;
        }
        return false;
    }

    // The client's STATE_UPDATE gets no answer, so the service may serve the
    // next PING, on a connection of its own, first: ask until the status
    // shows `leds` and give the last answer.
    std::optional<json> status_showing(Arcade& client, const json& leds) {
        std::optional<json> status;
        const auto deadline = std::chrono::steady_clock::now() + vt::WAIT_BOUND;
        do {
            status = client.get_status(vt::WAIT_BOUND);
            if (status && (*status)["leds"] == leds) break;
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return status;
    }

    vt::TempDir root_;
    int tcp_port_ = 0;
    std::unique_ptr<vt::UdpListener> viewer_;
    std::unique_ptr<vt::Process> service_;
    std::vector<std::string> log_;
};

TEST_F(LiveService, ColoursSentWithShowComeBackInTheNextPing) {
    Arcade client(tcp_port_, "", quiet());
    ASSERT_TRUE(client.is_connected());
    EXPECT_EQ(log_, std::vector<std::string>{"[Adapter] Connected to Lumora at 127.0.0.1:" +
                                             std::to_string(tcp_port_) + "."});

    client.set(2, {255, 0, 0});
    client.set("p1_a", {0, 0, 255});
    client.show();

    const json leds = json::parse(R"({"P1_C": [255, 0, 0], "p1_a": [0, 0, 255]})");
    const auto status = status_showing(client, leds);
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["service"], "Lumora");
    EXPECT_EQ((*status)["mode"], "GAME");
    EXPECT_EQ((*status)["state_updates"], 1);
    EXPECT_EQ((*status)["leds"], leds);
    // The service resolves the lower-case name to the same LED.
    EXPECT_TRUE(frame_shows(0, json::array({0, 0, 255})));
    EXPECT_TRUE(frame_shows(2, json::array({255, 0, 0})));
}

TEST_F(LiveService, DriverChangeToAnotherProfileSwitchesTheClientsTable) {
    Arcade client(tcp_port_, "127.0.0.1", quiet());
    client.set("TRACKBALL", {1, 2, 3});
    const auto reply = client.set_driver_config(std::string("emulator"), nullptr, nullptr, std::string("dev"), vt::WAIT_BOUND);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["pinmap"], "DEV20");
    EXPECT_EQ((*reply)["led_count"], 20);
    EXPECT_FALSE(reply->contains("listener_port"));
    EXPECT_EQ(client.pinmap(), "DEV20");
    ASSERT_EQ(client.LEDS().size(), 20u);

    // Index 2 is P1_R1 in the client's copy; the service lights that name at 6.
    client.set(2, {0, 255, 0});
    client.show();
    const json leds = json::parse(R"({"TRACKBALL": [1, 2, 3], "P1_R1": [0, 255, 0]})");
    const auto status = status_showing(client, leds);
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["leds"], leds);
    EXPECT_TRUE(frame_shows(6, json::array({0, 255, 0})));
}

}  // namespace
}  // namespace vx::app::adapter

// An event's button map reaches the LEDs: Cuevane and the real Lumora side by
// side in one root, the service on its emulator driver, its frames read here.

#include <gtest/gtest.h>

#include "cuevane_fixture.hpp"

using namespace vx;
using namespace vx::testing;
using namespace std::chrono_literals;

TEST(DispatchToLumora, EventMapShowsInTheViewerFrames) {
    CuevaneRoot root;
    if (!fs::exists(built_program("Lumora"))) GTEST_SKIP() << "Lumora is not built";
    const fs::path lumora = install_program(root.root(), "Lumora");
    root.write_db(R"({"sf2": {"profile": {"events": {"GAME_START": {"animation": "NONE", "button_map": "Red Deck"}}}}})");
    root.write_map("Red Deck.json",
                   R"({"name": "Red Deck", "controls": {"P1_A": "255,0,0|0,0,0|0,0,0|0,0,0", "P1_B": "0,0,255|0,0,0|0,0,0|0,0,0"}})");

    UdpListener viewer;
    const int port = free_tcp_port();
    EnvChanges env = clean_env();
    env["LUMORA_EMULATOR_PORT"] = std::to_string(viewer.port());
    Process service({lumora.string(), "--no-tray", "--driver-port", "emulator", "--port", std::to_string(port)}, env);
    ASSERT_TRUE(service.wait_for_output("[Lumora] Listening on", WAIT_BOUND)) << service.out() << service.err();

    const RunResult r = root.run({"sf2", "--event", "GAME_START", "--port", std::to_string(port)});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Connect Error"), std::string::npos) << r.out;

    // The standard pin map puts P1_A on LED 0 and P1_B on LED 1.
    const json red = json::parse("[255, 0, 0]"), blue = json::parse("[0, 0, 255]");
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + WAIT_BOUND;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        const auto datagram = viewer.receive(500ms);
        if (!datagram) continue;
        const JsonLoad frame = parse_json_text(*datagram);
        ASSERT_TRUE(frame.ok) << *datagram;
        const json& pixels = frame.value["pixels"];
        ASSERT_EQ(pixels.size(), 20u);
        seen = pixels[0] == red && pixels[1] == blue;
    }
    EXPECT_TRUE(seen) << "no frame with the map's colours";
}

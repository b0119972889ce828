// The bytes of an event's STATE_UPDATE, as the service receives them, are
// fixed in a file: the Linux and the Windows build (under wine) both run this
// test against the same file, so the two programs send the same request.

#include <gtest/gtest.h>

#include "cuevane_fixture.hpp"
#include "recording_listener.hpp"

using namespace vx::testing;

TEST(DispatchWire, EventWithAButtonMapSendsTheFixedStateUpdateBytes) {
    CuevaneRoot root;
    root.write_db(R"({"sf2": {"profile": {"events": {"GAME_START": {"animation": "NONE", "button_map": "Red Deck"}}}}})");
    root.write_map("Red Deck.json", R"({"name": "Red Deck", "controls": {"P1_A": "255,0,0|0,0,0|0,0,0|0,0,0", )"
                                    R"("P1_B": "0,0,255|0,0,0|0,0,0|0,0,0", "MENU": "#00FF80"}})");
    RecordingListener service;
    const RunResult r = root.run({"sf2", "--event", "GAME_START", "--port", std::to_string(service.port())});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const auto requests = service.texts(1);
    ASSERT_EQ(requests.size(), 1u) << r.out;
    EXPECT_EQ(requests[0], read_text(fs::path(VX_DISPATCH_FIXTURES) / "state_update_red_deck.bin"));
}

// Lumora.exe under wine: the service answers on loopback, renders to the
// viewer, and applies the Windows rules of its driver port.

#include <gtest/gtest.h>

#include "lumora/serial_port_text.hpp"
#include "../lumora_service.hpp"

namespace vx::testing {
namespace {

TEST(WindowsLumora, EmulatorServiceAnswersPingAndSendsViewerFrames) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready()) << svc.process().out() << svc.process().err();
    const json status = svc.ping();
    EXPECT_EQ(status["service"], "Lumora");
    EXPECT_EQ(status["ok"], true);
    EXPECT_EQ(status["port"], "Trevlo Emulator (127.0.0.1:" + std::to_string(svc.viewer().port()) + ")");
    svc.send(R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "255,0,0"}})");
    const auto pixels = svc.frame_where([](const json& p) { return p.size() == 20 && p[0] == rgb(255, 0, 0); });
    EXPECT_TRUE(pixels) << "no viewer frame with P1_A red";
}

TEST(WindowsLumora, ComNamesAreUpperCasedAndDevicePathsKept) {
    struct Case {
        const char* given;
        const char* want;
    };
    for (const Case& c : {Case{"com3", "COM3"}, Case{" Com12 ", "COM12"}, Case{"\\\\.\\COM15", "\\\\.\\COM15"},
                          Case{"emulator", "__TREVLO_EMULATOR__"}, Case{"COMX", ""}})
        EXPECT_EQ(lumora::_normalize_serial_port(std::string(c.given)), c.want) << c.given;
}

}  // namespace
}  // namespace vx::testing

// The real lighting service in emulator mode feeding the viewer's window.

#include <gtest/gtest.h>

#include <QImage>

#include "deckview/trevlo_emulator.hpp"
#include "viewer_test_support.hpp"
#include "vx/json_io.hpp"
#include "vx/pinmap.hpp"
#include "vx/tcp_request.hpp"
#include "vx_testing.hpp"

namespace vx::testing {
namespace {

using deckview::TrevloStandaloneEmulator;
using deckview::LedCircle;

using namespace std::chrono_literals;

// Follows one command the whole way: TCP request, service, pin map, UDP frame, window state and
// finally the painted pixels.
TEST(LumoraToViewer, StateUpdateLightsTheMappedLed) {
    ensure_qt_app();
    TempDir dir;
    const int viewer_port = free_udp_port();
    TrevloStandaloneEmulator window(dir / "none.png", "127.0.0.1", viewer_port, 400, false, std::nullopt, std::nullopt,
                                    dir / "deckview.log");
    window.show();
    // The receiver must be bound before the service starts, since UDP datagrams sent to a port
    // nobody listens on are lost.
    ASSERT_TRUE(wait_until([&] { return window.receiver().bound(); }, 3s));

    const fs::path lumora = install_program(dir.path(), "Lumora");
    const int service_port = free_tcp_port();
    EnvChanges env = clean_env();
    // Points the service's emulator output at the port the window listens on.
    env["LUMORA_EMULATOR_PORT"] = std::to_string(viewer_port);
    Process service({lumora.string(), "--no-tray", "--driver-port", "emulator", "--pinmap", "STANDARD17", "--port",
                     std::to_string(service_port)},
                    env);
    // The request below is sent once, so the service has to be accepting connections first.
    ASSERT_TRUE(wait_for_tcp(service_port, 5s)) << service.out() << service.err();

    const json request = {{"command", "STATE_UPDATE"}, {"mode", "GAME"}, {"data", {{"P1_A", "255,0,0"}}}};
    const TcpResult sent = tcp_request("127.0.0.1", service_port, dump_wire(request), Seconds(1), false, Seconds(1));
    ASSERT_TRUE(sent.ok) << sent.error;

    const auto index = pin_map_lookup(_pin_map_for_profile("STANDARD17").map, "P1_A");
    ASSERT_TRUE(index);
    // Colours are indexed from 0, while LEDs are numbered from 1.
    const int led = *index + 1;
    ASSERT_TRUE(wait_until(
        [&] {
            return window.led_colors()[*index] == Rgb{255, 0, 0};
        },
        3s))
        << service.out() << service.err();

    // The colours are stored by now; this gives the window time to handle pending events before
    // the picture is taken.
    pump_events(50ms);
    const QImage img = window.canvas()->grab().toImage();
    for (int n = 1; n <= 20; ++n) {
        const LedCircle c = window.led_circle(n);
        // The other LEDs must show the unlit fill, so a frame that lights a wrong or additional
        // LED fails too.
        EXPECT_EQ(img.pixelColor(c.cx, c.cy), n == led ? QColor(255, 0, 0) : QColor("#1a1a1a")) << "LED " << n;
    }
}

}  // namespace
}  // namespace vx::testing

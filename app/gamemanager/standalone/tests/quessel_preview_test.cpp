// The standalone game manager's live preview: the exact requests, recorded by
// a loopback listener on LUMORA_PORT, and one run against the real service.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "fake_listener.hpp"
#include "quessel_fixture.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;

// The control values differ in form: colour lists joined by a bar, six-digit and three-digit hex,
// stray spaces and a bare number. The first test expects the part before the bar, so MENU becomes
// 0,0,9, and black for #abc, #161616 and 7 wherever those names are sent.
const char* const COLOUR_DB = R"({
    "game": {"controls": {"P1_A": "255,0,0|0,0,0", "P1_R1": "#00ff00", "P2_A": "#abc", "P2_B": "#161616",
                          "MENU": " 0, 0 ,9|1,1,1", "TRACKBALL": 7}},
    "plain": {"profile": {"controller_mode": "GAMEPAD_GENERIC"}}
})";

class QuesselPreviewTest : public QuesselFixture {
protected:
    void SetUp() override {
        QuesselFixture::SetUp();
        // The final 1 overwrites a port left in this process by an earlier test. SetUp runs before
        // a test body builds its preview, so the client finds the listener's port in place.
        setenv("LUMORA_PORT", std::to_string(listener_.port()).c_str(), 1);
        write_fixtures(COLOUR_DB, "");
    }
    // What the connections carried, after waiting for `count` of them.
    std::vector<std::string> sent(std::size_t count) {
        listener_.wait_for_connections(count, 2s);
        std::vector<std::string> out;
        for (const auto& c : listener_.connections()) out.push_back(c.bytes);
        return out;
    }
    // The requests that were not bare probes, once `count` of them arrived.
    std::vector<std::string> requests_after(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        std::vector<std::string> out;
        // sent(0) asks for no minimum, so the loop looks at least once and then about every 10 ms.
        // At the deadline it hands back a short list instead of failing, which leaves the size
        // check to the test.
        do {
            out = requests(sent(0));
            if (out.size() >= count) break;
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return out;
    }
    static std::vector<std::string> requests(const std::vector<std::string>& all) {
        std::vector<std::string> out;
        // A probe connects without sending a byte, so an empty record marks it.
        for (const auto& b : all)
            if (!b.empty()) out.push_back(b);
        return out;
    }

    vt::FakeListener listener_;
};

TEST_F(QuesselPreviewTest, SelectionPutsTheStoredColoursOverBlackAndAllOffBlacksEveryNameSent) {
    QuesselPreview preview(prompts_);
    auto d = open(&preview);
    ASSERT_EQ(sent(1), std::vector<std::string>{""});  // the client's first probe

    d->on_select(row_of(*d, "game"));
    // The counts are cumulative: the probe is the first connection and the state update the
    // second, so two connections leave one request.
    const auto first = requests(sent(2));
    ASSERT_EQ(first.size(), 1u);
    const json req = json::parse(first[0]);
    EXPECT_EQ(req["command"], "STATE_UPDATE");
    EXPECT_EQ(req["mode"], "GAME");
    std::set<std::string> names;
    for (const auto& [name, index] : preview.cab().LEDS()) names.insert(name);
    EXPECT_EQ(names.size(), 17u);
    // LEDS does not name P1_R1, yet the stored record does, so it is sent too: 17 names and this
    // one give the 18 counted after all_off.
    names.insert("P1_R1");
    std::set<std::string> got;
    for (auto it = req["data"].begin(); it != req["data"].end(); ++it) {
        got.insert(it.key());
        // Hex arrives as decimal: #00ff00 becomes 0,255,0. A name without a usable stored colour
        // is still sent, as black, instead of being left out.
        const std::string expected = it.key() == "P1_A" ? "255,0,0"
                                     : it.key() == "P1_R1" ? "0,255,0"
                                     : it.key() == "MENU"  ? "0,0,9"
                                                           : "0,0,0";
        EXPECT_EQ(it.value(), expected) << it.key();
    }
    EXPECT_EQ(got, names);

    // ALL LEDS OFF clears the editor and blacks out every name, P1_R1 included.
    d->editor().primary[0] = "#ffffff";
    d->all_off();
    EXPECT_EQ(d->editor().primary[0], vxgm::unset_color());
    const auto second = requests(sent(3));
    ASSERT_EQ(second.size(), 2u);
    const json off = json::parse(second[1]);
    EXPECT_EQ(off["mode"], "GAME");
    EXPECT_EQ(off["data"].size(), 18u);
    for (const auto& v : off["data"]) EXPECT_EQ(v, "0,0,0");
    EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(QuesselPreviewTest, OverrideAndTheAnimationButtonsSendTheirRequests) {
    QuesselPreview preview(prompts_);
    auto d = open(&preview);
    // This game stores no controls and its selection sends no colours: the first request checked
    // below is already an animation.
    d->on_select(row_of(*d, "plain"));
    EXPECT_EQ(d->editor().controller_mode, "GAMEPAD_GENERIC");

    d->apply_to_hw();  // no LED FX row ticked: nothing at all
    // Two rows are ticked, but one animation request goes out, PULSE_RED.
    d->editor().fx = {false, true, false, true};
    d->apply_to_hw();
    preview.preview_animation("HYPER_STROBE");
    preview.stop_animation();
    // In this mode the same apply_to_hw sends a STATE_UPDATE with the editor's colours instead of
    // an animation. Slot 16 is MENU, so #0000ff arrives as 0,0,255.
    d->set_controller_mode("ARCADE_PANEL");
    d->editor().primary[16] = "#0000ff";
    d->apply_to_hw();

    const auto all = requests_after(4);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], R"({"command": "ANIMATION", "type": "PULSE_RED"})");
    EXPECT_EQ(all[1], R"({"command": "ANIMATION", "type": "HYPER_STROBE"})");
    EXPECT_EQ(all[2], R"({"command": "STATE_UPDATE", "mode": "IDLE", "data": {}})");
    const json colours = json::parse(all[3]);
    EXPECT_EQ(colours["mode"], "GAME");
    EXPECT_EQ(colours["data"]["MENU"], "0,0,255");
    EXPECT_EQ(prompts_.shown, (std::vector<ScriptedPrompts::Shown>{{"information", "Hardware", "Preview applied."}}));
    EXPECT_TRUE(preview.refresh_status());
}

TEST_F(QuesselPreviewTest, AnOfflineServiceIsReportedOnceAndEveryActionStaysSilent) {
    vt::ClosedTcpPort closed;
    // Replaces the listener's port from SetUp before the preview exists. The closed port is
    // declared first and so outlives both the preview and the dialog.
    setenv("LUMORA_PORT", std::to_string(closed.port()).c_str(), 1);
    QuesselPreview preview(prompts_);
    auto d = open(&preview);
    // Opening the dialog and asking for the status show no box; the one warning comes from the
    // actions below.
    EXPECT_FALSE(preview.refresh_status());
    EXPECT_TRUE(prompts_.shown.empty());

    d->on_select(row_of(*d, "game"));
    d->on_select(row_of(*d, "game"));
    d->save_game();
    d->apply_to_hw();
    d->all_off();
    preview.preview_animation("RAINBOW");
    preview.stop_animation();
    prompts_.colours = {std::string("#123456")};
    EXPECT_TRUE(d->pick_color(0, false));
    d->cancel_changes();
    EXPECT_EQ(prompts_.count("Lumora Offline"), 1u);
    // The warning stands first in the record, ahead of the Saved box, so it came no later than
    // save_game.
    EXPECT_EQ(prompts_.shown.front(),
              (ScriptedPrompts::Shown{"warning", "Lumora Offline",
                                      "Lumora is not running or unreachable.\nStart Lumora.exe to enable live preview."}));
    EXPECT_EQ(prompts_.count("Saved"), 1u);
    EXPECT_EQ(prompts_.count("Hardware"), 0u);
    EXPECT_TRUE(preview.warned_offline());
    EXPECT_FALSE(preview.refresh_status());
}

// The real service with its emulator driver: a selected game's colour reaches
// the frames the service sends to its viewer port.
using QuesselLiveService = QuesselFixture;

TEST_F(QuesselLiveService, ASelectedGamesColourReachesTheRealServicesFrames) {
    if (!fs::exists(vt::built_program("Lumora"))) GTEST_SKIP() << "Lumora is not built";
    vt::TempDir service_root;
    const fs::path exe = vt::install_program(service_root.path(), "Lumora");
    const int port = vt::free_tcp_port();
    vt::UdpListener viewer(vt::free_udp_port());
    auto env = vt::clean_env();
    env["LUMORA_EMULATOR_PORT"] = std::to_string(viewer.port());
    vt::Process service({exe.string(), "--no-tray", "--driver-port", "emulator", "--port", std::to_string(port)}, env,
                        service_root.path());
    ASSERT_TRUE(vt::wait_for_tcp(port, 5s)) << service.out() << service.err();
    // This reaches the preview in this process; the service was given its port on the command
    // line.
    setenv("LUMORA_PORT", std::to_string(port).c_str(), 1);

    write_fixtures(R"({"sf2": {"controls": {"P1_A": "0,0,255|0,0,0", "P1_B": "#00ff00"}}})", "");
    QuesselPreview preview(prompts_);
    auto d = open(&preview);
    d->on_select(row_of(*d, "sf2"));
    EXPECT_TRUE(prompts_.shown.empty());

    bool a_blue = false, b_green = false;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline && !(a_blue && b_green)) {
        const auto datagram = viewer.receive(200ms);
        if (!datagram) continue;
        const JsonLoad frame = parse_json_text(*datagram);
        if (!frame.ok || frame.value["pixels"].size() < 2) continue;
        // Both flags are set anew from each usable frame, so the loop ends early only when one
        // frame holds both colours, P1_A at pixel 0 and P1_B at pixel 1. Frames sent before the
        // update arrived merely leave them false.
        a_blue = frame.value["pixels"][0] == json::array({0, 0, 255});
        b_green = frame.value["pixels"][1] == json::array({0, 255, 0});
    }
    EXPECT_TRUE(a_blue && b_green);
}

}  // namespace
}  // namespace vx::app

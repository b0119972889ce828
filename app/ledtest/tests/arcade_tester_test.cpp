// The LED test routines against the real service: what the board would show
// is read from the frames of Lumora's emulator driver.

#include "arcade_tester.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "live_lumora.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;
using vx::testing::LiveLumora;

const json RED = json::array({255, 0, 0});
const json GREEN = json::array({0, 255, 0});
const json BLUE = json::array({0, 0, 255});
const json OFF = json::array({0, 0, 0});

// What a frame shows, in a word: "RB" (LED 0 red, LED 16 blue, the rest
// dark), "OFF", "G<i>" (LED i green alone) or "other".
std::string shape(const json& px) {
    std::vector<std::size_t> lit;
    for (std::size_t i = 0; i < px.size(); ++i)
        if (px[i] != OFF) lit.push_back(i);
    if (lit.empty()) return "OFF";
    if (lit == std::vector<std::size_t>{0, 16} && px[0] == RED && px[16] == BLUE) return "RB";
    if (lit.size() == 1 && px[lit[0]] == GREEN) return "G" + std::to_string(lit[0]);
    return "other";
}

adapter::ArcadeOptions quiet() {
    adapter::ArcadeOptions o;
    o.log = [](const std::string&) {};
    return o;
}

class TesterLive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LiveLumora::built()) GTEST_SKIP() << "Lumora is not built";
        service_ = std::make_unique<LiveLumora>();
        ASSERT_TRUE(service_->ready()) << service_->output();
        cab_ = std::make_unique<adapter::Arcade>(service_->port(), "127.0.0.1", quiet());
        ASSERT_TRUE(cab_->is_connected());
    }
    std::unique_ptr<LiveLumora> service_;
    std::unique_ptr<adapter::Arcade> cab_;
};

TEST_F(TesterLive, QuickSanityBlinksTheEndPinsThreeTimesThenChasesGreenAcrossEveryPin) {
    std::ostringstream out;
    const auto start = std::chrono::steady_clock::now();
    ArcadeTester::quick_sanity_test(*cab_, std::stop_token{}, out);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 4.5);  // its pauses are kept (a loaded machine only stretches them)
    EXPECT_EQ(out.str(), "[Tester] Running Quick Sanity Test...\n[Tester] Starting Green Chase across all pins...\n");

    // The last "off" of the chase may arrive after the routine returned: the
    // newest frame seen so far, or one after it, is dark.
    const std::size_t seen_so_far = service_->frame_count();
    EXPECT_FALSE(service_
                     ->wait_for_frame(seen_so_far > 0 ? seen_so_far - 1 : 0,
                                      [](const json& px) { return shape(px) == "OFF"; })
                     .is_null());
    std::vector<std::string> seen;
    bool started = false;
    for (const auto& f : service_->frames()) {
        const std::string s = shape(f.pixels);
        if (s == "RB") started = true;
        if (!started || (!seen.empty() && seen.back() == s)) continue;
        seen.push_back(s);
    }
    // The chase's "off" and the next green go out back to back, so the driver
    // may show only the newer of the two; and on a busy machine a frame may
    // be dropped now and then. The blinks come whole, the greens in order.
    std::vector<std::string> blinks;
    std::vector<int> greens;
    for (const std::string& s : seen) {
        if (s.size() > 1 && s[0] == 'G') greens.push_back(std::stoi(s.substr(1)));
        else if (greens.empty()) blinks.push_back(s);
        else EXPECT_EQ(s, "OFF") << "nothing but one green at a time during the chase";
    }
    EXPECT_EQ(blinks, (std::vector<std::string>{"RB", "OFF", "RB", "OFF", "RB", "OFF"}));
    ASSERT_GE(greens.size(), 12u) << "most of the 17 greens reach the board";
    EXPECT_TRUE(std::is_sorted(greens.begin(), greens.end()) &&
                std::adjacent_find(greens.begin(), greens.end()) == greens.end());
    EXPECT_LE(greens.front(), 1);
    EXPECT_GE(greens.back(), 15);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "OFF") << "the chase leaves the board dark";
}

TEST_F(TesterLive, AttractDemoRunsUntilStoppedThenSaysSoAndLeavesTheBoardDark) {
    std::ostringstream out;
    std::stop_source stop;
    std::thread routine([&] { ArcadeTester::attract_demo(*cab_, stop.get_token(), out); });
    // The rainbow reaches the board.
    const json lit = service_->wait_for_frame(0, [](const json& px) { return px.size() > 16 && px[16] != OFF; });
    EXPECT_FALSE(lit.is_null());
    // A few more steps of it, then the stop: the routine hears it in its
    // pause and ends.
    const std::size_t lit_frames = service_->frame_count();
    EXPECT_FALSE(service_->wait_for_frame(lit_frames, [](const json& px) { return px.size() > 16 && px[16] != OFF; })
                     .is_null());
    const std::size_t asked = service_->frame_count();
    stop.request_stop();
    routine.join();
    EXPECT_EQ(out.str(),
              "[Tester] Running Attract Mode... (Ctrl+C in console to stop)\n[Tester] Attract Mode Stopped.\n");
    // The blackout it sent last reaches the board and stays.
    EXPECT_FALSE(service_->wait_for_frame(asked, [](const json& px) { return shape(px) == "OFF"; }).is_null());
    const auto frames = service_->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(shape(frames.back().pixels), "OFF") << frames.back().pixels.dump();
}

}  // namespace
}  // namespace vx::app

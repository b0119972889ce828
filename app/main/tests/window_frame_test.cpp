/*
 * Checks the steps that place and name the main window, each as a plain function fed with literal
 * input. A monitor listing becomes a rectangle, the desktop's free area cuts it, and the window is
 * fitted inside with or without a frame. The title and the asset search paths are checked the same
 * way, so no display is needed.
 */
#include <gtest/gtest.h>

#include <map>

#include "asset_path.hpp"
#include "vx_testing.hpp"
#include "window_frame.hpp"

namespace vx::app {
namespace {

TEST(FirstMonitor, XrandrListing) {
    // Each entry gives pixels/millimetres per axis and then the offset, so 2560/597x1440/336+0+0
    // yields left 0, top 0, width 2560, height 1440.
    const std::string two = "Monitors: 2\n"
                            " 0: +*DP-1 2560/597x1440/336+0+0  DP-1\n"
                            " 1: +HDMI-1 1920/477x1080/268+2560+0  HDMI-1\n";
    EXPECT_EQ(parse_xrandr_monitor0(two), (ScreenRect{0, 0, 2560, 1440}));
    EXPECT_EQ(parse_xrandr_monitor0("Monitors: 1\n 0: +*eDP 1366/344x768/194+1920+120  eDP\n"),
              (ScreenRect{1920, 120, 1366, 768}));
    // The entry must carry index 0: a monitor numbered 1 is not taken instead, even at offset
    // +0+0.
    EXPECT_EQ(parse_xrandr_monitor0(" 1: +HDMI-1 1920/477x1080/268+0+0  HDMI-1\n"), std::nullopt);
    // A zero-sized monitor counts as no answer, the same as error text.
    EXPECT_EQ(parse_xrandr_monitor0(" 0: +*X 0/0x0/0+0+0  X\n"), std::nullopt);
    EXPECT_EQ(parse_xrandr_monitor0("Can't open display\n"), std::nullopt);
}

TEST(FirstMonitor, PlacementTable) {
    const struct {
        ScreenRect monitor;
        ScreenRect window;
    } cases[] = {
        {{0, 0, 1366, 768}, {0, 0, 1366, 768}},
        {{0, 0, 2560, 1440}, {320, 0, 1920, 1080}},
        {{1920, 40, 2560, 1440}, {2240, 40, 1920, 1080}},
        {{0, 0, 150, 120}, {0, 0, 200, 200}},
    };
    // The window shrinks to the monitor, is centred across and sits at its top: (2560 - 1920) / 2
    // = 320, plus the monitor's own left of 1920 gives 2240. Below 200 by 200 it stops shrinking
    // and starts at the monitor's left edge, not at a negative offset.
    for (const auto& c : cases) {
        const ScreenRect got = fit_main_window(c.monitor, MAIN_WINDOW_W, MAIN_WINDOW_H);
        EXPECT_EQ(got, c.window) << c.monitor.width << "x" << c.monitor.height;
    }
}

// The frame, title bar included, stays inside the area; the client area is
// what is left inside it.
TEST(FirstMonitor, FramedPlacementTable) {
    // Edges run left, top, right, bottom. On 1920x1080 the client is 1920 - 1 - 1 = 1918 wide and
    // 1080 - 27 - 1 = 1052 high, starting at (1, 27).
    const FrameEdges openbox{1, 27, 1, 1};
    const struct {
        ScreenRect area;
        FrameEdges frame;
        ScreenRect client;
    } cases[] = {
        {{0, 0, 1920, 1080}, openbox, {1, 27, 1918, 1052}},
        {{0, 0, 1280, 720}, openbox, {1, 27, 1278, 692}},
        {{0, 0, 2560, 1440}, openbox, {321, 27, 1918, 1052}},
        {{0, 32, 1920, 1048}, openbox, {1, 59, 1918, 1020}},  // a panel along the top
        {{0, 0, 1920, 1080}, {}, {0, 0, 1920, 1080}},
        {{0, 0, 150, 120}, openbox, {1, 27, 200, 200}},
    };
    for (const auto& c : cases) {
        const ScreenRect got = place_framed_window(c.area, MAIN_WINDOW_W, MAIN_WINDOW_H, c.frame);
        EXPECT_EQ(got, c.client) << c.area.width << "x" << c.area.height << "+" << c.area.left << "+" << c.area.top;
    }
    // The desktop's free area cuts the monitor; one lying elsewhere does not.
    EXPECT_EQ(overlap_or_first({0, 0, 1920, 1080}, {0, 0, 1920, 1040}), (ScreenRect{0, 0, 1920, 1040}));
    EXPECT_EQ(overlap_or_first({1920, 0, 1280, 720}, {1920, 24, 1280, 696}), (ScreenRect{1920, 24, 1280, 696}));
    // These two only touch at x = 1920, so the shared width is zero and the first rectangle comes
    // back whole.
    EXPECT_EQ(overlap_or_first({0, 0, 1920, 1080}, {1920, 0, 1280, 720}), (ScreenRect{0, 0, 1920, 1080}));
}

TEST(WindowTitle, RuntimeLabelAndTitle) {
    using Env = std::map<std::string, std::string>;
    auto env_of = [](Env e) -> EnvLookup {
        // The map is captured by value because the lookup outlives this call's argument.
        return [e](const std::string& name) -> std::optional<std::string> {
            auto it = e.find(name);
            if (it == e.end()) return std::nullopt;
            return it->second;
        };
    };
    EXPECT_EQ(_runtime_label(env_of({}), "6.1.0-18-amd64", "Linux"), "Linux");
    EXPECT_EQ(_runtime_label(env_of({}), "6.1.0", ""), "Unknown");
    // The distribution name is trimmed before it joins the label; without one, the interop
    // variable or a Microsoft kernel release still gives plain "WSL".
    EXPECT_EQ(_runtime_label(env_of({{"WSL_DISTRO_NAME", " Ubuntu-22.04 "}}), "6.1.0", "Linux"), "WSL Ubuntu-22.04");
    EXPECT_EQ(_runtime_label(env_of({{"WSL_INTEROP", "/run/WSL/1_interop"}}), "6.1.0", "Linux"), "WSL");
    EXPECT_EQ(_runtime_label(env_of({}), "5.15.90.1-Microsoft-standard-WSL2", "Linux"), "WSL");

    EXPECT_EQ(window_title("v2.0.0", "Linux", ""), "VEXILON [v2.0.0 | Linux]");
    EXPECT_EQ(window_title("v2.0.0", "Linux", "127.0.0.1:6006"), "VEXILON [v2.0.0 | Linux] @ 127.0.0.1:6006");
}

TEST(Assets, LookupOrderAndFallback) {
    testing::TempDir exe;
    testing::TempDir work;
    // The order matters: the program's folder is tried before the working folder, and assets
    // subfolders before the folder itself. Candidates are listed though the test creates none of
    // these files.
    const auto c = asset_candidates(exe.path(), work.path(), "VexilonBanner.png");
    const std::vector<std::filesystem::path> expected{
        exe / "assets" / "VexilonBanner.png", exe / "_internal" / "assets" / "VexilonBanner.png",
        exe / "VexilonBanner.png", work / "assets" / "VexilonBanner.png", work / "VexilonBanner.png"};
    EXPECT_EQ(c, expected);
}

}  // namespace
}  // namespace vx::app

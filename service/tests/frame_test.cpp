/*
 * Checks frame drawing, the viewer text and the two driver classes without real hardware.
 * BoardDriver stands in for a board: draw_frame writes into its pixel buffer, and the tests
 * compare that buffer and the count of shown frames with values worked out by hand. frame() builds
 * the input with a pin map and LED count taken from a named profile. Within a test the same driver
 * is often reused, so what one frame leaves behind is the starting point of the next.
 */
#include <gtest/gtest.h>

#include "lumora/emulator_driver.hpp"
#include "lumora/frame.hpp"
#include "lumora/tracing_driver.hpp"
#include "vx/pinmap.hpp"

#include <cstdlib>
#include <iostream>
#include <sstream>

using namespace vx;
using namespace vx::lumora;

namespace {

// A board that keeps its buffer between frames and counts the frames shown.
class BoardDriver : public LedDriver {
public:
    explicit BoardDriver(int n) : pixels(static_cast<std::size_t>(n), Rgb{0, 0, 0}) {}
    void set(int i, const Rgb& c) override {
        // Indexes off the board are dropped, so a frame naming LED 40 cannot write past the
        // buffer.
        if (i >= 0 && i < led_count()) pixels[static_cast<std::size_t>(i)] = c;
    }
    void set_all(const Rgb& c) override { std::fill(pixels.begin(), pixels.end(), c); }
    bool show() override {
        ++shown;
        return true;
    }
    bool reconnect(const std::optional<std::string>&) override { return true; }
    bool is_connected() const override { return true; }
    void close() override {}
    int led_count() const override { return static_cast<int>(pixels.size()); }
    std::string mode() const override { return "SERIAL"; }
    std::optional<std::string> ser() const override { return std::nullopt; }
    int baud() const override { return 230400; }
    std::optional<std::string> last_port() const override { return std::nullopt; }
    std::optional<std::string> last_error() const override { return std::nullopt; }
    std::optional<std::string> last_hint() const override { return std::nullopt; }

    std::vector<Rgb> pixels;
    int shown = 0;
};

// Shares the LED map and pin map through shared_ptr, as FrameInput holds them. The LED count is
// the profile's minimum, so the driver in a test should be built with a matching size.
FrameInput frame(json mode, std::optional<std::string> anim = std::nullopt, LedMap leds = {},
                 const char* profile = "STANDARD17") {
    FrameInput f;
    f.mode = std::move(mode);
    f.anim_type = std::move(anim);
    f.leds = std::make_shared<LedMap>(std::move(leds));
    const auto p = _pin_map_for_profile(profile);
    f.pin_map = std::make_shared<PinMap>(p.map);
    f.led_count = p.min_leds;
    return f;
}

const Rgb RED{255, 0, 0}, BLUE{0, 0, 255}, BLACK{0, 0, 0};

}  // namespace

TEST(Frame, GameSetsNamedLedsAndKeepsTheRest) {
    BoardDriver d(17);
    // A colour that is not black tells a kept pixel apart from a cleared one.
    d.set_all({9, 9, 9});
    // Names match whatever their case and padding, and a plain number is an LED index. The last
    // four entries match no LED on this board; the final one is also too large for an int.
    draw_frame(d, frame("GAME", std::nullopt,
                        {{"p2_a", RED}, {"  P1_B ", BLUE}, {"3", RED}, {"P9_Q", BLUE}, {"40", BLUE}, {"", RED},
                         {"99999999999999", RED}}));
    EXPECT_EQ(d.shown, 1);
    EXPECT_EQ(d.pixels[6], RED);
    EXPECT_EQ(d.pixels[1], BLUE);
    EXPECT_EQ(d.pixels[3], RED);
    EXPECT_EQ(d.pixels[0], (Rgb{9, 9, 9}));  // kept from the previous frame
    EXPECT_EQ(d.pixels[16], (Rgb{9, 9, 9}));

    // Names that share an LED: the later one in the map wins.
    BoardDriver dev(20);
    draw_frame(dev, frame("GAME", std::nullopt, {{"P1_C", RED}, {"P1_R1", BLUE}}, "DEV20"));
    EXPECT_EQ(dev.pixels[6], BLUE);
    draw_frame(dev, frame("GAME", std::nullopt, {{"TRACKBALL", RED}}, "DEV20"));
    // On this profile the name lights nothing, so no red may appear.
    EXPECT_EQ(std::count(dev.pixels.begin(), dev.pixels.end(), RED), 0);
}

TEST(Frame, ModesAreComparedExactly) {
    BoardDriver d(17);
    d.set_all({5, 5, 5});
    // Wrong case, null and a number are not modes: nothing is drawn and show is not called, even
    // though an animation and an LED are given.
    for (const json& mode : {json("game"), json(nullptr), json(3), json("Idle")}) {
        draw_frame(d, frame(mode, "RAINBOW", {{"P1_A", RED}}));
        EXPECT_EQ(d.shown, 0) << mode.dump();
    }
    // An animation the service does not draw shows the previous frame again.
    for (const char* name : {"TEASE", "led_test", "ALL_OFF"}) {
        draw_frame(d, frame("ANIMATION", name));
        EXPECT_EQ(d.pixels[0], (Rgb{5, 5, 5})) << name;
    }
    // The three unknown animations were still shown, once each; just the drawing was skipped. A
    // missing animation name below behaves the same way and brings the count to 4.
    EXPECT_EQ(d.shown, 3);
    draw_frame(d, frame("ANIMATION"));
    EXPECT_EQ(d.shown, 4);
    draw_frame(d, frame("IDLE"));
    EXPECT_EQ(d.pixels, std::vector<Rgb>(17, BLACK));
}

TEST(Frame, AnimationsFollowPhaseAndClock) {
    BoardDriver d(17);
    auto f = frame("ANIMATION", "RAINBOW");
    f.phase = 0.2;  // the first frame after a start
    draw_frame(d, f);
    // Phase 0.2 moves the wheel on by 1, and neighbouring LEDs lie 10 apart. LED 0 at position 1
    // gives 3 and 255 - 3 = 252; LED 1 at position 11 gives 33 and 222.
    EXPECT_EQ(d.pixels[0], (Rgb{3, 252, 0}));
    EXPECT_EQ(d.pixels[1], (Rgb{33, 222, 0}));
    f.phase = 50.4;  // position of LED 16: (160 + 252) mod 255 = 157
    draw_frame(d, f);
    EXPECT_EQ(d.pixels[16], _wheel(157));

    // The wheel has three stretches of 85 positions, running green to red, red to blue and blue to
    // green, so 255 meets 0 again.
    EXPECT_EQ(_wheel(0), (Rgb{0, 255, 0}));
    EXPECT_EQ(_wheel(85), (Rgb{255, 0, 0}));
    EXPECT_EQ(_wheel(170), (Rgb{0, 0, 255}));
    EXPECT_EQ(_wheel(255), (Rgb{0, 255, 0}));

    f = frame("ANIMATION", "PULSE_BLUE");
    // A quarter turn puts the sine at its peak, which is full brightness. Phase 0 further down is
    // the midpoint, where 127.5 is cut to 127.
    f.phase = 3.14159265358979 / 2;
    draw_frame(d, f);
    EXPECT_EQ(d.pixels[10], (Rgb{0, 0, 255}));
    f.anim_type = "PULSE_GREEN";
    f.phase = 0.0;
    draw_frame(d, f);
    EXPECT_EQ(d.pixels[10], (Rgb{0, 127, 0}));

    f.anim_type = "PLASMA";
    f.phase = 0.0;
    draw_frame(d, f);  // LED 0: v = 0
    // Channels are (sin + 1) * 127 cut to an int: a sine of 0 gives 127, a sine of 1 gives 254,
    // and sin(1.0) gives 233.
    EXPECT_EQ(d.pixels[0], (Rgb{127, 254, static_cast<int>((std::sin(1.0) + 1) * 127)}));

    f.anim_type = "HYPER_STROBE";
    // A tick lasts 0.05 seconds. 1000.049 * 20 is 20000.98, an even tick and white; 1000.051 * 20
    // is 20001.02, an odd one and black. The times sit on either side of the boundary to avoid
    // rounding trouble.
    f.now = 1000.049;  // tick 20000
    draw_frame(d, f);
    EXPECT_EQ(d.pixels[5], (Rgb{255, 255, 255}));
    f.now = 1000.051;  // tick 20001
    draw_frame(d, f);
    EXPECT_EQ(d.pixels[5], BLACK);
}

TEST(Frame, LedTestWalksOneLedByWallClock) {
    ::unsetenv("LUMORA_LED_TEST_STEP_SECONDS");
    EXPECT_DOUBLE_EQ(led_test_step_seconds(), 0.9);
    // Empty and non-numeric values give the default, 0.1 is raised to the minimum of 0.25, and
    // blanks around a number are accepted.
    for (const auto& [value, step] : std::vector<std::pair<const char*, double>>{
             {"", 0.9}, {"0.1", 0.25}, {"word", 0.9}, {" 2 ", 2.0}}) {
        ::setenv("LUMORA_LED_TEST_STEP_SECONDS", value, 1);
        EXPECT_DOUBLE_EQ(led_test_step_seconds(), step) << value;
    }
    ::setenv("LUMORA_LED_TEST_STEP_SECONDS", "1", 1);
    BoardDriver d(17);
    auto f = frame("ANIMATION", "LED_TEST");
    // With one-second steps, the fraction of elapsed sets the brightness as sin(pi * fraction), so
    // .5 is the peak.
    f.elapsed = 0.5;  // step 0: LED 0 red at full intensity
    draw_frame(d, f);
    EXPECT_EQ(d.pixels[0], RED);
    EXPECT_EQ(std::count(d.pixels.begin(), d.pixels.end(), BLACK), 16);
    // Each LED takes four steps, the last of them white: 7 = 1 * 4 + 3 means LED 1, fourth colour.
    f.elapsed = 7.5;  // step 7: LED 1 white
    draw_frame(d, f);
    EXPECT_EQ(d.pixels[1], (Rgb{255, 255, 255}));
    EXPECT_EQ(d.pixels[0], BLACK);
    f.elapsed = 68.5;  // 68 steps = one cycle of 17 LEDs: back to LED 0 red
    draw_frame(d, f);
    EXPECT_EQ(d.pixels[0], RED);
    // Step 2 is blue, a quarter of the way in: 255 * sin(pi/4) is 180.3, cut to 180.
    f.elapsed = 2.25;  // LED 0 blue at sin(pi/4)
    draw_frame(d, f);
    EXPECT_EQ(d.pixels[0], (Rgb{0, 0, 180}));
    ::unsetenv("LUMORA_LED_TEST_STEP_SECONDS");
}

TEST(ViewerFrame, TwentyClampedEntriesWithoutBlanks) {
    std::vector<Rgb> pixels(17, BLACK);
    pixels[3] = {300, -1, 7};
    const std::string text = viewer_frame_text(pixels);
    const json parsed = json::parse(text);
    // The 17 pixels are padded with black to the viewer's fixed 20.
    ASSERT_EQ(parsed["pixels"].size(), 20u);
    EXPECT_EQ(parsed["pixels"][3], json::array({255, 0, 7}));
    EXPECT_EQ(parsed["pixels"][19], json::array({0, 0, 0}));
    EXPECT_EQ(text.find(' '), std::string::npos);
    json expected = json::object();
    expected["pixels"] = parsed["pixels"];
    EXPECT_EQ(text, dump_tight(expected));
    // Twenty entries of 7 characters, 19 commas and 13 characters of wrapping make 172. With
    // 13-character entries the total is 292, which shows that 32 pixels are cut to 20.
    EXPECT_EQ(viewer_frame_text(std::vector<Rgb>(20, BLACK)).size(), 172u);
    EXPECT_EQ(viewer_frame_text(std::vector<Rgb>(32, Rgb{255, 255, 255})).size(), 292u);

    TrevloEmulatorDriver drv("  ", 9, 20);
    EXPECT_EQ(drv.host, "127.0.0.1");
    // 20 and -1 are the nearest indexes outside a 20-LED strip; neither may change a pixel.
    drv.set(20, RED);
    drv.set(-1, RED);
    EXPECT_EQ(drv.pixels, std::vector<Rgb>(20, BLACK));
    EXPECT_EQ(drv.last_hint(), "Trevlo emulator UDP 127.0.0.1:9");
    EXPECT_TRUE(drv.is_connected());
    drv.close();
    EXPECT_FALSE(drv.is_connected());
    EXPECT_FALSE(drv.show());
    EXPECT_TRUE(drv.reconnect(std::nullopt));
}

TEST(TracingDriver, PrintsOneLinePerFrame) {
    std::ostringstream captured;
    // The trace lines go to std::cout, so its buffer is swapped for the test. It must be put back
    // before captured is destroyed, or std::cout would keep a dangling pointer.
    auto* previous = std::cout.rdbuf(captured.rdbuf());
    {
        TracingDriver d(std::make_unique<BoardDriver>(17));
        d.set(0, RED);
        d.set(1, BLUE);
        // Setting LED 0 again updates its entry, so the line reports two changes, not three.
        d.set(0, RED);
        d.show();
        d.set_all(BLACK);
        // A change made after set_all reaches the wrapped driver but does not appear in the line,
        // which names just the fill.
        d.set(4, RED);
        d.show();
        // Nothing was set since the last show, so the record must be empty.
        d.show();
        // Eight changes are counted, but the sample stops at six.
        for (int i = 0; i < 8; ++i) d.set(i, {i, i, i});
        d.show();
        d.reconnect(std::nullopt);
        d.reconnect(std::string("COM3"));
        d.close();
        EXPECT_EQ(d.baud(), 230400);  // attributes come from the wrapped driver
    }
    std::cout.rdbuf(previous);
    std::vector<std::string> lines;
    std::istringstream in(captured.str());
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(" [Lumora][DRV] ");
        // The stamp takes 19 characters and the tag with its blanks 15, so the message starts at
        // at + 15.
        ASSERT_EQ(at, 19u) << line;  // after the time stamp
        lines.push_back(line.substr(at + 15));
    }
    const std::vector<std::string> expected = {
        "show(changed=2 sample=[(0, (255, 0, 0)), (1, (0, 0, 255))])",
        "show(set_all=(0, 0, 0))",
        "show(changed=0 sample=[])",
        "show(changed=8 sample=[(0, (0, 0, 0)), (1, (1, 1, 1)), (2, (2, 2, 2)), (3, (3, 3, 3)), (4, (4, 4, 4)), "
        "(5, (5, 5, 5))])",
        "reconnect(port=None)",
        "reconnect(port='COM3')",
        "close()",
    };
    EXPECT_EQ(lines, expected);
}

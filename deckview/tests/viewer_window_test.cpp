// The viewer's window in this process: real UDP frames to its port, pixels
// read back from a grab of its canvas.

#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>
#include <regex>

#include "deckview/trevlo_emulator.hpp"
#include "deckview/viewer_options.hpp"
#include "viewer_test_support.hpp"
#include "vx_testing.hpp"

namespace vx::deckview {
namespace {

using namespace std::chrono_literals;
using testing::frame_with;
using testing::read_text;
using testing::TempDir;
using testing::UdpSender;
using testing::wait_until;
using testing::write_text;

// The colour expected at the centre of an LED that is not lit.
const QColor OFF("#1a1a1a");

// Opens real viewer windows on a port and log file of the test's own, feeds them datagrams and
// reads pixels back in canvas coordinates.
class ViewerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensure_qt_app();
        port = testing::free_udp_port();
        log = dir / "logs" / "deckview.log";
    }

    // Opens a window 400 wide, not on top and without a design file, on the current value of port.
    // It returns only when the listener is bound and the canvas has been laid out, as earlier
    // frames would be lost and earlier positions meaningless. The check is EXPECT because gtest's
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<TrevloStandaloneEmulator> open(const fs::path& image, std::optional<fs::path> layout = {}) {
        auto w =
            std::make_unique<TrevloStandaloneEmulator>(image, "127.0.0.1", port, 400, false, layout, std::nullopt, log);
        w->show();
        EXPECT_TRUE(wait_until([&] { return w->receiver().bound() && w->canvas()->width() > 1; }, 3s));
        return w;
    }

    // Sends one datagram and waits until the window has applied `expected` frames.
    bool send_and_wait(TrevloStandaloneEmulator& w, const std::string& datagram, long long expected) {
        // The temporary sender closes its socket at the end of this statement, when the datagram
        // has already been handed to the system. The expected number is the window's total since
        // it opened, not the number sent by this call.
        UdpSender(port).send(datagram);
        return wait_until([&] { return w.applied_frames() >= expected; }, 2s);
    }

    static QImage grab(TrevloStandaloneEmulator& w) {
        testing::pump_events(20ms);  // let the queued repaint happen
        return w.canvas()->grab().toImage();
    }

    // The LED's circle is in canvas coordinates, so the image must be a picture of the canvas
    // alone and not of the whole window.
    static QColor centre(const QImage& img, const TrevloStandaloneEmulator& w, int led) {
        const LedCircle c = w.led_circle(led);
        return img.pixelColor(c.cx, c.cy);
    }

    TempDir dir;
    int port = 0;
    fs::path log;
};

TEST_F(ViewerWindow, DrawsLitClampedBadAndMissingEntries) {
    auto w = open(dir / "none.png");
    // 17 entries: LEDs 18 to 20 get nothing.
    std::string pixels = R"([255,0,0],[300,-5,12.7],[1,2],"oops",[0,255,0],[2,2,2],[3,2,2])";
    // Seven entries above and ten here make 17.
    for (int k = 8; k <= 17; ++k) pixels += ",[0,0,255]";
    ASSERT_TRUE(send_and_wait(*w, R"({"pixels":[)" + pixels + "]}", 1));

    const QImage img = grab(*w);
    const std::vector<std::pair<int, QColor>> expected = {{1, QColor(255, 0, 0)},
                                                          {2, QColor(255, 0, 12)},
                                                          {3, OFF},
                                                          {4, OFF},
                                                          {5, QColor(0, 255, 0)},
                                                          {6, OFF},  // (2, 2, 2) counts as off
                                                          {7, QColor(3, 2, 2)},
                                                          {18, OFF},
                                                          {19, OFF},
                                                          {20, OFF}};
    for (const auto& [led, colour] : expected) EXPECT_EQ(centre(img, *w, led), colour) << "LED " << led;
    for (int led = 8; led <= 17; ++led) EXPECT_EQ(centre(img, *w, led), QColor(0, 0, 255)) << "LED " << led;

    // Lit LEDs carry a glow ring of their colour beyond the lens; off ones do not.
    auto ring = [&](int led) {
        const LedCircle c = w->led_circle(led);
        // Four pixels to the right of the lens edge, on the row of its centre.
        return img.pixelColor(c.cx + c.r + 4, c.cy);
    };
    EXPECT_EQ(ring(1), QColor(255, 0, 0));
    EXPECT_EQ(ring(7), QColor(3, 2, 2));
    EXPECT_NE(ring(3), OFF);
    EXPECT_NE(ring(3), QColor(255, 0, 0));
}

TEST_F(ViewerWindow, DropsMalformedDatagramsWithoutCounting) {
    auto w = open(dir / "none.png");
    ASSERT_TRUE(send_and_wait(*w, frame_with({{1, {255, 0, 0}}}), 1));

    UdpSender sender(port);
    // In turn: text that is not JSON, a very long datagram, pixels that are not an array, an array
    // at the top level, and an object without its closing brace. The 65000 bytes still fit into
    // one IPv4 datagram, so that one is really sent.
    for (const std::string& junk : {std::string("not json"), std::string(65000, 'x'), std::string(R"({"pixels": 5})"),
                                    std::string("[[0,255,0]]"), std::string(R"({"pixels":[[0,255,0]])")})
        sender.send(junk);
    // A frame near the datagram limit still counts.
    json big = json::parse(frame_with({{1, {0, 255, 0}}}));
    big["pad"] = std::string(60000, ' ');
    // Sent after the junk on the same socket, so the wait below covers the whole batch.
    sender.send(dump_tight(big));

    ASSERT_TRUE(wait_until([&] { return w->applied_frames() >= 2; }, 2s));
    // The wait above ends as soon as the count reaches 2. This pause gives a wrongly counted
    // datagram time to show up before the exact comparison.
    testing::pump_events(200ms);
    EXPECT_EQ(w->applied_frames(), 2);
    EXPECT_EQ(w->receiver().frames_received(), 2);
    // The first frame made LED 1 red, so green shows that the second count came from the large
    // frame and not from junk.
    EXPECT_EQ(centre(grab(*w), *w, 1), QColor(0, 255, 0));
}

TEST_F(ViewerWindow, WaitingThenLiveThenStaleThenLiveAgain) {
    auto w = open(dir / "none.png");
    const std::string udp = "UDP 127.0.0.1:" + std::to_string(port);
    // The text is awaited rather than read at once, because the status is refreshed while events
    // run.
    ASSERT_TRUE(wait_until([&] { return w->detail_text().endsWith("no frames yet"); }, 1s));
    EXPECT_EQ(w->status_text(), "WAITING FOR LUMORA FRAMES");
    EXPECT_EQ(w->detail_text().toStdString(), udp + " | no frames yet");

    // The times taken before sending and after applying enclose the moment of arrival. The check
    // that the feed is still live counts from the later one and the check that it is stale from
    // the earlier one, so a slow machine cannot make the stale check fail for a viewer that keeps
    // the one-second limit.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(send_and_wait(*w, frame_with({{3, {9, 9, 9}}}), 1));
    const auto applied = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return w->status_text() == "LIVE FEED FROM LUMORA"; }, 1s));
    EXPECT_TRUE(std::regex_match(w->detail_text().toStdString(), std::regex(udp + R"( \| frames=1 \| last=0\.\d\ds)")))
        << w->detail_text().toStdString();

    // Still live most of a second later, stale only once a second has passed.
    wait_until([&] { return std::chrono::steady_clock::now() - applied >= 800ms; }, 1s);
    EXPECT_EQ(w->status_text(), "LIVE FEED FROM LUMORA");
    ASSERT_TRUE(wait_until([&] { return w->status_text() == "STALE FEED FROM LUMORA"; }, 2s));
    EXPECT_GT(std::chrono::steady_clock::now() - sent, 1000ms);
    EXPECT_TRUE(std::regex_match(w->detail_text().toStdString(), std::regex(udp + R"( \| frames=1 \| last=1\.\d\ds)")));

    // The same colours as before: a repeated frame also renews the feed's age and brings it back
    // to live.
    ASSERT_TRUE(send_and_wait(*w, frame_with({{3, {9, 9, 9}}}), 2));
    ASSERT_TRUE(wait_until([&] { return w->status_text() == "LIVE FEED FROM LUMORA"; }, 1s));
    EXPECT_NE(w->detail_text().indexOf("frames=2"), -1);
}

// What the window system holds for the window, read without painting anew
// (a grab of the widget would run its paint event).
QImage on_screen(TrevloStandaloneEmulator& w) {
    const QWidget* c = w.canvas();
    // The screen grab takes positions relative to the window, so the canvas corner has to be
    // translated first.
    const QPoint at = c->mapTo(&w, QPoint(0, 0));
    return w.screen()->grabWindow(w.winId(), at.x(), at.y(), c->width(), c->height()).toImage();
}

TEST_F(ViewerWindow, IdenticalFramesCountButDrawNothing) {
    QImage solid(64, 40, QImage::Format_RGB32);
    solid.fill(QColor("#204060"));
    const fs::path picture = dir / "board.png";
    ASSERT_TRUE(solid.save(QString::fromStdString(picture.string())));
    auto w = open(picture);
    const std::string lit = frame_with({{1, {255, 0, 0}}, {5, {0, 255, 0}}, {12, {0, 0, 255}}});
    ASSERT_TRUE(send_and_wait(*w, lit, 1));
    // Lets the paint for the first frame finish, so that it is not counted against the repeats
    // below.
    testing::pump_events(50ms);
    const long long paints = w->board_canvas().paint_count();
    const QImage before = on_screen(*w);
    ASSERT_FALSE(before.isNull());
    EXPECT_EQ(centre(before, *w, 5), QColor(0, 255, 0));

    // Repeats over more than one status refresh: counted, not drawn.
    UdpSender sender(port);
    for (int i = 0; i < 5; ++i) sender.send(lit);
    // One frame from before and five repeats make 6.
    ASSERT_TRUE(wait_until([&] { return w->applied_frames() >= 6; }, 2s));
    testing::pump_events(700ms);
    EXPECT_EQ(w->applied_frames(), 6);
    EXPECT_EQ(w->receiver().frames_received(), 6);
    EXPECT_NE(w->detail_text().indexOf("frames=6"), -1) << w->detail_text().toStdString();
    EXPECT_EQ(w->board_canvas().paint_count(), paints);
    EXPECT_EQ(on_screen(*w), before);

    // One changed LED repaints its own box, and the result is what a full
    // repaint of the canvas shows.
    const LedCircle five = w->led_circle(5);
    // Only LED 5 differs from the last frame, going from green to yellow. LEDs 1 and 12 are sent
    // again unchanged and must not cause painting.
    ASSERT_TRUE(send_and_wait(*w, frame_with({{1, {255, 0, 0}}, {5, {255, 255, 0}}, {12, {0, 0, 255}}}), 7));
    testing::pump_events(50ms);
    EXPECT_EQ(w->board_canvas().paint_count(), paints + 1);
    // The painted area must lie wholly inside the box of LED 5, so a repaint of the full canvas
    // would fail here.
    EXPECT_TRUE(BoardCanvas::led_box(five).contains(w->board_canvas().last_painted()))
        << w->board_canvas().last_painted().x() << "," << w->board_canvas().last_painted().y();
    // Has to be read before the forced repaint. Since repaint() paints at once, the second reading
    // shows a full drawing, and equal images mean the partial one left no stale pixels.
    const QImage partial = on_screen(*w);
    EXPECT_EQ(centre(partial, *w, 5), QColor(255, 255, 0));
    EXPECT_EQ(centre(partial, *w, 1), QColor(255, 0, 0));
    w->canvas()->repaint();
    EXPECT_EQ(partial, on_screen(*w));
}

TEST_F(ViewerWindow, PictureOrPlainBoard) {
    QImage solid(64, 40, QImage::Format_RGB32);
    solid.fill(QColor("#204060"));
    const fs::path good = dir / "good.png";
    ASSERT_TRUE(solid.save(QString::fromStdString(good.string())));
    const fs::path broken = dir / "broken.png";
    // Starts like a PNG but cannot be decoded, so the file exists and loading still fails. It must
    // end like an absent file, with the plain board and the same log line.
    write_text(broken, "\x89PNG but not really");

    struct Case {
        fs::path image;
        bool shown;
        std::string log_line;
    };
    for (const Case& c :
         {Case{good, true, "background loaded size=(64, 40) path='" + good.string() + "'"},
          Case{broken, false, "background missing path='" + broken.string() + "'"},
          Case{dir / "absent.png", false, "background missing path='" + (dir / "absent.png").string() + "'"}}) {
        SCOPED_TRACE(c.image.string());
        auto w = open(c.image);
        const QImage img = grab(*w);
        const IntRect b = w->placement().board;
        // Ten pixels in from the left and bottom edges, well away from the text at the top left.
        const QColor board_pixel = img.pixelColor(b.x + 10, b.y + b.h - 10);
        EXPECT_EQ(board_pixel, c.shown ? QColor("#204060") : QColor("#0b0f18"));
        for (int led = 1; led <= 20; ++led) EXPECT_EQ(centre(img, *w, led), OFF) << "LED " << led;

        // The missing-picture text sits near the board's top-left corner.
        int text_pixels = 0;
        // Counts bright, bluish pixels in a strip 160 by 24. The picture's colour (32, 64, 96) and
        // the plain board's (11, 15, 24) are far below all three limits, so neither background
        // adds to the count.
        for (int y = b.y; y < b.y + 24; ++y)
            for (int x = b.x; x < b.x + 160; ++x) {
                const QColor p = img.pixelColor(x, y);
                if (p.blue() > 180 && p.green() > 150 && p.red() > 100) ++text_pixels;
            }
        EXPECT_EQ(text_pixels > 20, !c.shown) << text_pixels;
        // All cases write to the same log, but each line holds its own path, so a line from an
        // earlier case cannot satisfy a later one.
        EXPECT_NE(read_text(log).find(c.log_line), std::string::npos);
        // Closes this window before the next case opens one, which then gets a new port.
        w.reset();
        port = testing::free_udp_port();
    }
}

TEST_F(ViewerWindow, LayoutFileMovesAndShrinksLeds) {
    const fs::path layout = dir / "layout.json";
    // OUT_05 gives rel_x as text and rel_y as a number, and the text has to work like a number.
    // OUT_01 sets only a radius.
    write_text(layout, R"({"OUT_01": {"rel_r": 0.002}, "OUT_05": {"rel_x": "0.05", "rel_y": 0.9}})");
    auto w = open(dir / "none.png", layout);
    ASSERT_TRUE(send_and_wait(*w, frame_with({{5, {0, 255, 0}}}), 1));
    const QImage img = grab(*w);

    const IntRect area = w->placement().area;
    const LedCircle moved = w->led_circle(5);
    // The offset is cut to whole pixels: in an area 390 wide, 0.05 gives 19.5 and so 19.
    EXPECT_EQ(moved.cx, area.x + static_cast<int>(0.05 * area.w));
    EXPECT_EQ(img.pixelColor(moved.cx, moved.cy), QColor(0, 255, 0));
    // The built-in place of LED 5 must no longer be green, which shows that the LED was moved and
    // not drawn twice.
    const LedCircle builtin = place_led(area, _fallback_layout().at(5));
    EXPECT_NE(img.pixelColor(builtin.cx, builtin.cy), QColor(0, 255, 0));

    // Radius 4 at the least: the lens covers two pixels off centre, not six.
    const LedCircle tiny = w->led_circle(1);
    // In a window 400 wide, 0.002 is less than one pixel, so the radius must be raised to the
    // minimum.
    EXPECT_EQ(tiny.r, 4);
    EXPECT_EQ(img.pixelColor(tiny.cx + 2, tiny.cy), OFF);
    EXPECT_NE(img.pixelColor(tiny.cx + 6, tiny.cy), OFF);
}

TEST_F(ViewerWindow, SizeAndTopmostFromTheCommandLine) {
    const fs::path design = dir / "design.json";
    write_text(design, R"({"native_size": {"width": 1320, "height": 550}})");
    struct Case {
        std::vector<std::string> args;
        QSize size;
        bool top;
    };
    // A width of 100 is expected to become 260, so the command line cannot make the window smaller
    // than that. At 800 wide the 1320 by 550 design sets the height.
    for (const Case& c : {Case{{}, {400, 304}, true}, Case{{"--width", "100", "--no-always-on-top"}, {260, 246}, false},
                          Case{{"--design", design.string(), "--width", "800"}, {800, 398}, true}}) {
        const ParsedArgs parsed = parse_viewer_args(c.args, dir / "deckview", nullptr);
        ASSERT_EQ(parsed.outcome, ParsedArgs::Outcome::Run);
        const ViewerOptions& o = parsed.options;
        // Everything but the port comes from the parsed options. A free port replaces the parsed
        // one, so a viewer already running on the machine does not get in the way.
        TrevloStandaloneEmulator w(o.image, o.udp_host, testing::free_udp_port(), o.width, o.always_on_top, o.layout,
                                   o.design, o.log_file);
        w.show();
        wait_until([&] { return w.canvas()->width() > 1; }, 2s);
        EXPECT_EQ(w.size(), c.size);
        EXPECT_EQ(w.windowTitle(), "Trevlo Standalone Emulator");
        EXPECT_EQ(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint), c.top);
        // The board keeps the design's aspect inside the canvas.
        const IntRect b = w.placement().board;
        // Whole pixels cannot meet the ratio exactly: a 2.4 design drawn at 400 by 167 gives about
        // 2.395.
        EXPECT_NEAR(static_cast<double>(b.w) / b.h, w.board_size().aspect(), 0.02);
    }
    // The default log lives in the data folder above the program's folder.
    EXPECT_NE(read_text(dir / "data" / "logs" / "deckview.log").find("startup image='"), std::string::npos);
}

TEST_F(ViewerWindow, PortInUseKeepsWaitingAndLogsWhy) {
    // Takes the port before the window opens, so the viewer's own bind has to fail.
    testing::UdpListener holder(port);
    // Built by hand because open() waits for a bound listener, which can never happen here.
    auto w = std::make_unique<TrevloStandaloneEmulator>(dir / "none.png", "127.0.0.1", port, 400, false, std::nullopt,
                                                        std::nullopt, log);
    w->show();
    ASSERT_TRUE(wait_until([&] { return w->receiver().finished(); }, 2s));
    // Lets events run on after the failure, so the check sees a settled status. The window only
    // goes on waiting, and the reason is found in the log.
    testing::pump_events(400ms);
    EXPECT_EQ(w->status_text(), "WAITING FOR LUMORA FRAMES");
    EXPECT_TRUE(w->detail_text().endsWith("| no frames yet"));
    const std::string text = read_text(log);
    const auto why = text.find("udp listener failed on 127.0.0.1:" + std::to_string(port) +
                               " | std::system_error: bind: Address already in use");
    ASSERT_NE(why, std::string::npos) << text;
    EXPECT_NE(text.find("udp listener stopped", why), std::string::npos);
}

}  // namespace
}  // namespace vx::deckview

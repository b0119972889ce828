#include "deckview/viewer_frame.hpp"

#include "deckview/udp_receiver.hpp"

#include "vx_testing.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vx::deckview {
namespace {

constexpr Rgb BLACK{0, 0, 0};

TEST(ViewerFrameParse, DropsEveryShapeButAnObjectWithPixelList) {
    for (const char* datagram : {"", "not json", "[[1,2,3]]", "{}", R"({"pixels": 5})", R"({"pixels": {"0": [1,2,3]}})",
                                 R"({"pixels": "[[1,2,3]]"})", R"({"pixels": [[1,2,3]])"})
        EXPECT_FALSE(parse_viewer_frame(datagram)) << datagram;
}

TEST(ViewerFrameParse, EntriesLightTheirOwnLedOnly) {
    const auto frame = parse_viewer_frame(
        R"({"pixels": [[255,0,0], [300,-5,12.7], [1,2], "oops", [1,"x",3], [" 10 ","20","30"], [4,5,6,7], null,)"
        R"( [1e300,-1e300,0], [true,0,0], [0,0,255]]})");
    ASSERT_TRUE(frame);
    const ViewerFrame& f = *frame;
    EXPECT_EQ(f[0], (Rgb{255, 0, 0}));
    EXPECT_EQ(f[1], (Rgb{255, 0, 12}));  // cut, then held within 0..255
    EXPECT_EQ(f[2], BLACK);                    // too short
    EXPECT_EQ(f[3], BLACK);                    // not a list
    EXPECT_EQ(f[4], BLACK);                    // a word among the components
    EXPECT_EQ(f[5], (Rgb{10, 20, 30}));  // whole numbers written as text
    EXPECT_EQ(f[6], (Rgb{4, 5, 6}));     // extra items ignored
    EXPECT_EQ(f[7], BLACK);
    EXPECT_EQ(f[8], (Rgb{255, 0, 0}));
    EXPECT_EQ(f[9], BLACK);  // a boolean is no number
    EXPECT_EQ(f[10], (Rgb{0, 0, 255}));
    for (size_t k = 11; k < f.size(); ++k) EXPECT_EQ(f[k], BLACK) << "missing entry " << k + 1;
}

TEST(ViewerFrameParse, OnlyTheFirstTwentyEntriesCount) {
    std::string pixels;
    for (int k = 1; k <= 25; ++k) pixels += (k > 1 ? "," : "") + std::string("[") + std::to_string(k) + ",0,0]";
    const auto frame = parse_viewer_frame(R"({"pixels":[)" + pixels + "]}");
    ASSERT_TRUE(frame);
    for (int k = 0; k < 20; ++k) EXPECT_EQ((*frame)[k], (Rgb{k + 1, 0, 0}));
}

TEST(ViewerFrameParse, BadUtf8ElsewhereDoesNotCostTheFrame) {
    const auto frame = parse_viewer_frame("{\"note\": \"caf\xe9\xff\", \"pixels\": [[1,2,3]]}");
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)[0], (Rgb{1, 2, 3}));
}

TEST(FrameDecoder, ARepeatedDatagramReusesItsFrameWithoutParsing) {
    FrameDecoder d;
    const std::string red = R"({"pixels":[[255,0,0]]})";
    ASSERT_TRUE(d.decode(red));
    EXPECT_EQ((*d.decode(red))[0], (Rgb{255, 0, 0}));
    EXPECT_EQ(d.parsed(), 1);
    // One byte different is a new frame; a repeated bad datagram stays bad.
    EXPECT_EQ((*d.decode(R"({"pixels":[[255,0,1]]})"))[0], (Rgb{255, 0, 1}));
    EXPECT_FALSE(d.decode("{\"pixels\":"));
    EXPECT_FALSE(d.decode("{\"pixels\":"));
    EXPECT_EQ((*d.decode(red))[0], (Rgb{255, 0, 0}));
    EXPECT_EQ(d.parsed(), 4);
}

void send_datagram(int port, const std::string& text) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(fd);
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The receive thread waits in a blocking receive: a stop must end that wait
// at once, on a socket bound to one address or to all of them.
TEST(UdpReceiver, StopEndsABlockedReceiveAtOnce) {
    using namespace std::chrono_literals;
    for (const char* host : {"127.0.0.1", "0.0.0.0"}) {
        SCOPED_TRACE(host);
        testing::TempDir dir;
        ViewerLog log(dir / "deckview.log");
        const int port = testing::free_udp_port();
        std::atomic<int> frames{0};
        UdpReceiver rx(host, port, log, [&](const ViewerFrame&) { frames.fetch_add(1); });
        rx.start();
        ASSERT_TRUE(wait_for([&] { return rx.bound(); }, 2s));
        // Frames arrive until the stop; an empty datagram from elsewhere is no frame.
        send_datagram(port, "");
        send_datagram(port, R"({"pixels":[[1,2,3]]})");
        ASSERT_TRUE(wait_for([&] { return frames.load() == 1; }, 2s));
        std::this_thread::sleep_for(50ms);  // blocked in its receive again
        const auto asked = std::chrono::steady_clock::now();
        rx.request_stop();
        EXPECT_TRUE(wait_for([&] { return rx.finished(); }, 250ms));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 250ms);
        rx.join();
        EXPECT_EQ(rx.frames_received(), 1);
    }
}

}  // namespace
}  // namespace vx::deckview

// The real deckview program, installed into a temporary application root.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "viewer_test_support.hpp"
#include "vx_testing.hpp"
#ifdef DECKVIEW_HAVE_XCB
#include "x11_session.hpp"
#endif

namespace vx::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Matches exactly 20 characters, from the first digit to the space after the seconds, so the log
// test can drop the stamp with substr(20).
const std::string STAMP = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )";

// The constructor copies in the program but only names the deck and log paths. A test that skips
// add_shipped_deck runs without a background picture, and the viewer then logs "background
// missing".
struct Installed {
    TempDir root;
    fs::path exe;
    fs::path deck;
    fs::path log;
    Installed() {
        exe = install_program(root.path(), "deckview/deckview");
        deck = root / "data" / "decks" / "Trevlo";
        log = root / "data" / "logs" / "deckview.log";
    }
    // The board files the build lays out, as an installation would hold them.
    void add_shipped_deck() {
        fs::create_directories(deck);
        for (const char* name : {"background.png", "layout.json"})
            fs::copy_file(build_root() / "assets" / "decks" / "Trevlo" / name, deck / name);
    }
};

// The extras are applied last, so they can replace the offscreen platform. A null value becomes an
// empty optional, because a std::string cannot be built from a null pointer.
EnvChanges env_with(std::initializer_list<std::pair<const char*, const char*>> extra) {
    EnvChanges env = clean_env();
    env["QT_QPA_PLATFORM"] = "offscreen";
    for (const auto& [k, v] : extra) env[k] = v ? std::optional<std::string>(v) : std::nullopt;
    return env;
}

// Polls a file that another process writes, so no Qt events are run here. The text is looked for
// before the clock is checked, so even a zero time-out gets one look.
bool wait_for_file_text(const fs::path& path, const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (read_text(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(ViewerProgram, LogsStartUpThePictureAndEvery120thFrame) {
    Installed app;
    app.add_shipped_deck();
    const int port = free_udp_port();
    const std::string p = std::to_string(port);
    Process viewer({app.exe.string(), "--udp-port", p}, env_with({}));
    // Frames sent before the port is bound would be lost and spoil the count, so sending starts
    // only after this line appears.
    ASSERT_TRUE(viewer.wait_for_output("udp listener bound on 127.0.0.1:" + p, 20s)) << viewer.out() << viewer.err();

    // Loopback may drop a datagram when the viewer falls behind on a loaded
    // machine; a line that does not come is topped up one frame at a time,
    // which can only overshoot by a few frames, far from the next line.
    UdpSender sender(port);
    // Shared by both calls of the lambda, so counting goes on where it stopped. If 3 of the first
    // 120 datagrams are lost, the first call ends with sent at 123, and the second sends 117 more
    // before it tops up again. The LED number 1 + sent % 20 steps from 1 to 20 and round again, so
    // neighbouring frames always differ.
    int sent = 0;
    const auto send_until_logged = [&](int count) {
        for (; sent < count; ++sent) {
            sender.send(frame_with({{1 + sent % 20, {255, 255, 255}}}));
            std::this_thread::sleep_for(1ms);
        }
        const std::string line = "udp frames received=" + std::to_string(count);
        for (int extra = 0; extra < 20; ++extra, ++sent) {
            if (wait_for_file_text(app.log, line, 2s)) return true;
            sender.send(frame_with({{1 + sent % 20, {255, 255, 255}}}));
        }
        // The twentieth extra frame goes out after the last check in the loop, so it needs one
        // more wait of its own.
        return wait_for_file_text(app.log, line, 2s);
    };
    ASSERT_TRUE(send_until_logged(120)) << read_text(app.log);
    ASSERT_TRUE(send_until_logged(240)) << read_text(app.log);

    const std::string d = app.deck.string();
    // The order matters, since lines are compared by index. The design path is part of the
    // start-up line although add_shipped_deck copies no design.json.
    const std::vector<std::string> expected = {
        "startup image='" + d + "/background.png' udp=127.0.0.1:" + p + " width=400 layout='" + d +
            "/layout.json' design='" + d + "/design.json'",
        "background loaded size=(2638, 1600) path='" + d + "/background.png'",
        "udp listener starting on 127.0.0.1:" + p,
        "udp listener bound on 127.0.0.1:" + p,
        "udp frames received=120",
        "udp frames received=240",
    };
    const std::string log = read_text(app.log);
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // An exact count also shows that nothing else is logged, such as a line for each frame. It has
    // to be fatal, because the loop below indexes expected by the log's line number.
    ASSERT_EQ(lines.size(), expected.size()) << log;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(STAMP + ".*"))) << lines[i];
        EXPECT_EQ(lines[i].substr(20), expected[i]);
    }
    // The console carries the same lines behind the viewer's prefix.
    EXPECT_NE(viewer.out().find("[TrevloEmu] "), std::string::npos);
    EXPECT_TRUE(std::regex_search(viewer.out(), std::regex(R"(\[TrevloEmu\] )" + STAMP + "udp frames received=240")));
}

TEST(ViewerProgram, CommandLineErrorsAndHelp) {
    Installed app;
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out_has, err_has;
    };
    // Help ends with code 0 and a bad command line with code 2. Each case needs at least one
    // argument, because args[0] labels the failure message.
    for (const Case& c : std::vector<Case>{
             {{"--help"}, 0, "Standalone Trevlo LED board emulator (UDP viewer)", ""},
             {{"--udp-port", "seven"}, 2, "", "deckview: error: argument --udp-port: invalid int value: 'seven'"},
             {{"--width", "wide"}, 2, "", "usage: deckview"},
             {{"--always-on-top", "--no-always-on-top"}, 2, "", "not allowed with argument --always-on-top"}}) {
        std::vector<std::string> argv = {app.exe.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const RunResult r = run(argv, env_with({}), 10s);
        EXPECT_EQ(r.exit_code, c.code) << c.args[0];
        EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    // Nothing was started, so nothing was logged.
    EXPECT_FALSE(fs::exists(app.log));
}

#ifdef DECKVIEW_HAVE_XCB

// Each test gets its own X server and connection. The client is declared after the server, so it
// is destroyed first and disconnects while the server still runs.
class ViewerOnXServer : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so no test meets a null client.
        if (!x.ok()) GTEST_SKIP() << "Xvfb is not available";
        client = std::make_unique<XClient>(x.display());
        ASSERT_TRUE(client->ok());
    }
    // Platform and display are set after the extras, so a test cannot override them by accident.
    EnvChanges env(std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
        EnvChanges e = env_with(extra);
        e["QT_QPA_PLATFORM"] = "xcb";
        e["DISPLAY"] = x.display();
        return e;
    }
    XvfbServer x;
    std::unique_ptr<XClient> client;
};

TEST_F(ViewerOnXServer, WindowSizeAndStacking) {
    Installed app;
    const fs::path design = app.root / "design.json";
    write_text(design, R"({"native_size": {"width": 1320, "height": 550}})");
    struct Case {
        std::vector<std::string> args;
        const char* env_top;
        std::pair<int, int> size;
        bool above;
        std::optional<std::pair<int, int>> at = std::nullopt;
    };
    // With no variable and no flag the window is on top. "Off" and "off" both turn that off, but
    // the --always-on-top flag wins over the variable, as the third case shows. A width of 100 is
    // expected to come out as 260, so small requests are raised. Only the last case asks for a
    // position, and only there is it compared.
    for (const Case& c : std::vector<Case>{{{}, nullptr, {400, 304}, true},
                                           {{"--width", "100"}, "Off", {260, 246}, false},
                                           {{"--design", design.string(), "--always-on-top"}, "off", {400, 246}, true},
                                           {{"--width", "640"}, nullptr, {640, 450}, true},
                                           // The toolkit's own placement option.
                                           {{"-qwindowgeometry", "+300+200"}, nullptr, {400, 304}, true, {{300, 200}}}}) {
        std::vector<std::string> argv = {app.exe.string(), "--udp-port", std::to_string(free_udp_port())};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process viewer(argv, env({{"TREVLO_ALWAYS_ON_TOP", c.env_top}}));
        const auto win = client->find_window("Trevlo Standalone Emulator", 30s);
        ASSERT_TRUE(win) << viewer.out() << viewer.err();
        EXPECT_EQ(client->size(*win), c.size);
        // Only Xvfb is running, with no window manager to alter the property, so this reads what
        // the viewer itself asked for.
        EXPECT_EQ(client->has_wm_state(*win, "_NET_WM_STATE_ABOVE"), c.above);
        if (c.at) EXPECT_EQ(client->position(*win), c.at);
        client->request_close(*win);
        EXPECT_EQ(viewer.wait(10s), 0) << viewer.err();
    }
}

TEST_F(ViewerOnXServer, ClosingWhileFramesArriveExitsPromptly) {
    Installed app;
    const int port = free_udp_port();
    Process viewer({app.exe.string(), "--udp-port", std::to_string(port)}, env());
    const auto win = client->find_window("Trevlo Standalone Emulator", 30s);
    ASSERT_TRUE(win) << viewer.err();
    ASSERT_TRUE(viewer.wait_for_output("udp listener bound", 20s));

    // Tells the feed thread to stop. It is atomic because the test thread writes it while the feed
    // thread reads it.
    std::atomic<bool> sending{true};
    std::thread feed([&] {
        UdpSender sender(port);
        for (int i = 0; sending; ++i) {
            sender.send(frame_with({{1 + i % 20, {0, 200, 255}}}));
            std::this_thread::sleep_for(16ms);
        }
    });
    // No deck was added, so this line is what shows that the picture step of the start-up is over.
    ASSERT_TRUE(wait_for_file_text(app.log, "background missing", 20s));
    // At one frame every 16 ms this lets up to about 30 frames reach the viewer before the close.
    std::this_thread::sleep_for(500ms);

    // A viewer that kept serving the frames would never end; one that ends
    // does so at once, but an instrumented build on a busy machine is slow,
    // so the bound only tells a hang from an exit.
    client->request_close(*win);
    // The feed keeps running until the viewer has ended or the wait is over. Stopping it earlier
    // would leave the shutdown untested under load.
    const auto code = viewer.wait(10s);
    sending = false;
    feed.join();
    EXPECT_EQ(code, 0) << viewer.err();
    const std::string log = read_text(app.log);
    const auto shutdown = log.find("shutdown requested");
    ASSERT_NE(shutdown, std::string::npos) << log;
    // Searching from the shutdown line onwards checks the order too: the listener must stop after
    // the request.
    EXPECT_NE(log.find("udp listener stopped", shutdown), std::string::npos);
}

#endif

}  // namespace
}  // namespace vx::testing

// The real Lumora with its tray: on an X server with a tray host it shows the
// icon; without one, or without a reachable display, it falls back to the
// headless wait. Either way it goes on serving requests.

#include <gtest/gtest.h>

#include "vx/json_io.hpp"
#include "vx/tcp_request.hpp"
#include "vx/text.hpp"
#include "vx_testing.hpp"

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace vx::testing {
namespace {

using namespace std::chrono_literals;

const char* const FALLBACK = "[Lumora] Tray failed: ";
const char* const FALLBACK_END = ". Running headless (no tray).";

std::optional<fs::path> on_path(const std::string& name) {
    for (const auto& dir : split(env_or("PATH"), ':')) {
        const fs::path p = fs::path(dir) / name;
        if (!dir.empty() && fs::exists(p)) return p;
    }
    return std::nullopt;
}

// The display an X server started with "-displayfd 1" names on its standard
// output once it accepts clients, or "" after the time-out. Its error output
// does not count: a server that finds lower displays taken says so there
// before it has a display at all.
std::string displayfd_number(Process& server, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const std::string out = server.out();
        if (out.find('\n') != std::string::npos) return ":" + trim(out);
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

void expect_ping(int port) {
    const auto r = tcp_request("127.0.0.1", port, dump_wire({{"command", "PING"}}), Seconds(2), true, Seconds(3));
    ASSERT_TRUE(r.ok) << r.error;
    const auto reply = parse_json_text(r.reply);
    ASSERT_TRUE(reply.ok) << r.reply;
    EXPECT_EQ(reply.value["service"], "Lumora");
    EXPECT_EQ(reply.value["ok"], true);
}

// Lumora in a temporary root on a free port, with the tray allowed.
struct TrayedLumora {
    TrayedLumora(EnvChanges env, std::vector<std::string> extra = {}) : port(free_tcp_port()) {
        const fs::path exe = install_program(root.path(), "Lumora");
        env["LUMORA_PORT"] = std::to_string(port);
        env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;  // no desktop's tray over D-Bus
        env["XDG_RUNTIME_DIR"] = root.path().string();
        std::vector<std::string> argv = {exe.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        proc.emplace(argv, env);
    }
    TempDir root;
    int port;
    std::optional<Process> proc;
};

TEST(LumoraTray, FallsBackToHeadlessWhenNoTrayCanShow) {
    const struct {
        const char* name;
        EnvChanges env;
    } cases[] = {
        {"no tray host", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":0"}}},
        {"display unreachable", {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", ":1999"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvChanges env = clean_env();
        env["ARCADE_DRIVER_DISABLE"] = "1";
        for (const auto& [k, v] : c.env) env[k] = v;
        TrayedLumora svc(env);
        ASSERT_TRUE(svc.proc->wait_for_output(FALLBACK_END, 10s)) << svc.proc->out() << svc.proc->err();
        const std::string out = svc.proc->out();
        const auto at = out.find(FALLBACK);
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NE(out.find(FALLBACK_END, at), std::string::npos);
        EXPECT_EQ(out.find("[Lumora] Running headless (no tray).\n"), std::string::npos) << out;
        ASSERT_TRUE(wait_for_tcp(svc.port, 5s));
        expect_ping(svc.port);
        EXPECT_EQ(svc.proc->stop(SIGINT), 0);
    }
}

// An X server of the test's own, and the stand-in tray host on it.
TEST(LumoraTray, ShowsIconOnTrayHostAndKeepsServing) {
#ifndef LUMORA_FAKE_TRAY_HOST
    GTEST_SKIP() << "built without the X11 headers the stand-in tray host needs";
#else
    const auto xvfb = on_path("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
    Process server({xvfb->string(), "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "320x240x24"});
    const std::string display = displayfd_number(server, 10s);
    ASSERT_FALSE(display.empty()) << server.err();

    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* pixel;  // the icon's colour once the status has been applied
    } cases[] = {
        {"emulator driver connected", {"--driver-port", "emulator"}, "PIXEL 00c853"},
        {"no driver", {}, "PIXEL d50000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvChanges host_env = clean_env();
        host_env["DISPLAY"] = display;
        Process host({LUMORA_FAKE_TRAY_HOST}, host_env);
        ASSERT_TRUE(host.wait_for_output("READY", 5s)) << host.err();

        EnvChanges env = clean_env();
        env["ARCADE_DRIVER_DISABLE"] = "1";
        env["DISPLAY"] = display;
        env["QT_QPA_PLATFORM"] = std::nullopt;
        env["LUMORA_EMULATOR_PORT"] = std::to_string(free_udp_port());
        TrayedLumora svc(env, c.args);
        ASSERT_TRUE(host.wait_for_output("DOCK ", 10s)) << svc.proc->out() << svc.proc->err();
        EXPECT_TRUE(host.wait_for_output(c.pixel, 5s)) << host.out();
        ASSERT_TRUE(wait_for_tcp(svc.port, 5s));
        expect_ping(svc.port);
        EXPECT_EQ(svc.proc->out().find("Tray failed"), std::string::npos) << svc.proc->out();
        EXPECT_EQ(svc.proc->out().find("Running headless"), std::string::npos) << svc.proc->out();
        // An interrupt ends a service with a tray as its Exit item does.
        EXPECT_EQ(svc.proc->stop(SIGTERM), 0);
    }
#endif
}

}  // namespace
}  // namespace vx::testing

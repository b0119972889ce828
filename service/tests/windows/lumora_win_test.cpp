// Lumora.exe under wine: the service answers on loopback, renders to the
// viewer, ends with the user's session, and applies the Windows rules of its
// driver port.

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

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

// The top-level windows of a process: those the system tells of the end of
// the session.
std::vector<HWND> top_level_windows(int pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{static_cast<DWORD>(pid), {}};
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == s->pid) s->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What the windows answer to one message of the session's end; -1 for a
// window that gives no answer within the bound.
std::vector<LRESULT> tell(const std::vector<HWND>& windows, UINT message, WPARAM wparam) {
    std::vector<LRESULT> answers;
    for (HWND w : windows) {
        DWORD_PTR answer = 0;
        const auto bound = static_cast<UINT>(std::chrono::milliseconds(WAIT_BOUND).count());
        answers.push_back(SendMessageTimeoutW(w, message, wparam, ENDSESSION_LOGOFF, SMTO_BLOCK, bound, &answer)
                              ? static_cast<LRESULT>(answer)
                              : -1);
    }
    return answers;
}

TEST(WindowsLumora, TheEndOfTheSessionEndsTheHeadlessServiceWithCodeZero) {
    LumoraService svc;
    ASSERT_TRUE(svc.ready()) << svc.process().out() << svc.process().err();
    const auto windows = top_level_windows(svc.process().pid());
    ASSERT_FALSE(windows.empty()) << "no window takes the session's end";
    EXPECT_EQ(tell(windows, WM_QUERYENDSESSION, 0), std::vector<LRESULT>(windows.size(), TRUE));
    // An end called off leaves the service running.
    EXPECT_EQ(tell(windows, WM_ENDSESSION, FALSE), std::vector<LRESULT>(windows.size(), 0));
    EXPECT_EQ(svc.ping()["ok"], true);
    tell(windows, WM_ENDSESSION, TRUE);
    EXPECT_EQ(svc.process().wait(WAIT_BOUND), 0) << svc.process().out();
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

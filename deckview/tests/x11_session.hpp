#pragma once
// A private X server (Xvfb) for tests of the real viewer program, and a small
// X client that finds its window, reads its size and stacking state, grabs its
// pixels and asks it to close the way a window manager would.

#include <QImage>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace vx::testing {

class XvfbServer {
public:
    XvfbServer();  // ok() is false when Xvfb cannot be started
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool ok() const;

    // A mapped top-level window with this title.
    std::optional<uint32_t> find_window(const std::string& title, std::chrono::milliseconds timeout);
    std::optional<std::pair<int, int>> size(uint32_t window);
    // Its top-left corner within its parent (the screen, without a window manager).
    std::optional<std::pair<int, int>> position(uint32_t window);
    // Whether _NET_WM_STATE holds the named atom (such as "_NET_WM_STATE_ABOVE").
    bool has_wm_state(uint32_t window, const std::string& state);
    // The WM_DELETE_WINDOW message of the window's close button.
    void request_close(uint32_t window);
    QImage grab(uint32_t window);

private:
    uint32_t atom(const std::string& name);
    std::string text_property(uint32_t window, uint32_t property);

    xcb_connection_t* conn_ = nullptr;
    uint32_t root_ = 0;
};

}  // namespace vx::testing

/*
 * Runs a private X server and looks at it from outside, as another X client would. The server
 * picks its own display number and reports it through a pipe, and the client connects with that
 * name. The client finds a window by its title, and the id it returns is what the later queries
 * and the close request take. Queries wait for the server's reply and turn a missing one into an
 * empty result, so a window that disappears does not crash a test.
 */
#include "x11_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace vx::testing {

namespace {
// XCB hands out replies allocated with malloc, so they must be released with free and not delete.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
Reply<T> reply(T* p) {
    return Reply<T>(p, &std::free);
}
}  // namespace

XvfbServer::XvfbServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t pid = fork();
    if (pid < 0) return;
    if (pid == 0) {
        ::close(fds[0]);
        // The server's input and messages go to /dev/null, so they do not mix with the test
        // output.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        // With -displayfd, Xvfb chooses a free display and writes its number and a newline to this
        // descriptor once it is ready. The write end therefore has to stay open across the exec.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only if Xvfb could not be started. _exit leaves without running the exit
        // handlers copied from the test program.
        _exit(127);
    }
    pid_ = pid;
    ::close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 100 ms so that the ten-second limit is noticed. The bytes '9', '9'
        // and newline give ":99".
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        // End of file means the child ended without reporting a number, for example because Xvfb
        // is not installed. This works only because the parent has closed its own copy of the
        // write end.
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') {
            display_ = ":" + number;
            break;
        }
        number += c;
    }
    ::close(fds[0]);
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Collects the child, so that no zombie is left and the server is gone when the destructor
        // returns.
        waitpid(pid_, &status, 0);
    }
}

XClient::XClient(const std::string& display) {
    conn_ = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the destructor still has to disconnect
    // it. ok() then reports the error.
    if (xcb_connection_has_error(conn_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
}

XClient::~XClient() {
    if (conn_) xcb_disconnect(conn_);
}

bool XClient::ok() const { return conn_ && !xcb_connection_has_error(conn_) && root_ != 0; }

uint32_t XClient::atom(const std::string& name) {
    auto r = reply(xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, name.size(), name.c_str()), nullptr));
    return r ? r->atom : static_cast<uint32_t>(XCB_ATOM_NONE);
}

std::string XClient::text_property(uint32_t window, uint32_t property) {
    auto r = reply(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    // Text is stored in 8-bit units, so another format, or an absent property, gives no text.
    if (!r || r->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       xcb_get_property_value_length(r.get()));
}

std::optional<uint32_t> XClient::find_window(const std::string& title, std::chrono::milliseconds timeout) {
    const uint32_t net_name = atom("_NET_WM_NAME");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        auto tree = reply(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr));
        if (tree) {
            const xcb_window_t* kids = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                auto attrs =
                    reply(xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, kids[i]), nullptr));
                // Skips windows that are not yet shown, or that were destroyed after the tree was
                // read.
                if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
                if (text_property(kids[i], net_name) == title || text_property(kids[i], XCB_ATOM_WM_NAME) == title)
                    return kids[i];
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::optional<std::pair<int, int>> XClient::size(uint32_t window) {
    auto g = reply(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr));
    if (!g) return std::nullopt;
    return std::pair<int, int>{g->width, g->height};
}

// The position is relative to the parent. For the windows find_window returns, direct children of
// the root, that is the place on the screen.
std::optional<std::pair<int, int>> XClient::position(uint32_t window) {
    auto g = reply(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr));
    if (!g) return std::nullopt;
    return std::pair<int, int>{g->x, g->y};
}

bool XClient::has_wm_state(uint32_t window, const std::string& state) {
    const uint32_t wanted = atom(state);
    auto r = reply(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!r || r->format != 32) return false;
    const auto* atoms = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    // The length is in bytes and an atom takes four, so 8 bytes are two atoms.
    const int n = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < n; ++i)
        if (atoms[i] == wanted) return true;
    return false;
}

// Sends the message a window manager sends when the user closes a window, so the program can shut
// down in its own way.
void XClient::request_close(uint32_t window) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom("WM_PROTOCOLS");
    ev.data.data32[0] = atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    // No reply is awaited, so without the flush the event could stay in XCB's buffer.
    xcb_flush(conn_);
}

QImage XClient::grab(uint32_t window) {
    const auto s = size(window);
    if (!s) return {};
    auto img = reply(xcb_get_image_reply(
        conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, s->first, s->second, ~0u), nullptr));
    if (!img) return {};
    const int bytes = xcb_get_image_data_length(img.get());
    // The rows below are read as four bytes a pixel, so a shorter reply must be refused. The final
    // copy is needed because the image otherwise points into the reply, which is freed on return.
    if (bytes < s->first * s->second * 4) return {};
    // A 24-bit screen hands out 32-bit little-endian BGRX pixels: Qt's RGB32.
    return QImage(xcb_get_image_data(img.get()), s->first, s->second, s->first * 4, QImage::Format_RGB32).copy();
}

}  // namespace vx::testing

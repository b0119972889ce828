// A stand-in for a desktop's system tray on an X display: it owns the tray
// selection of screen 0, announces itself as the freedesktop tray protocol
// asks, prints "DOCK <window>" for every icon that asks to be docked, shows
// the icon in a window of its own and prints "PIXEL <rrggbb>" whenever the
// colour at the icon's centre changes.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
// An icon window may vanish at any time (its program ended); that is no error here.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }
}  // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "fake tray host: cannot open the display \"%s\"\n", XDisplayName(nullptr));
        return 1;
    }
    XSetErrorHandler(ignore_x_error);
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const Window owner = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    const Atom manager = XInternAtom(d, "MANAGER", False);
    const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);

    // A host of an earlier case may still hold the selection until the server
    // has seen it go, so keep asking for a while.
    for (int tries = 0; tries < 100; ++tries) {
        XSetSelectionOwner(d, selection, owner, CurrentTime);
        if (XGetSelectionOwner(d, selection) == owner) break;
        usleep(50 * 1000);
    }
    if (XGetSelectionOwner(d, selection) != owner) {
        std::fprintf(stderr, "fake tray host: tray selection is taken\n");
        return 1;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = root;
    ev.xclient.message_type = manager;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = static_cast<long>(selection);
    ev.xclient.data.l[2] = static_cast<long>(owner);
    XSendEvent(d, root, False, StructureNotifyMask, &ev);
    XFlush(d);
    std::printf("READY\n");
    std::fflush(stdout);

    constexpr int SIZE = 32;
    const Window panel = XCreateSimpleWindow(d, root, 0, 0, SIZE, SIZE, 0, 0, 0);
    Window icon = 0;
    std::string last;
    for (;;) {
        while (XPending(d)) {
            XNextEvent(d, &ev);
            // data.l[1] == 0 is SYSTEM_TRAY_REQUEST_DOCK; l[2] the icon's window.
            if (ev.type == ClientMessage && ev.xclient.message_type == opcode && ev.xclient.data.l[1] == 0 && !icon) {
                icon = static_cast<Window>(ev.xclient.data.l[2]);
                std::printf("DOCK %lu\n", static_cast<unsigned long>(icon));
                std::fflush(stdout);
                XMapWindow(d, panel);
                XReparentWindow(d, icon, panel, 0, 0);
                XResizeWindow(d, icon, SIZE, SIZE);
                XMapWindow(d, icon);
                XSync(d, False);
            }
        }
        if (icon) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(d, icon, &a)) {
                icon = 0;
                last.clear();
            } else if (a.map_state == IsViewable) {
                if (XImage* img = XGetImage(d, icon, SIZE / 2, SIZE / 2, 1, 1, AllPlanes, ZPixmap)) {
                    const unsigned long px = XGetPixel(img, 0, 0);
                    XDestroyImage(img);
                    char text[16];
                    std::snprintf(text, sizeof text, "%06lx", px & 0xffffff);
                    if (last != text) {
                        last = text;
                        std::printf("PIXEL %s\n", text);
                        std::fflush(stdout);
                    }
                }
            }
        }
        usleep(50 * 1000);
    }
}

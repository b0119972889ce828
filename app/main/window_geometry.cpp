#include "window_geometry.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

namespace vx::app {

ScreenRect _monitor1_bounds(QWidget* window) {
#ifdef __linux__
    QProcess xrandr;
    xrandr.setProcessChannelMode(QProcess::MergedChannels);
    xrandr.start("xrandr", {"--listmonitors"});
    if (xrandr.waitForStarted(1000) && xrandr.waitForFinished(2000)) {
        if (auto r = parse_xrandr_monitor0(xrandr.readAll().toStdString())) return *r;
    } else if (xrandr.state() != QProcess::NotRunning) {
        xrandr.kill();
        xrandr.waitForFinished(500);
    }
#endif
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize s = screen->size();
        if (s.width() > 0 && s.height() > 0) return {0, 0, s.width(), s.height()};
    }
    return {0, 0, 1920, 1080};
}

void set_main_window_geometry(QWidget* window, int width, int height) {
    if (!window) return;
    QCoreApplication::sendPostedEvents(window, QEvent::LayoutRequest);
    const ScreenRect r = fit_main_window(_monitor1_bounds(window), width, height);
    window->resize(r.width, r.height);
    window->move(r.left, r.top);
}

}  // namespace vx::app

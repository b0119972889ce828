#include "window_geometry.hpp"

#include <algorithm>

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
    const ScreenRect monitor = _monitor1_bounds(window);
    // The monitor must hold the frame, title bar included, not only the
    // content: the size asked for is the frame's.
    QSize frame_extra(0, 0);
    if (window->isVisible() && window->isWindow())
        frame_extra = (window->frameGeometry().size() - window->geometry().size()).expandedTo(QSize(0, 0));
    ScreenRect r = fit_main_window(monitor, std::min(width, monitor.width) - frame_extra.width(),
                                   std::min(height, monitor.height) - frame_extra.height());
    r.left = monitor.left + std::max(0, (monitor.width - r.width - frame_extra.width()) / 2);
    window->resize(r.width, r.height);
    window->move(r.left, r.top);
}

}  // namespace vx::app

#include "window_geometry.hpp"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimer>

namespace vx::app {

namespace {

std::optional<FrameEdges>& simulated_frame() {
    static std::optional<FrameEdges> frame;
    return frame;
}

QScreen* screen_of(const QWidget* window, const ScreenRect& monitor) {
    const QPoint centre(monitor.left + monitor.width / 2, monitor.top + monitor.height / 2);
    if (QScreen* s = QGuiApplication::screenAt(centre)) return s;
    if (window && window->screen()) return window->screen();
    return QGuiApplication::primaryScreen();
}

// Places the window again once the window manager has framed it: before it
// is shown no platform knows the frame, and a title bar that was not counted
// pushes the window's foot off the screen.
class FramePlacer : public QObject {
public:
    FramePlacer(QWidget* window, int width, int height, bool centred)
        : QObject(window), window_(window), width_(width), height_(height), centred_(centred) {
        setObjectName(QStringLiteral("vx_frame_placer"));
        window->installEventFilter(this);
        // A window manager reports its frame moments after the window shows;
        // one that never does leaves the first placement standing. Framing
        // need not move the client area, so no event may tell of it: the
        // frame is looked at a few times a second as well. The watch ends
        // after a number of looks at the shown window, not after a time: a
        // start that keeps the event loop busy (the tabs are built before it
        // runs) must not use the watch up before the frame is reported.
        auto* look = new QTimer(this);
        QObject::connect(look, &QTimer::timeout, this, [this] {
            if (window_ && window_->isVisible() && ++looks_ > MOST_LOOKS) {
                deleteLater();
                return;
            }
            check();
        });
        look->start(100);
    }
    void ask(int width, int height) {
        width_ = width;
        height_ = height;
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
            check();
        return false;
    }

private:
    void check() {
        if (!window_ || pending_ || places_ >= MOST_PLACES || !window_->isVisible()) return;
        if (window_frame_edges(window_) == used_) {
            if (frame_inside()) return;
            // Resized by someone else: the size is theirs from now on.
            if (window_->size() != placed_size_) {
                deleteLater();
                return;
            }
        }
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            place();
        });
    }
    void place() {
        if (!window_) return;
        // A maximised or full-screen window is the window manager's to size.
        if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
        used_ = window_frame_edges(window_);
        area_ = available_area(window_);
        ScreenRect r = place_framed_window(area_, width_, height_, used_);
        // A dialog stands in the middle of the area, over the window that
        // opened it, rather than at its top.
        if (centred_) r.top += std::max(0, (area_.height - r.height - used_.top - used_.bottom) / 2);
        const QSize least = window_->minimumSize();
        if (least.width() > r.width || least.height() > r.height)
            window_->setMinimumSize(std::min(least.width(), r.width), std::min(least.height(), r.height));
        window_->setGeometry(r.left, r.top, r.width, r.height);
        placed_size_ = window_->size();
        ++places_;
    }
    // Whether the frame, as the window now stands, lies inside the area: a
    // window re-created for its window-manager controls may come back moved.
    bool frame_inside() const {
        const FrameEdges e = window_frame_edges(window_);
        const QRect g = window_->geometry();
        const ScreenRect& area = area_;
        return g.left() - e.left >= area.left && g.top() - e.top >= area.top &&
               g.right() + e.right < area.left + area.width && g.bottom() + e.bottom < area.top + area.height;
    }

    // Placements one window may take before the operator's own moves count.
    static constexpr int MOST_PLACES = 6;
    int places_ = 0;
    // Looks at the shown window before the watch ends (about 5 s on an idle machine).
    static constexpr int MOST_LOOKS = 50;
    int looks_ = 0;

    QPointer<QWidget> window_;
    int width_, height_;
    bool centred_;
    FrameEdges used_;
    ScreenRect area_;
    QSize placed_size_;
    bool pending_ = false;
};

}  // namespace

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

ScreenRect available_area(QWidget* window) {
    const ScreenRect monitor = _monitor1_bounds(window);
    QScreen* screen = screen_of(window, monitor);
    if (!screen) return monitor;
    const QRect free_area = screen->availableGeometry();
    return overlap_or_first(monitor, {free_area.x(), free_area.y(), free_area.width(), free_area.height()});
}

FrameEdges window_frame_edges(const QWidget* window) {
    if (!window || !window->isWindow()) return {};
    if (simulated_frame()) return *simulated_frame();
    if (!window->isVisible()) return {};
    const QRect frame = window->frameGeometry(), inner = window->geometry();
    return {std::max(0, inner.left() - frame.left()), std::max(0, inner.top() - frame.top()),
            std::max(0, frame.right() - inner.right()), std::max(0, frame.bottom() - inner.bottom())};
}

namespace {
void place_window(QWidget* window, int width, int height, bool centred) {
    if (!window) return;
    QCoreApplication::sendPostedEvents(window, QEvent::LayoutRequest);
    auto* placer = dynamic_cast<FramePlacer*>(
        window->findChild<QObject*>(QStringLiteral("vx_frame_placer"), Qt::FindDirectChildrenOnly));
    if (!placer) placer = new FramePlacer(window, width, height, centred);
    placer->ask(width, height);
}
}  // namespace

void set_main_window_geometry(QWidget* window, int width, int height) { place_window(window, width, height, false); }

void set_dialog_geometry(QWidget* dialog) {
    if (dialog) place_window(dialog, dialog->width(), dialog->height(), true);
}

void set_window_minimum(QWidget* window, int width, int height) {
    if (!window) return;
    const ScreenRect r = place_framed_window(available_area(window), width, height, window_frame_edges(window));
    window->setMinimumSize(std::min(width, r.width), std::min(height, r.height));
}

void simulate_window_frame(std::optional<FrameEdges> frame) { simulated_frame() = frame; }

}  // namespace vx::app

/*
 * Shows help for the tab under the pointer. The event filter on the tab bar turns enter, move,
 * leave and right click into calls here; enter also starts a timer that polls the pointer and
 * re-arms itself until leave stops it. Motion and poll both find the caption by position and end
 * in the same tooltip routine, which shares one tip window and the caption it was built for.
 * Everything runs on the thread of the event loop.
 */
#include "tab_help_tips.hpp"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTabBar>

#include "fonts.hpp"
#include "guarded.hpp"
#include "vx/text.hpp"
#include "vx_theme.hpp"

namespace vx::app {

TabHelpTips::TabHelpTips(QTabWidget* notebook, std::vector<std::pair<std::string, TabHelp>> help,
                         std::function<void(const std::string&, const std::string&)> info_box)
    : notebook_(notebook), help_(std::move(help)), info_box_(std::move(info_box)) {
    cursor_pos = [] { return QCursor::pos(); };
    // Single shot, so a poll runs again only if the one before it asked for it.
    poll_.setSingleShot(true);
    connect(&poll_, &QTimer::timeout, this, [this] { guarded("tab help poll", [this] { _poll_notebook_tab_hover(); }); });
    if (notebook_) {
        QTabBar* bar = notebook_->tabBar();
        tab_bar_ = bar;
        bar->setMouseTracking(true);
        bar->installEventFilter(this);
        // Clears the address with the bar, so the filter never compares against a freed object.
        connect(tab_bar_, &QObject::destroyed, this, [this] { tab_bar_ = nullptr; });
    }
}

TabHelpTips::~TabHelpTips() {
    if (notebook_) notebook_->tabBar()->removeEventFilter(this);
    // The tip has no parent widget to delete it. It goes at once here, without waiting for the
    // event loop.
    if (tip_) delete tip_.data();
}

const TabHelp* TabHelpTips::help_of(const std::string& caption) const {
    for (const auto& [name, help] : help_)
        if (name == caption) return &help;
    return nullptr;
}

std::string TabHelpTips::_notebook_tab_text_at_xy(int x, int y) const {
    if (!notebook_) return {};
    QTabBar* bar = notebook_->tabBar();
    // Callers give notebook coordinates, but the bar's tab tests need its own.
    const QPoint p = bar->mapFrom(notebook_.data(), QPoint(x, y));
    const int hit = bar->tabAt(p);
    if (hit >= 0) return bar->tabText(hit).toStdString();
    // The boxes themselves, left and top edges in, right and bottom out.
    for (int i = 0; i < bar->count(); ++i) {
        const QRect r = bar->tabRect(i);
        if (r.isEmpty()) continue;
        // Half-open on both axes: a tab at left 10 and 80 wide takes x from 10 to 89, and 90
        // belongs to its neighbour.
        if (p.x() >= r.left() && p.x() < r.left() + r.width() && p.y() >= r.top() && p.y() < r.top() + r.height())
            return bar->tabText(i).toStdString();
    }
    return {};
}

void TabHelpTips::_show_tab_help_tooltip_at(int screen_x, int screen_y, const std::string& caption) {
    // No caption, a caption without help and a blank short text all end the same way: the tip is
    // hidden.
    const TabHelp* help = caption.empty() ? nullptr : help_of(caption);
    const std::string text = help ? trim(help->short_text) : std::string();
    if (text.empty()) {
        _hide_tab_help_tooltip();
        return;
    }
    // Set off from the pointer: 100,200 puts the tip at 112,214.
    const QPoint at(screen_x + TIP_DX, screen_y + TIP_DY);
    // The same caption keeps its window and only moves it, so polls and motion do not rebuild the
    // tip each time.
    if (tip_ && tip_tab_ == caption) {
        tip_->move(at);
        return;
    }
    _hide_tab_help_tooltip();
    auto* tip = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    tip->setObjectName("tab_help_tip");
    // The tip must not take the keyboard focus from the window in use.
    tip->setAttribute(Qt::WA_ShowWithoutActivating);
    tip->setStyleSheet(QString("QWidget#tab_help_tip { background: %1; }").arg(QString::fromStdString(color("SURFACE_LIGHT"))));
    tip->setAutoFillBackground(true);
    QPalette pal = tip->palette();
    pal.setColor(QPalette::Window, QColor(QString::fromStdString(color("SURFACE_LIGHT"))));
    tip->setPalette(pal);
    auto* row = new QHBoxLayout(tip);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QString::fromStdString(text), tip);
    label->setFont(make_font(UI_FAMILY, 8));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setContentsMargins(8, 5, 8, 5);
    label->setStyleSheet(QString("color: %1; background: %2;")
                             .arg(QString::fromStdString(color("TEXT")), QString::fromStdString(color("SURFACE_LIGHT"))));
    row->addWidget(label);
    tip->move(at);
    tip->show();
    tip_ = tip;
    tip_label_ = label;
    tip_tab_ = caption;
}

void TabHelpTips::_show_tab_help_tooltip(const QMouseEvent* event, const std::string& caption) {
    const QPoint p = event ? event->globalPosition().toPoint() : QPoint(0, 0);
    _show_tab_help_tooltip_at(p.x(), p.y(), caption);
}

void TabHelpTips::_hide_tab_help_tooltip() {
    if (tip_) {
        tip_->hide();
        // Hidden now but deleted later by the event loop. The members are cleared straight away,
        // so a tip for another caption can be built before the old one is gone.
        tip_->deleteLater();
    }
    tip_ = nullptr;
    tip_label_ = nullptr;
    tip_tab_.clear();
}

void TabHelpTips::_cancel_tab_help_hover_poll() { poll_.stop(); }

void TabHelpTips::_poll_notebook_tab_hover() {
    poll_.stop();
    if (!notebook_) {
        _hide_tab_help_tooltip();
        return;
    }
    try {
        const QPoint screen = cursor_pos();
        const QPoint local = notebook_->mapFromGlobal(screen);
        _show_tab_help_tooltip_at(screen.x(), screen.y(), _notebook_tab_text_at_xy(local.x(), local.y()));
        // Re-armed last, and also when no caption was hit, so the tip can come back while the
        // pointer stays over the bar. If anything above throws, this is not reached and polling
        // ends until the next enter.
        poll_.start(POLL_MS);
    } catch (...) {
        record_current_failure("tab help poll");
        _hide_tab_help_tooltip();
    }
}

void TabHelpTips::_on_notebook_tab_enter() {
    _cancel_tab_help_hover_poll();
    // The first look comes after 40 ms, sooner than the 160 ms between later ones.
    poll_.start(FIRST_POLL_MS);
}

void TabHelpTips::_on_notebook_tab_hover(const QMouseEvent* event) {
    if (!notebook_ || !event) return;
    const QPoint local = notebook_->mapFromGlobal(event->globalPosition().toPoint());
    // Hit test in notebook coordinates, but the tip is placed from the event's screen position.
    _show_tab_help_tooltip(event, _notebook_tab_text_at_xy(local.x(), local.y()));
}

void TabHelpTips::_on_notebook_tab_leave() {
    _cancel_tab_help_hover_poll();
    _hide_tab_help_tooltip();
}

bool TabHelpTips::_on_notebook_tab_right_click(const QMouseEvent* event) {
    if (!notebook_ || !event) return false;
    const QPoint local = notebook_->mapFromGlobal(event->globalPosition().toPoint());
    const std::string caption = _notebook_tab_text_at_xy(local.x(), local.y());
    const TabHelp* help = caption.empty() ? nullptr : help_of(caption);
    // Not taken, so the filter lets the tab bar handle the click as usual.
    if (!help || trim(help->full_text).empty()) return false;
    // Goes before the box opens, so the tip does not stay on top of it.
    _hide_tab_help_tooltip();
    if (info_box_) info_box_(caption + " Summary", trim(help->full_text));
    return true;
}

bool TabHelpTips::eventFilter(QObject* obj, QEvent* ev) {
    // The tab bar is compared by address: it still hears events while the
    // notebook around it is being destroyed, when the notebook is no longer one.
    if (!tab_bar_ || obj != tab_bar_) return QObject::eventFilter(obj, ev);
    const QEvent::Type type = ev->type();
    if (type != QEvent::Enter && type != QEvent::Leave && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonPress)
        return QObject::eventFilter(obj, ev);
    if (!notebook_) return QObject::eventFilter(obj, ev);
    // Set only by a right click that found a long text. If a handler fails inside the guard it
    // stays false, and the event passes on to the tab bar.
    bool consumed = false;
    guarded("tab help", [&] {
        switch (ev->type()) {
            case QEvent::Enter: _on_notebook_tab_enter(); break;
            case QEvent::Leave: _on_notebook_tab_leave(); break;
            case QEvent::MouseMove: _on_notebook_tab_hover(static_cast<QMouseEvent*>(ev)); break;
            case QEvent::MouseButtonPress: {
                auto* me = static_cast<QMouseEvent*>(ev);
                if (me->button() == Qt::RightButton) consumed = _on_notebook_tab_right_click(me);
                break;
            }
            default: break;
        }
    });
    return consumed || QObject::eventFilter(obj, ev);
}

}  // namespace vx::app

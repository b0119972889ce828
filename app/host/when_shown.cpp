/*
 * Runs a view's work at once or, while a page hides it, once at the next show event.
 */
#include "when_shown.hpp"

#include <QEvent>

#include "guarded.hpp"

namespace vx::app {

WhenShown::WhenShown(QWidget* widget, QObject* owner, std::function<void()> work)
    : QObject(owner), widget_(widget), work_(std::move(work)) {
    if (widget) widget->installEventFilter(this);
}

bool WhenShown::hidden_by_a_notebook(const QWidget* w) {
    // A widget not shown yet is hidden too, but lacks the explicit mark, so only deliberate hiding
    // counts.
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    return false;
}

void WhenShown::request() {
    if (!widget_) return;
    if (hidden_by_a_notebook(widget_)) {
        pending_ = true;
        return;
    }
    run();
}

void WhenShown::run() {
    // Cleared first, so a request the work itself makes while hidden stays pending.
    pending_ = false;
    if (work_) work_();
}

bool WhenShown::eventFilter(QObject* watched, QEvent* event) {
    // Posted by the toolkit while it shows the page; the work runs after.
    if (watched == widget_ && event->type() == QEvent::Show && pending_) guarded("view shown", [this] { run(); });
    return QObject::eventFilter(watched, event);
}

}  // namespace vx::app

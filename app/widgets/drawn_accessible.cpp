#include "drawn_accessible.hpp"

#include <mutex>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace vx::app {

namespace {

const char* const BUTTON_MARK = "vx_accessible_button";

// A plain widget answers as a client area with no name of its own; a marked
// one answers as a button whose name is the one it was given.
QAccessibleInterface* drawn_button_factory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w || !w->property(BUTTON_MARK).toBool()) return nullptr;
    return new QAccessibleWidget(w, QAccessible::Button);
}

}  // namespace

void announce_as_button(QWidget* w, const QString& name) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(drawn_button_factory); });
    if (!w) return;
    w->setProperty(BUTTON_MARK, true);
    if (w->accessibleName() != name) w->setAccessibleName(name);
}

}  // namespace vx::app

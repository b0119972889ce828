#pragma once
// The program's own drawn buttons as assistive tools see them: a button with
// its caption for a name, as the toolkit's own buttons show themselves.

#include <QString>

class QWidget;

namespace vx::app {

// Shows `w` on the accessibility bus as a push button named `name`.
void announce_as_button(QWidget* w, const QString& name);

}  // namespace vx::app

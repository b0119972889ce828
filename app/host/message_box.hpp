#pragma once
// The toolkit's message box as the operator's window manager shows it.

#include <QMessageBox>

namespace vx::app {

// A window manager's title bar holds a box's title beside its icon and its
// buttons (about 240 pixels of them with the common themes).
inline constexpr int TITLE_BAR_FURNITURE = 240;

// The width a message box keeps so that its title shows whole.
int message_box_title_room(const QMessageBox& box);

// A modal message box at least that wide; the button pressed.
QMessageBox::StandardButton run_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons buttons);

}  // namespace vx::app

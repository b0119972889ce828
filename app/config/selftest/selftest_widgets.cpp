/*
 * Plays the operator's hand: mouse and key events go straight to a widget, and list rows are
 * picked by their text. sendEvent delivers at once, so the widget has handled each event when
 * click or type_into returns. A null widget is passed over, and the two pickers answer false when
 * no row matches.
 */
#include "selftest_widgets.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>

#include "game_list_model.hpp"
#include "vx/text.hpp"

namespace vx::app::selftest {

namespace {
std::string lower_trim(const std::string& s) { return to_lower(trim(s)); }
}  // namespace

void click(QWidget* w) {
    if (!w) return;
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    // The buttons still held leave out the one just let go, hence NoButton here against LeftButton
    // in the press.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

void type_into(QLineEdit* field, const std::string& text) {
    if (!field) return;
    field->setText(QString::fromStdString(text));
    // setText sends no key event, so a handler that waits for a key release needs this one; End
    // types no character.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &release);
}

bool select_list_row(GameListView* list, const std::string& target) {
    if (!list) return false;
    const std::string want = lower_trim(target);
    for (int i = 0; i < list->filter().count(); ++i) {
        if (lower_trim(list->filter().text(i).toStdString()) != want) continue;
        list->select_row(i);
        return true;
    }
    return false;
}

bool select_item(QListWidget* list, const std::string& value) {
    if (!list) return false;
    const std::string want = lower_trim(value);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (item->isHidden() || lower_trim(item->text().toStdString()) != want) continue;
        // The list's signals stay blocked until the return, so the changes below reach no handler
        // connected to them.
        const QSignalBlocker quiet(list);
        list->clearSelection();
        list->setCurrentRow(i);
        item->setSelected(true);
        list->scrollToItem(item);
        return true;
    }
    return false;
}

}  // namespace vx::app::selftest

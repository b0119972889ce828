/*
 * Carries a list's highlight across a rebuild of its rows by matching the item's text.
 */
#include "list_follow.hpp"

#include <QListWidget>
#include <QSignalBlocker>

namespace vx::app {

void refill_keeping_highlight(QListWidget* list, const std::function<void()>& refill) {
    if (!list) return;
    const QList<QListWidgetItem*> before = list->selectedItems();
    // Keeps a copy of the text, because the refill may delete the items `before` points to.
    const QString text = before.isEmpty() ? QString() : before.front()->text();
    refill();
    if (text.isEmpty()) return;
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    if (found.isEmpty() || found.front()->isHidden()) return;  // a search hides it
    const QSignalBlocker quiet(list);
    list->clearSelection();
    found.front()->setSelected(true);
    list->setCurrentItem(found.front(), QItemSelectionModel::Current);
    list->scrollToItem(found.front());
}

}  // namespace vx::app

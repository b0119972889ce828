/*
 * Compares the wanted rows with the shown texts in order and rebuilds the list at any difference.
 */
#include "list_rows.hpp"

#include <QListWidget>
#include <QSignalBlocker>

namespace vx::app {

bool fill_list_rows(QListWidget* list, const std::vector<std::string>& rows) {
    if (!list) return false;
    if (list->count() == static_cast<int>(rows.size())) {
        int i = 0;
        while (i < list->count() && list->item(i)->text() == QString::fromStdString(rows[static_cast<std::size_t>(i)]))
            ++i;
        if (i == list->count()) return false;
    }
    // clear() would otherwise report a changed current row; the blocker lifts itself on return.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const auto& row : rows) list->addItem(QString::fromStdString(row));
    return true;
}

}  // namespace vx::app

#pragma once
// A game list as a test reads and drives it: the lines it shows, the line
// highlighted, and the operator's choice of a line; and the lines of a
// plain list widget.

#include <string>
#include <vector>

#include <QListWidget>
#include <QStringList>

#include "game_list_model.hpp"

namespace vx::app {

inline QStringList lines_of(const GameListView* list) {
    QStringList out;
    if (!list) return out;
    for (int i = 0; i < list->filter().count(); ++i) out << list->filter().text(i);
    return out;
}

inline std::vector<std::string> line_texts(const GameListView* list) {
    std::vector<std::string> out;
    for (const QString& line : lines_of(list)) out.push_back(line.toStdString());
    return out;
}

inline std::vector<std::string> line_texts(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// The highlighted line; empty for none.
inline std::string highlighted(const GameListView* list) {
    return list ? list->selected_text().toStdString() : std::string();
}

// Makes row `row` the current, only selected one as a click does, so the
// list's handler runs.
inline void choose_row(GameListView* list, int row) { list->setCurrentIndex(list->filter().index(row, 0)); }

// The same for the first line showing `text`; false when none does.
inline bool choose(GameListView* list, const QString& text) {
    const int row = list ? list->filter().row_of_text(text) : -1;
    if (row < 0) return false;
    choose_row(list, row);
    return true;
}

}  // namespace vx::app

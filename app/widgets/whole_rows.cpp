/*
 * Pads the bottom of a list's viewport by the pixels left over after its last whole row, and
 * converts a number of rows into a widget height. The work hangs on a filter object that is a
 * child of the list, so it lives as long as the list and measures again on resize, show, font and
 * style events.
 */
#include "whole_rows.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>

namespace vx::app {

namespace {

// The viewport margins are the scroll area's own to set; a pointer to the
// member through a class of ours reaches them on any list.
struct ViewportMargins : QAbstractScrollArea {
    using QAbstractScrollArea::setViewportMargins;
};

int row_height(QListView* list) {
    if (list->model() && list->model()->rowCount() > 0) return list->sizeHintForRow(0);
    // An empty list measures a probe row of its own font and style.
    auto* widget = qobject_cast<QListWidget*>(list);
    if (!widget) return list->fontMetrics().height();
    // The list widget itself emits no signals while the probe row comes and goes.
    const QSignalBlocker quiet(widget);
    widget->addItem(QStringLiteral("Xg"));
    const int h = widget->sizeHintForRow(0);
    // takeItem hands the item over, so it has to be deleted here.
    delete widget->takeItem(widget->count() - 1);
    return h;
}

class WholeRows : public QObject {
public:
    explicit WholeRows(QListView* list) : QObject(list), list_(list) {
        setObjectName(QStringLiteral("vx_whole_rows"));
        list->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_ && !fitting_ &&
            (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
             event->type() == QEvent::StyleChange || event->type() == QEvent::Show))
            fit();
        return false;
    }

private:
    void fit() {
        if (!list_) return;
        const int row = row_height(list_);
        if (row <= 0) return;
        // A list 203 high with a frame of 1 has 201 of room; rows of 18 leave 201 % 18 = 3 pixels
        // as the bottom margin.
        int room = list_->height() - 2 * list_->frameWidth();
        if (QScrollBar* bar = list_->horizontalScrollBar(); bar && bar->isVisible()) room -= bar->height();
        void (QAbstractScrollArea::*set_margins)(int, int, int, int) = &ViewportMargins::setViewportMargins;
        // Events that reach the list while its margins change do not start a second fit inside
        // this one.
        fitting_ = true;
        (list_->*set_margins)(0, 0, 0, std::max(0, room % row));
        fitting_ = false;
    }

    QPointer<QListView> list_;
    bool fitting_ = false;
};

}  // namespace

void keep_whole_rows(QListView* list) {
    // The filter is found by its object name, so a repeated call adds no second one.
    if (!list || list->findChild<QObject*>(QStringLiteral("vx_whole_rows"), Qt::FindDirectChildrenOnly)) return;
    new WholeRows(list);
}

// Five rows of 18 with a frame of 1 give 92; a horizontal scroll bar is not counted.
int whole_rows_height(QListView* list, int rows) {
    if (!list) return 0;
    return row_height(list) * rows + 2 * list->frameWidth();
}

}  // namespace vx::app

/*
 * Flows layout items over as many lines as the width demands. Measuring and placing share one
 * routine, so the height reported for a width matches the lines drawn at that width. The layout
 * owns its items until takeAt gives them up.
 */
#include "wrap_row.hpp"

#include <algorithm>

#include <QWidget>

namespace vx::app {

WrapRow::WrapRow(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) { setContentsMargins(0, 0, 0, 0); }

WrapRow::~WrapRow() {
    for (QLayoutItem* item : items_) delete item;
}

void WrapRow::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* WrapRow::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// The caller becomes the item's owner, and later items move down by one index.
QLayoutItem* WrapRow::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int WrapRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize WrapRow::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrapRow::sizeHint() const {
    // One line of them all.
    int width = 0, height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // The gap is added only once something has width, so none leads the row.
        width += (width > 0 ? gap_ : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void WrapRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapRow::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x(), y = area.y(), line_height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // The first test keeps an item wider than the area on its line instead of wrapping forever
        // onto empty ones. With width 100, gap 6 and items of 40, 40 and 30, the second ends at
        // 86; the third would end at 122 and wraps.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += line_height + gap_;
            line_height = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap_;
        line_height = std::max(line_height, size.height());
    }
    const QMargins m = contentsMargins();
    // y already holds the top margin and the rectangle's own offset; the offset is taken off to
    // leave a height.
    return y + line_height - rect.y() + m.bottom();
}

}  // namespace vx::app

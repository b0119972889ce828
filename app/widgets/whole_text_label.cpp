/*
 * Breaks a label's text into lines itself, with one routine that both measures and paints, and
 * puts such a label in a scrolling box of limited height. Text changes go through show_whole,
 * which sets the text first and then brings the box's visibility, size, scroll position and the
 * neighbouring box's height limit up to date.
 */
#include "whole_text_label.hpp"

#include <algorithm>
#include <cmath>

#include <QLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

namespace vx::app {

WholeTextLabel::WholeTextLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts consult heightForWidth only where the size policy announces it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WholeTextLabel::lay_out(int width, QPainter* painter) const {
    const QFontMetricsF fm(font());
    const QString shown = text();
    // Without text or usable width the answer is one line's height, so the label does not collapse
    // to nothing.
    if (shown.isEmpty() || width <= 0) return static_cast<int>(std::ceil(fm.height()));
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = 0;
    // A text layout does not break at '\n' by itself, so each paragraph gets its own. y runs on
    // across them, which puts each paragraph below the one before and makes its final value the
    // total height.
    for (const QString& paragraph : shown.split('\n')) {
        QTextLayout layout(paragraph, font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        if (painter) layout.draw(painter, contentsRect().topLeft());
    }
    return static_cast<int>(std::ceil(y));
}

int WholeTextLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    return lay_out(width - m.left() - m.right() - 2 * margin()) + m.top() + m.bottom() + 2 * margin();
}

QSize WholeTextLabel::sizeHint() const {
    // As wide as the text's longest paragraph on one line; the layout may
    // give less and the text takes more lines.
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& paragraph : text().split('\n')) widest = std::max(widest, fm.horizontalAdvance(paragraph));
    const QMargins m = contentsMargins();
    const int w = widest + m.left() + m.right() + 2 * margin();
    return {w, heightForWidth(w)};
}

QSize WholeTextLabel::minimumSizeHint() const {
    // Narrow, one line: the layout asks heightForWidth at the width it gives.
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    return {fm.averageCharWidth() * 4, fm.height() + m.top() + m.bottom() + 2 * margin()};
}

// Replaces the base class's painting altogether; the pen has to be set from the palette because
// the text layout draws with the painter's pen.
void WholeTextLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    lay_out(contentsRect().width(), &p);
}

// The label must not be null: its text is read here, and setWidget makes the box its owner. A
// limit below one line counts as one.
TextBox::TextBox(WholeTextLabel* label, int most_lines, QWidget* parent)
    : QScrollArea(parent), label_(label), most_lines_(std::max(1, most_lines)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    viewport()->setAutoFillBackground(false);
    setWidget(label);
    label->setAutoFillBackground(false);
    // A box made with an empty text starts hidden, the state show_whole gives it for such a text.
    if (label->text().isEmpty()) hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The scroll area puts its viewport between itself and the label, so the search climbs through the
// parents instead of looking at the first alone. A null label gives null.
QWidget* place_of(QLabel* label) {
    for (QWidget* w = label ? label->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* box = dynamic_cast<TextBox*>(w); box && box->label() == label) return box;
    return label;
}

void show_whole(QLabel* label, const QString& text) {
    if (!label) return;
    label->setText(text);
    // A new text may need another number of lines: the box asks its layout
    // again, and shows the text from its start; without a text it takes no
    // room.
    if (auto* box = dynamic_cast<TextBox*>(place_of(label))) {
        box->setVisible(!text.isEmpty());
        box->updateGeometry();
        box->verticalScrollBar()->setValue(0);
        // Comes after setVisible, since share_room decides by whether the box is hidden.
        box->share_room();
    }
}

// The last line needs no leading below it: with a height of 15 and a line spacing of 18, three
// lines take 18 * 2 + 15 = 51.
int TextBox::most_height() const {
    const QFontMetrics fm(label_->font());
    return fm.lineSpacing() * (most_lines_ - 1) + fm.height();
}

int TextBox::heightForWidth(int width) const { return std::min(label_->heightForWidth(width), most_height()); }

QSize TextBox::sizeHint() const {
    const QSize hint = label_->sizeHint();
    return {hint.width(), std::min(hint.height(), most_height())};
}

// Limits the other box's height to what it would ask for alone, less this box's height and the
// gap. If it asks for 80, this box takes 33 and the gap is 6, it keeps 41, though never less than
// one line of its font. Hiding this box lifts the limit.
void TextBox::share_room() {
    if (!takes_from_) return;
    if (isHidden()) {
        takes_from_->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    const int width = takes_from_->width() > 0 ? takes_from_->width() : sizeHint().width();
    const QFontMetrics fm(takes_from_->label()->font());
    const int asked = std::min(takes_from_->label()->heightForWidth(width), takes_from_->most_height());
    // The layout's gap between the two (its own, or the style's default).
    const QLayout* layout = parentWidget() ? parentWidget()->layout() : nullptr;
    const int spacing =
        layout ? std::max(layout->spacing(), style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing)) : 0;
    takes_from_->setMaximumHeight(std::max(fm.height(), asked - heightForWidth(width) - spacing));
}

QSize TextBox::minimumSizeHint() const { return label_->minimumSizeHint(); }

}  // namespace vx::app

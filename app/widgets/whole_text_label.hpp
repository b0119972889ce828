#pragma once
// A label that shows its whole text in as many lines as its width needs,
// breaking between words where it can and inside a long word (a path, a
// file name) where it must: a status that reports a failure keeps its
// reason on screen, not only in its tool tip.

#include <QLabel>
#include <QScrollArea>

namespace vx::app {

class WholeTextLabel : public QLabel {
public:
    explicit WholeTextLabel(const QString& text = {}, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The height of the text's lines laid out `width` pixels wide; with
    // `painter`, they are drawn at the contents' top left.
    int lay_out(int width, class QPainter* painter = nullptr) const;
};

// A WholeTextLabel in a box as tall as its lines, up to `most_lines` of
// them: a longer text scrolls inside the box, so a window short of room
// keeps its layout and the text stays whole on screen.
class TextBox : public QScrollArea {
public:
    TextBox(WholeTextLabel* label, int most_lines, QWidget* parent = nullptr);

    WholeTextLabel* label() const { return label_; }
    // `other` (a box above or below this one) gives up the room this box's
    // lines take while it shows a text, its own text scrolling: the two keep
    // the height the other asks for alone.
    void take_room_from(TextBox* other) { takes_from_ = other; }
    void share_room();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int most_height() const;
    WholeTextLabel* label_;
    int most_lines_;
    TextBox* takes_from_ = nullptr;
};

// The box holding `label`, or the label itself where none does.
QWidget* place_of(QLabel* label);

// Sets a status's text; the box holding it, if any, takes
// the new number of lines, and is hidden while the text is empty.
void show_whole(QLabel* label, const QString& text);

}  // namespace vx::app

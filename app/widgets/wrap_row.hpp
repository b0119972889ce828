#pragma once
// A row of widgets that continues on a further line when its width runs
// short: each line takes as many widgets as fit, left to right. Its height
// follows its width, so the layouts above give it the lines it needs, and it
// is never narrower than its widest widget.

#include <vector>

#include <QLayout>

namespace vx::app {

class WrapRow : public QLayout {
public:
    explicit WrapRow(QWidget* parent, int spacing = 6);
    ~WrapRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the widgets in `rect` (or only measures, when `place` is false)
    // and answers the height they take.
    int arrange(const QRect& rect, bool place) const;
    std::vector<QLayoutItem*> items_;
    int gap_;
};

}  // namespace vx::app

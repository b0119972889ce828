#pragma once
// The banner strip above the notebook as the tabs see it: the main window
// builds it and packs it only while the VEXILON tab is selected; the FX
// editor's banner picture and intro video live in it.

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace vx::app {

class BannerStrip {
public:
    // `frame`: the strip, already placed in its window's layout (not owned).
    explicit BannerStrip(QWidget* frame) : frame_(frame) {}

    QWidget* frame() const { return frame_; }
    bool banner_visible() const { return visible_; }
    // Packs the strip (above the tab area, full width) when it is hidden.
    void pack() {
        visible_ = true;
        if (frame_) frame_->setVisible(true);
    }
    void hide() {
        visible_ = false;
        if (frame_) frame_->setVisible(false);
    }
    // The label that shows the banner picture (banner_label), or nullptr.
    QLabel* banner_label() const { return banner_label_; }
    void set_banner_label(QLabel* label) { banner_label_ = label; }

private:
    QPointer<QWidget> frame_;
    QPointer<QLabel> banner_label_;
    bool visible_ = true;
};

}  // namespace vx::app

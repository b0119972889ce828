#pragma once
// A notebook tab of the main window. Each tab is its own class in its
// subsystem's folder; it works on the shared AppState and reaches the other
// tabs only through the main window.
//
// The tab object exists from the start of start-up (other start-up steps may
// call its services before the notebook is built); `build` then fills the tab
// frame and throws on failure, which the main window shows in the frame.

#include <QPointer>
#include <QWidget>

namespace vx {

class ArcadeGUI_V2;
struct AppState;

class AppTab {
public:
    AppTab(ArcadeGUI_V2& gui, AppState& state) : gui_(gui), state_(state) {}
    virtual ~AppTab() = default;
    AppTab(const AppTab&) = delete;
    AppTab& operator=(const AppTab&) = delete;

    // Builds the tab's widgets into `frame`. Any failure propagates.
    virtual void build(QWidget* frame) { frame_ = frame; }

    QWidget* frame() const { return frame_; }

protected:
    ArcadeGUI_V2& gui_;
    AppState& state_;
    QPointer<QWidget> frame_;
};

}  // namespace vx

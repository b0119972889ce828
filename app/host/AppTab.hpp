#pragma once
// A notebook tab. Each tab is its own class in its room; it works on the
// shared model and reaches the rest of the application only through its host
// (events, theme, the other tabs' services).
//
// The tab object exists from the start of start-up (other start-up steps may
// call its services before the notebook is built); `build` then fills the tab
// frame and throws on failure, which the window shows in the frame.

#include <memory>

#include <QPointer>
#include <QWidget>

#include "TabHost.hpp"

namespace vx::app {

class AppTab {
public:
    explicit AppTab(TabHost& host);
    virtual ~AppTab() = default;
    AppTab(const AppTab&) = delete;
    AppTab& operator=(const AppTab&) = delete;

    // Builds the tab's widgets into `frame`. Any failure propagates.
    virtual void build(QWidget* frame) { frame_ = frame; }

    QWidget* frame() const { return frame_; }
    // Expires with the tab: what comes back later (a save that waited for
    // another program's lock) looks here before it touches the tab.
    std::weak_ptr<const int> alive() const { return life_; }

protected:
    TabHost& host_;
    AppState& state_;
    QPointer<QWidget> frame_;

private:
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

}  // namespace vx::app

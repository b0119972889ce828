#pragma once
// Placing a window on the first monitor.

#include <QWidget>

#include "window_frame.hpp"

namespace vx::app {

// Off Windows from `xrandr --listmonitors` (monitor 0), else 0, 0 and the
// screen size the toolkit reports, else 0, 0, 1920, 1080.
ScreenRect _monitor1_bounds(QWidget* window);

// As large as asked but never larger than the first monitor, centred
// horizontally on it at its top edge.
void set_main_window_geometry(QWidget* window, int width = MAIN_WINDOW_W, int height = MAIN_WINDOW_H);

}  // namespace vx::app

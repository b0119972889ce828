#pragma once
// Placing a window on the first monitor, its frame included.

#include <optional>

#include <QWidget>

#include "window_frame.hpp"

namespace vx::app {

// Off Windows from `xrandr --listmonitors` (monitor 0), else 0, 0 and the
// screen size the toolkit reports, else 0, 0, 1920, 1080.
ScreenRect _monitor1_bounds(QWidget* window);

// The part of the first monitor the desktop leaves to windows: the monitor
// less the panels and docks of the screen it shows.
ScreenRect available_area(QWidget* window);

// The edges of the frame the window manager put around `window`; all zero
// while the window is not framed (yet).
FrameEdges window_frame_edges(const QWidget* window);

// As large as asked but never larger than the first monitor's available
// area, frame and title bar included, centred horizontally on it at its top.
// A window manager frames a window only once it is shown, so the window is
// placed again when its frame first becomes known (or changes before the
// operator moves it); a minimum size larger than the area allows is lowered.
void set_main_window_geometry(QWidget* window, int width = MAIN_WINDOW_W, int height = MAIN_WINDOW_H);

// A dialog or box at the size it asked for (`dialog`'s own) where the area
// holds it with its frame, else the area, centred on the area: placed as the
// main window is, again once the frame is known.
void set_dialog_geometry(QWidget* dialog);

// The smallest size the operator may shrink `window` to, never more than its
// first monitor's available area holds inside the frame.
void set_window_minimum(QWidget* window, int width, int height);

// The offscreen platform draws no title bar: tests give windows the frame a
// window manager would (nothing: the platform's own).
void simulate_window_frame(std::optional<FrameEdges> frame);

}  // namespace vx::app

#pragma once
// Lanczos (a = 3) resampling: Qt's own smooth scaling is bilinear/box, which
// smears a large board picture shrunk to a few hundred pixels.

#include <QImage>

namespace vx::deckview {

// Stretches the picture to w by h (its aspect is not kept). A null picture or
// a non-positive size gives a null image.
QImage resize_lanczos(const QImage& src, int w, int h);

}  // namespace vx::deckview

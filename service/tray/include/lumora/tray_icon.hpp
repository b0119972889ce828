#pragma once
// The tray's status image: 64 by 64 RGB, dark grey (30, 30, 30) with a
// filled square of the status colour from (16, 16) to (48, 48), both included.

#include <QColor>
#include <QImage>

namespace vx::lumora {

inline constexpr int TRAY_IMAGE_SIZE = 64;

QImage create_image(const QColor& colour);

}  // namespace vx::lumora

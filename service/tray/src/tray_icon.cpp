/*
 * Paints the status image afresh on each call, so its pixels depend only on the colour passed in.
 */
#include "lumora/tray_icon.hpp"

#include <QPainter>

namespace vx::lumora {

QImage create_image(const QColor& colour) {
    QImage image(TRAY_IMAGE_SIZE, TRAY_IMAGE_SIZE, QImage::Format_RGB888);
    image.fill(QColor(30, 30, 30));
    QPainter p(&image);
    // QRect(16, 16, 33, 33) covers 16..48 on both axes.
    p.fillRect(QRect(16, 16, 33, 33), colour);
    return image;
}

}  // namespace vx::lumora

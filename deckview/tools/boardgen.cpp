// Draws the picture of the Trevlo LED controller board that ships with the
// viewer: a 2638 by 1600 circuit board whose LED footprints sit exactly on the
// viewer's built-in LED positions.
//
// usage: deckview_boardgen <output.png>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "deckview/viewer_layout.hpp"

namespace {

using vx::deckview::FALLBACK_LAYOUT;
using vx::deckview::NATIVE_H;
using vx::deckview::NATIVE_W;

const QColor BOARD_TOP("#10283a");
const QColor BOARD_BOTTOM("#0a1a27");
const QColor TRACE("#1d4560");
const QColor COPPER("#d1a24a");
const QColor COPPER_DARK("#8a6424");
const QColor SILK("#e4edf2");
const QColor HOLE("#05080c");

// Sized in pixels, not points, so the lettering keeps its proportion to the board whatever
// resolution the platform reports.
QFont font_px(int px, bool bold = true) {
    QFont f("DejaVu Sans");
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Centres the text on c by aligning it inside a 600 by 120 box around that point, so callers need
// not measure the text.
void centred_text(QPainter& p, const QPointF& c, const QString& text) {
    const QRectF box(c.x() - 300, c.y() - 60, 600, 120);
    p.drawText(box, Qt::AlignCenter, text);
}

// A copper trace through the given corners, with a via at either end.
void trace(QPainter& p, std::initializer_list<QPointF> corners) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& c : corners) {
        if (first)
            path.moveTo(c);
        else
            path.lineTo(c);
        first = false;
    }
    // Pen and brush are both set here because the painter keeps the previous caller's state; a
    // leftover brush would fill the area enclosed by a bent trace.
    p.setPen(QPen(TRACE, 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The dark disc is painted over the copper one, leaving a copper ring 20 pixels wide (48 - 28).
void mounting_hole(QPainter& p, QPointF c) {
    p.setPen(Qt::NoPen);
    p.setBrush(COPPER);
    p.drawEllipse(c, 48, 48);
    p.setBrush(HOLE);
    p.drawEllipse(c, 28, 28);
}

// Paints from the outside in, later shapes covering earlier ones, with distances measured from the
// lens radius r so that the footprint grows with the LED.
void led_footprint(QPainter& p, int n, const vx::deckview::FallbackLed& led) {
    const QPointF c(led.x, led.y);
    const double r = led.r;
    // Silkscreen ring and the four pads of an RGB LED package.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(SILK, 5));
    p.drawEllipse(c, r + 28, r + 28);
    p.setPen(Qt::NoPen);
    p.setBrush(COPPER);
    for (int k = 0; k < 4; ++k) {
        // The pads sit on the diagonals, at 45, 135, 225 and 315 degrees. Their inner corners
        // reach to about r + 1, so the reflector disc of radius r + 6 must come after them to trim
        // them.
        const double a = M_PI / 4 + k * M_PI / 2;
        const QPointF pad(c.x() + std::cos(a) * (r + 14), c.y() + std::sin(a) * (r + 14));
        p.drawRect(QRectF(pad.x() - 9, pad.y() - 9, 18, 18));
    }
    // Reflector ring and lens.
    p.setBrush(COPPER_DARK);
    p.drawEllipse(c, r + 6, r + 6);
    QRadialGradient lens(c, r);
    lens.setColorAt(0, QColor("#f4f7fa"));
    lens.setColorAt(0.7, QColor("#c9d2da"));
    lens.setColorAt(1, QColor("#8d99a4"));
    p.setBrush(lens);
    p.drawEllipse(c, r, r);

    // A decoupling capacitor beside every LED.
    p.setBrush(QColor("#b88a5a"));
    // Spans r + 34 to r + 68 right of the centre, which keeps it clear of a side label starting at
    // r + 86.
    p.drawRect(QRectF(c.x() + r + 34, c.y() - r - 30, 34, 28));

    p.setPen(SILK);
    p.setFont(font_px(34));
    // Pads the number to two digits: LED 5 becomes OUT05.
    const QString label = QString("OUT%1").arg(n, 2, 10, QChar('0'));
    // As a std::string the value is compared by its characters. Anything other than BELOW or ABOVE
    // puts the label on the right, where the point given is the start of the text's baseline, not
    // its centre.
    const std::string type = led.label_type;
    if (type == "BELOW")
        centred_text(p, QPointF(c.x(), c.y() + r + 70), label);
    else if (type == "ABOVE")
        centred_text(p, QPointF(c.x(), c.y() - r - 52), label);
    else
        p.drawText(QPointF(c.x() + r + 86, c.y() + 12), label);
}

void controller_chip(QPainter& p, QRectF body) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#c0c6cc"));
    const int pins = 16;
    for (int i = 0; i < pins; ++i) {
        // Sixteen pins have fifteen gaps, hence pins - 1. On a 300 pixel side the step is 252 / 15
        // = 16.8, so the pins run from 24 to 276 along it.
        const double t = body.left() + 24 + i * (body.width() - 48) / (pins - 1);
        const double u = body.top() + 24 + i * (body.height() - 48) / (pins - 1);
        p.drawRect(QRectF(t - 5, body.top() - 26, 10, 26));
        p.drawRect(QRectF(t - 5, body.bottom(), 10, 26));
        p.drawRect(QRectF(body.left() - 26, u - 5, 26, 10));
        p.drawRect(QRectF(body.right(), u - 5, 26, 10));
    }
    p.setBrush(QColor("#15181c"));
    p.drawRoundedRect(body, 10, 10);
    p.setBrush(QColor("#2a2f35"));
    p.drawEllipse(QPointF(body.left() + 36, body.top() + 36), 12, 12);
    p.setPen(QColor("#8d96a0"));
    p.setFont(font_px(40));
    p.drawText(body, Qt::AlignCenter, "TRV-20\nLED MCU");
}

void usb_connector(QPainter& p, QRectF r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor("#e3e7ea"));
    g.setColorAt(1, QColor("#8f979e"));
    p.setPen(QPen(QColor("#5d656c"), 3));
    p.setBrush(g);
    p.drawRoundedRect(r, 14, 14);
    p.setBrush(QColor("#1b1f23"));
    // The opening is inset by 22 at the sides and 40 at top and bottom; a 138 by 160 shell leaves
    // 94 by 80.
    p.drawRoundedRect(r.adjusted(22, 40, -22, -40), 10, 10);
}

void terminal_block(QPainter& p, QPointF origin) {
    const char* names[] = {"5V", "GND", "DATA"};
    // Cells are 100 wide at a pitch of 110, leaving gaps of 10 and a block 320 wide.
    for (int i = 0; i < 3; ++i) {
        const QRectF cell(origin.x() + i * 110, origin.y(), 100, 120);
        p.setPen(QPen(QColor("#0d4d2c"), 3));
        p.setBrush(QColor("#1f8a50"));
        p.drawRect(cell);
        p.setBrush(QColor("#b7bdc2"));
        p.drawEllipse(cell.center(), 30, 30);
        p.setPen(QPen(QColor("#5d656c"), 6));
        p.drawLine(cell.center() + QPointF(-20, 0), cell.center() + QPointF(20, 0));
        p.setPen(SILK);
        p.setFont(font_px(30));
        centred_text(p, QPointF(cell.center().x(), cell.bottom() + 36), names[i]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: deckview_boardgen <output.png>\n");
        return 2;
    }
    // Must precede QGuiApplication, which picks its platform plugin when constructed. Offscreen
    // lets the tool run without a display; a platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QImage img(NATIVE_W, NATIVE_H, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient mask(0, 0, 0, NATIVE_H);
    mask.setColorAt(0, BOARD_TOP);
    mask.setColorAt(1, BOARD_BOTTOM);
    // A new QImage has undefined pixels, so this fill has to cover the whole picture before
    // anything else is drawn.
    p.fillRect(img.rect(), mask);
    p.setPen(QPen(COPPER_DARK, 6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(18, 18, NATIVE_W - 36, NATIVE_H - 36), 40, 40);

    const QRectF chip(1960, 700, 300, 300);
    // The LEDs form one data chain, 1 to 20, fed by the controller; row
    // changes run in lanes right of the player groups.
    auto at = [](int n) {
        // LED numbers start at 1 and the array at 0; n must stay within 1 to the array's size.
        const auto& l = FALLBACK_LAYOUT[n - 1];
        return QPointF(l.x, l.y);
    };
    for (int n = 1; n < 20; ++n) {
        // These LEDs end a row, and the routed traces below carry the chain on from them. The 15
        // straight links and 4 routed ones make the 19 that join 20 LEDs.
        if (n == 4 || n == 8 || n == 12 || n == 16) continue;
        trace(p, {at(n), at(n + 1)});
    }
    // The four row changes use lanes at x = 1700, 1730, 1760 and 1790. With traces 12 wide,
    // neighbouring lanes stay 18 apart.
    trace(p, {at(4), QPointF(1700, at(4).y()), QPointF(1700, 538), QPointF(at(5).x(), 538), at(5)});
    trace(p, {at(8), QPointF(1730, at(8).y()), QPointF(1730, 1200), QPointF(at(9).x(), 1200), at(9)});
    trace(p, {at(12), QPointF(1760, at(12).y()), QPointF(1760, 1160), QPointF(at(13).x(), 1160), at(13)});
    trace(p, {at(16), QPointF(1790, at(16).y()), QPointF(1790, 245), QPointF(at(17).x(), 245), at(17)});
    trace(p, {QPointF(chip.left(), 870), QPointF(760, 870), QPointF(760, at(1).y()), at(1)});
    // This trace and the next end 20 pixels inside the USB connector, which is painted later and
    // hides their ends.
    trace(p, {QPointF(chip.right(), 810), QPointF(2520, 810)});
    trace(p, {QPointF(chip.right(), 870), QPointF(2520, 870)});
    trace(p, {QPointF(chip.center().x() + 60, chip.bottom()), QPointF(chip.center().x() + 60, 1240),
              QPointF(2255, 1240), QPointF(2255, 1300)});

    for (QPointF c : {QPointF(90, 90), QPointF(NATIVE_W - 90, 90), QPointF(90, NATIVE_H - 90),
                      QPointF(NATIVE_W - 90, NATIVE_H - 90)})
        mounting_hole(p, c);

    // Player groups: LEDs 5-8 over 1-4, and 13-16 over 9-12.
    p.setPen(QPen(SILK, 4, Qt::DashLine));
    // mounting_hole leaves its dark brush set; without this reset the group boxes would be filled
    // and hide the traces.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(640, 280, 1020, 530), 30, 30);
    p.drawRoundedRect(QRectF(640, 925, 1020, 525), 30, 30);
    p.setPen(SILK);
    p.setFont(font_px(48));
    for (auto [text, centre] : {std::pair{"PLAYER 1", QPointF(690, 545)}, std::pair{"PLAYER 2", QPointF(690, 1187)}}) {
        // Moving the origin to the centre before rotating makes the text turn about its own middle
        // and read upwards. The restore stops the second title from inheriting the first one's
        // transform.
        p.save();
        p.translate(centre);
        p.rotate(-90);
        p.drawText(QRectF(-250, -30, 500, 60), Qt::AlignCenter, text);
        p.restore();
    }

    // Runs after the traces so that the footprints cover the trace ends at the LED centres.
    for (size_t i = 0; i < FALLBACK_LAYOUT.size(); ++i) led_footprint(p, static_cast<int>(i) + 1, FALLBACK_LAYOUT[i]);

    controller_chip(p, chip);
    usb_connector(p, QRectF(2500, 760, 138, 160));
    terminal_block(p, QPointF(2090, 1290));

    p.setPen(SILK);
    p.setFont(font_px(150));
    p.drawText(QPointF(1880, 340), "TREVLO");
    p.setFont(font_px(40));
    p.drawText(QPointF(1888, 410), "20-CH RGB LED CONTROLLER");
    p.setFont(font_px(32, false));
    p.drawText(QPointF(1888, 465), "REV 2.0  \u2022  ADALIGHT 230400");
    // Painting has to be finished before the image is saved.
    p.end();

    // The explicit format writes a PNG whatever the file name's extension. Failure gives exit code
    // 1, distinct from 2 for wrong usage.
    if (!img.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "deckview_boardgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

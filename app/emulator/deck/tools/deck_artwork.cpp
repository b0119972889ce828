// Draws the pictures of the two built-in decks: a two-player control panel
// (Consol.png, 1511 by 631) and a four-player one (4PlayerDeck.jpg, 1320 by
// 550). Every lit button of the committed layout files gets a button hole at
// its place, so the virtual deck's LEDs sit on the drawn buttons.
//
// usage: vx_deck_artwork <folder with layout.json and layout_4p.json> <output folder>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// One picture to draw. The size in w and h is in pixels and also turns the layout's relative
// positions into picture positions; title_box is already in pixels.
struct Deck {
    const char* layout;
    const char* picture;
    const char* format;
    int w;
    int h;
    const char* title;
    QRectF title_box;
};

// Sizes are in pixels, not points, so the text takes the same share of the picture whatever the
// screen resolution setting.
QFont font_px(int px, bool bold = true) {
    QFont f("DejaVu Sans");
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Must run first: its fill covers the whole picture, which the later drawing needs as a ground,
// and the face and strip are then laid over it.
void panel(QPainter& p, int w, int h) {
    QLinearGradient back(0, 0, 0, h);
    back.setColorAt(0, QColor("#0d0f12"));
    back.setColorAt(1, QColor("#050607"));
    p.fillRect(QRect(0, 0, w, h), back);

    QPainterPath top;
    top.addRoundedRect(QRectF(12, 40, w - 24, h - 70), 36, 36);
    QLinearGradient face(0, 40, 0, h - 30);
    face.setColorAt(0, QColor("#2a2e35"));
    face.setColorAt(0.55, QColor("#1b1e23"));
    face.setColorAt(1, QColor("#121418"));
    p.setPen(QPen(QColor("#3c424b"), 4));
    p.setBrush(face);
    p.drawPath(top);

    // Brushed-metal strip along the front edge.
    QLinearGradient strip(0, h - 70, 0, h - 30);
    strip.setColorAt(0, QColor("#4a4f57"));
    strip.setColorAt(1, QColor("#24272c"));
    p.setPen(Qt::NoPen);
    p.setBrush(strip);
    p.drawRoundedRect(QRectF(40, h - 66, w - 80, 26), 10, 10);
}

// Every part scales with r: a base of 1.5 r, a shaft opening of 0.45 r and a ball of 0.8 r, raised
// by 0.35 r so that it seems to stand above the panel.
void joystick(QPainter& p, QPointF c, double r) {
    p.setPen(QPen(QColor("#0a0a0a"), 3));
    p.setBrush(QColor("#30343b"));
    p.drawEllipse(c, r * 1.5, r * 1.5);
    p.setBrush(QColor("#111317"));
    p.drawEllipse(c, r * 0.45, r * 0.45);
    QRadialGradient ball(c - QPointF(r * 0.3, r * 0.3), r);
    ball.setColorAt(0, QColor("#ff6b6b"));
    ball.setColorAt(1, QColor("#8c0f0f"));
    p.setBrush(ball);
    p.drawEllipse(c - QPointF(0, r * 0.35), r * 0.8, r * 0.8);
}

// Three discs, largest first, so each leaves only a rim of the one below. With r = 30 the dark
// edge reaches 37, the metal ring 35 and the cap 30.
void button_hole(QPainter& p, QPointF c, double r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#0a0b0d"));
    p.drawEllipse(c, r + 7, r + 7);
    QRadialGradient ring(c, r + 5);
    ring.setColorAt(0.75, QColor("#6d737c"));
    ring.setColorAt(1, QColor("#2b2f35"));
    p.setBrush(ring);
    p.drawEllipse(c, r + 5, r + 5);
    QRadialGradient cap(c - QPointF(r * 0.3, r * 0.3), r * 1.2);
    cap.setColorAt(0, QColor("#3b3f46"));
    cap.setColorAt(1, QColor("#15171a"));
    p.setBrush(cap);
    p.drawEllipse(c, r, r);
}

// The point c is the centre of the text: the box reaches 200 pixels to each side and px above and
// below.
void caption(QPainter& p, QPointF c, const QString& text, int px, const QColor& colour) {
    p.setPen(colour);
    p.setFont(font_px(px));
    p.drawText(QRectF(c.x() - 200, c.y() - px, 400, 2 * px), Qt::AlignCenter, text);
}

// A station without lit buttons (players 3 and 4 of the four-player panel).
void plain_station(QPainter& p, double cx, double top, double r) {
    joystick(p, QPointF(cx - 110, top + 45), r * 1.1);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            // With cx = 165 the columns stand at 125, 187 and 249. The first column is set 18
            // pixels lower than the other two.
            const double x = cx - 40 + 62 * col;
            const double y = top + 85 * row + (col == 0 ? 18 : 0);
            button_hole(p, QPointF(x, y), r);
        }
}

// Draws and saves one deck, and returns false after a message on stderr if the layout cannot be
// read or the picture cannot be written. Later shapes cover earlier ones, so the order of the
// calls matters.
bool draw(const Deck& deck, const QString& layout_dir, const QString& out_dir) {
    QFile file(layout_dir + "/" + deck.layout);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vx_deck_artwork: cannot read %s\n", qPrintable(file.fileName()));
        return false;
    }
    // Text that is not valid JSON yields an empty object here, so it ends in the same error as an
    // empty layout.
    const QJsonObject layout = QJsonDocument::fromJson(file.readAll()).object();
    if (layout.isEmpty()) {
        std::fprintf(stderr, "vx_deck_artwork: %s holds no layout\n", qPrintable(file.fileName()));
        return false;
    }
    // An id the layout lacks gives 0 for both values, which places the item at the top left corner
    // instead of stopping the run.
    const auto at = [&](const char* id) {
        const QJsonObject e = layout.value(id).toObject();
        return QPointF(e.value("rel_x").toDouble() * deck.w, e.value("rel_y").toDouble() * deck.h);
    };
    // Radii are scaled by the width alone. Using the height as well would turn the round holes
    // into ovals.
    const auto radius = [&](const char* id) { return layout.value(id).toObject().value("rel_r").toDouble() * deck.w; };

    // A new QImage starts with undefined pixels; panel() fills them all.
    QImage img(deck.w, deck.h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    panel(p, deck.w, deck.h);

    // Player one's A button sets the size of all the sticks, so they keep their proportion to the
    // buttons.
    const double stick = radius("P1_A");
    // The 1400 limit tells the 1511 wide panel from the 1320 wide one. The narrower panel holds
    // four stations, so its sticks stand closer to the X button.
    joystick(p, at("P1_X") + QPointF(-(deck.w > 1400 ? 130 : 75), 55), stick);
    joystick(p, at("P2_X") + QPointF(-(deck.w > 1400 ? 130 : 75), 55), stick);
    // The players' captions stand clear of the Y buttons' own labels, which
    // the deck view draws at one size over a picture it shrinks: at the
    // 1280x720 minimum the wide deck is shown at a fifth of its size.
    const double above_y = deck.w > 1400 ? 175 : 75;
    caption(p, at("P1_Y") - QPointF(0, above_y), "PLAYER 1", deck.w > 1400 ? 22 : 18, QColor("#39FF14"));
    caption(p, at("P2_Y") - QPointF(0, above_y), "PLAYER 2", deck.w > 1400 ? 22 : 18, QColor("#FF5F1F"));
    if (deck.w < 1400) {
        // The two centres mirror each other about the middle of the 1320 wide picture: 165 from
        // the left edge, and 1320 - 165 = 1155.
        plain_station(p, 165, 300, stick);
        plain_station(p, 1155, 300, stick);
        caption(p, QPointF(165, 225), "PLAYER 3", 18, QColor("#00E5FF"));
        caption(p, QPointF(1155, 225), "PLAYER 4", 18, QColor("#FFD600"));
    }

    // The trackball sits in a deeper well than the buttons.
    const QPointF tb = at("TRACKBALL");
    const double tr = radius("TRACKBALL");
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#08090b"));
    p.drawEllipse(tb, tr + 14, tr + 14);
    QRadialGradient ball(tb - QPointF(tr * 0.35, tr * 0.35), tr * 1.3);
    ball.setColorAt(0, QColor("#5a6069"));
    ball.setColorAt(1, QColor("#1a1c20"));
    p.setBrush(ball);
    p.drawEllipse(tb, tr, tr);

    // Each remaining entry of the layout gets a hole, whatever its id, so a button added to the
    // file needs no change here.
    for (auto it = layout.begin(); it != layout.end(); ++it) {
        if (it.key() == "TRACKBALL") continue;
        const QJsonObject e = it.value().toObject();
        button_hole(p, QPointF(e.value("rel_x").toDouble() * deck.w, e.value("rel_y").toDouble() * deck.h),
                    e.value("rel_r").toDouble() * deck.w);
    }

    p.setPen(QColor("#8a9099"));
    p.setFont(font_px(deck.w > 1400 ? 44 : 34));
    p.drawText(deck.title_box, Qt::AlignCenter, deck.title);
    p.setPen(QColor("#5c626b"));
    p.setFont(font_px(14, false));
    // This is the band where panel() draws the metal strip, 565 to 591 on the wide deck. Move both
    // together.
    p.drawText(QRectF(0, deck.h - 66, deck.w, 26), Qt::AlignCenter, "VEXILON ARCADE CONTROL DECK");
    p.end();

    const QString out = out_dir + "/" + deck.picture;
    // The quality of 92 sets how much detail the JPG keeps; a PNG stays lossless and only its
    // compression is affected.
    if (!img.save(out, deck.format, 92)) {
        std::fprintf(stderr, "vx_deck_artwork: cannot write %s\n", qPrintable(out));
        return false;
    }
    return true;
}

}  // namespace

// Exits with 2 for wrong arguments, 1 at the first deck that fails and 0 when both are written. A
// failure on the second deck leaves the first picture in place.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vx_deck_artwork <layout folder> <output folder>\n");
        return 2;
    }
    // A platform set by the caller is kept. The default must be in place before the application
    // object is built, which is needed for drawing text.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString layouts = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const Deck decks[] = {
        {"layout.json", "Consol.png", "PNG", 1511, 631, "VYRA", QRectF(0, 506, 1511, 60)},
        {"layout_4p.json", "4PlayerDeck.jpg", "JPG", 1320, 550, "VYRA 4P", QRectF(60, 62, 360, 60)},
    };
    for (const Deck& d : decks)
        if (!draw(d, layouts, out)) return 1;
    return 0;
}

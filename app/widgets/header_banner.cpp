#include "header_banner.hpp"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include "asset_path.hpp"
#include "canvas_paint.hpp"
#include "fonts.hpp"
#include "vx_theme.hpp"
#include "widget_colours.hpp"

namespace vx::app {

AnimatedTitle::AnimatedTitle(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), font_(make_font(UI_FAMILY, 18, "bold")), blank_font_(make_font(UI_FAMILY, 18)) {
    // The letters are laid out once: the wave repaints them many times a
    // second, and shaping each one again on every frame was most of an idle
    // window's drawing.
    const QFontMetrics fm(font_);
    const QFontMetrics blank(blank_font_);
    int x = 0;
    for (QChar c : text_) {
        if (c == ' ') {
            x += blank.horizontalAdvance(' ');
            continue;
        }
        QStaticText glyph{QString(c)};
        glyph.setTextFormat(Qt::PlainText);
        glyph.prepare(QTransform(), font_);
        letters_.push_back({std::move(glyph), x});
        colours_.emplace_back(color("TEXT"), color("TEXT"));
        x += fm.horizontalAdvance(c) + 1;
    }
    width_ = x;
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qcolor(color("BG")));
    setPalette(pal);
}

void AnimatedTitle::_title_anim_step() {
    bool changed = false;
    for (std::size_t i = 0; i < colours_.size(); ++i) {
        const auto c = title_letter_colours(phase_, static_cast<int>(i));
        std::pair<std::string, std::string> next{c.main, c.glow};
        if (next != colours_[i]) {
            colours_[i] = std::move(next);
            changed = true;
        }
    }
    phase_ += 0.06;
    // The wave runs for the window's whole life: a step that leaves every
    // letter's colour as it was, or a title not on screen, paints nothing.
    // A letter moves at most 8 levels a step, which reads as smooth at half
    // the step rate, and every frame on screen costs a round trip to the
    // display server: only every second step is drawn.
    unpainted_ = unpainted_ || changed;
    if (++steps_ % PAINT_EVERY_STEPS != 0 || !unpainted_ || !isVisible()) return;
    unpainted_ = false;
    update();
}

QSize AnimatedTitle::sizeHint() const { return {width_, QFontMetrics(font_).height() + 1}; }

void AnimatedTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font_);
    for (std::size_t i = 0; i < letters_.size(); ++i) {
        const auto& [main, glow] = colours_[i];
        const Letter& l = letters_[i];
        p.setPen(qcolor(glow));
        p.drawStaticText(QPointF(l.x + 1, 1), l.glyph);
        p.setPen(qcolor(main));
        p.drawStaticText(QPointF(l.x, 0), l.glyph);
    }
}

Header build_header(QWidget* parent, const std::string& version_text) {
    Header h;
    h.frame = new QWidget(parent);
    h.frame->setObjectName("header_frame");
    h.frame->setAutoFillBackground(true);
    QPalette pal = h.frame->palette();
    pal.setColor(QPalette::Window, qcolor(color("BG")));
    h.frame->setPalette(pal);
    auto* row = new QHBoxLayout(h.frame);
    row->setContentsMargins(30, 14, 30, 2);
    row->setSpacing(0);
    h.title = new AnimatedTitle("VEXILON", h.frame);
    row->addWidget(h.title, 0, Qt::AlignLeft | Qt::AlignVCenter);
    h.version = new QLabel(QString::fromStdString(version_text), h.frame);
    h.version->setFont(make_font(MONO_FAMILY, 10));
    QPalette vp = h.version->palette();
    vp.setColor(QPalette::WindowText, qcolor(color("P1")));
    h.version->setPalette(vp);
    row->addSpacing(12);
    row->addWidget(h.version, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addSpacing(12);
    row->addStretch(1);
    h.title->_title_anim_step();
    h.timer = new QTimer(h.frame);
    h.timer->setInterval(30);
    AnimatedTitle* title = h.title;
    QObject::connect(h.timer, &QTimer::timeout, title, [title] { title->_title_anim_step(); });
    h.timer->start();
    return h;
}

namespace {

// The banner picture at its own size where the window has the room, smaller
// (its proportions kept) where the window is short: at the 720-pixel minimum
// the VEXILON tab's cards and tools row below need that height more.
class BannerPicture : public QLabel {
public:
    BannerPicture(const QImage& image, QWidget* parent) : QLabel(parent), full_(QPixmap::fromImage(image)) {
        setPixmap(full_);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    }
    QSize sizeHint() const override { return full_.size(); }
    QSize minimumSizeHint() const override {
        return {full_.width() / SMALLEST, std::max(1, full_.height() / SMALLEST)};
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        const int h = std::min(height(), full_.height());
        if (h <= 0 || pixmap().height() == h) return;
        setPixmap(h == full_.height() ? full_ : full_.scaledToHeight(h, Qt::SmoothTransformation));
    }

private:
    static constexpr int SMALLEST = 6;
    QPixmap full_;
};

}  // namespace

Banner build_banner(QWidget* parent) {
    Banner b;
    b.frame = new QWidget(parent);
    b.frame->setObjectName("banner_frame");
    b.frame->setAutoFillBackground(true);
    QPalette pal = b.frame->palette();
    pal.setColor(QPalette::Window, qcolor(color("BG")));
    b.frame->setPalette(pal);
    auto* row = new QHBoxLayout(b.frame);
    row->setContentsMargins(30, 0, 30, 10);
    const std::filesystem::path path = asset_path("VexilonBanner.png");
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        QImageReader reader(QString::fromStdString(path.string()));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::cout << "Banner Load Error: " << reader.errorString().toStdString() << std::endl;
        } else {
            b.label = new BannerPicture(image, b.frame);
            row->addWidget(b.label, 0, Qt::AlignLeft);
        }
    } else {
        std::cout << "DEBUG: Banner missing at " << path.string() << std::endl;
    }
    row->addStretch(1);
    return b;
}

}  // namespace vx::app

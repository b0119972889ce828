/*
 * Runs the viewer window: a cached board picture with LEDs painted over it and two status lines
 * below. The receive thread's sink counts repeated frames in atomics and queues new ones to
 * _apply_frame on the window thread, which stores the colours and repaints the LEDs whose look
 * changed. A canvas resize goes through _render, which rebuilds the board layer and the LED
 * circles that paintEvent draws from. Widgets, colors_ and the canvas data belong to the window
 * thread. Closing asks the receiver to stop; the destructor waits for its thread.
 */
#include "deckview/trevlo_emulator.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "deckview/lanczos.hpp"
#include "deckview/viewer_options.hpp"
#include "vx/app_paths.hpp"

namespace vx::deckview {

namespace {

const QColor WINDOW_BG("#071a2b");
const QColor PANEL("#03111d");
const QColor PLAIN_BOARD("#0b0f18");
const QColor PLAIN_OUTLINE("#1b2433");
const QColor BOARD_TEXT("#9bdcff");
const QColor STATUS_TEXT("#c7fbff");
const QColor DETAIL_TEXT("#7fd6e4");
const QColor FRAME_PINK("#ff4f9a");
const QColor FRAME_CYAN("#00d7ff");
const QColor FRAME_GREEN("#13ffc6");
constexpr auto STATUS_INTERVAL = std::chrono::milliseconds(300);
constexpr int MAX_DIRTY_BOXES = 4;

QString path_text(const std::optional<fs::path>& p) { return p ? QString::fromStdString(p->string()) : "None"; }

// The order of wanted decides, not that of installed, and case is ignored. The result is the
// installed spelling, or an empty string when nothing matches, which bold_font takes as a request
// for its fallback.
QString first_installed(const QStringList& wanted, const QStringList& installed) {
    for (const QString& w : wanted)
        for (const QString& f : installed)
            if (f.compare(w, Qt::CaseInsensitive) == 0) return f;
    return {};
}

QFont bold_font(const QString& family, const QFont& fallback, int points) {
    QFont f = family.isEmpty() ? fallback : QFont(family);
    f.setPointSize(points);
    f.setBold(true);
    return f;
}

// Tk-style rectangle outline between two corners.
void outline_rect(QPainter& p, double x1, double y1, double x2, double y2, const QColor& c, int width) {
    p.setPen(QPen(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x1, y1, x2 - x1, y2 - y1));
}

}  // namespace

// The path parameters are moved from, so board_size_ and layout_ are read through the path
// members. Members initialise in the order the class declares them: design_path_ must stay
// declared before board_size_, and layout_path_ before layout_.
TrevloStandaloneEmulator::TrevloStandaloneEmulator(fs::path image_path, std::string udp_host, int udp_port,
                                                   int target_width, bool always_on_top,
                                                   std::optional<fs::path> layout_path,
                                                   std::optional<fs::path> design_path,
                                                   std::optional<fs::path> log_path)
    : image_path_(std::move(image_path)),
      udp_host_(std::move(udp_host)),
      udp_port_(udp_port),
      target_width_(std::max(MIN_TARGET_WIDTH, target_width)),
      always_on_top_(always_on_top),
      layout_path_(std::move(layout_path)),
      design_path_(std::move(design_path)),
      board_size_(_load_design_native_size(design_path_)),
      layout_(_load_layout(layout_path_)),
      log_(log_path ? expand_user(log_path->string()) : _default_log_path(executable_dir())) {
    _log("startup image='" + image_path_.string() + "' udp=" + udp_host_ + ":" + std::to_string(udp_port_) +
         " width=" + std::to_string(target_width_) + " layout='" + path_text(layout_path_).toStdString() +
         "' design='" + path_text(design_path_).toStdString() + "'");

    setWindowTitle("Trevlo Standalone Emulator");
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WINDOW_BG);
    setPalette(pal);
    setAutoFillBackground(true);
    // Has to come before the labels are made, because setFont copies the font as it is at that
    // moment.
    _select_fonts();
    setFixedSize(target_width_, _recommended_height(target_width_, board_size_));
    // Changing a window flag hides a window that is already shown, so this belongs here, before
    // run() calls show().
    _apply_topmost();

    canvas_ = new BoardCanvas(*this);
    status_label_ = new QLabel("WAITING FOR LUMORA FRAMES");
    detail_label_ = new QLabel(QString::fromStdString("UDP " + udp_host_ + ":" + std::to_string(udp_port_)));
    // Long status lines wrap inside the window: a target width of 400 gives 376 pixels, and the
    // limit never falls below 220.
    const int wrap = std::max(220, target_width_ - 24);
    for (auto [label, font, colour] :
         {std::tuple{status_label_, &ui_font_, STATUS_TEXT}, std::tuple{detail_label_, &mono_font_, DETAIL_TEXT}}) {
        label->setFont(*font);
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, colour);
        label->setPalette(lp);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setMaximumWidth(wrap);
    }

    auto* outer = new QVBoxLayout(this);
    // The left and right margins add up to the 16 pixels that _recommended_height takes off the
    // window width; change the two together.
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(4);
    outer->addWidget(canvas_, 1);
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(2);
    footer->addWidget(status_label_);
    footer->addWidget(detail_label_);
    outer->addLayout(footer);

    _load_background();
    // The labels and the canvas exist by now, which _apply_frame relies on. Frames that arrive
    // early wait in the event queue until run() starts the loop.
    _start_udp_listener();
    connect(&status_timer_, &QTimer::timeout, this, [this] { _tick_status(); });
    status_timer_.start(STATUS_INTERVAL);
}

TrevloStandaloneEmulator::~TrevloStandaloneEmulator() {
    // The receiver posts to this window: it has to be gone before the window is.
    if (receiver_) {
        receiver_->request_stop();
        // Destroying the receiver joins its thread, so the sink cannot run after this line. Calls
        // still queued for this window are dropped by Qt along with it.
        receiver_.reset();
    }
}

int TrevloStandaloneEmulator::run() {
    show();
    return QApplication::exec();
}

QWidget* TrevloStandaloneEmulator::canvas() const { return canvas_; }
QString TrevloStandaloneEmulator::status_text() const { return status_label_->text(); }
QString TrevloStandaloneEmulator::detail_text() const { return detail_label_->text(); }
// LEDs are numbered from 1; at() throws for a number outside 1 to 20. The circles are those of the
// last _render.
LedCircle TrevloStandaloneEmulator::led_circle(int led) const { return circles_.at(led - 1); }

void TrevloStandaloneEmulator::_log(const std::string& message) { log_.log(message); }
void TrevloStandaloneEmulator::_log(const std::string& message, const std::exception& error) {
    log_.log(message, error);
}

void TrevloStandaloneEmulator::_select_fonts() {
    const QStringList installed = QFontDatabase::families();
    const QString ui = first_installed(
        {"Segoe UI", "Noto Sans", "DejaVu Sans", "Liberation Sans", "Ubuntu", "Cantarell", "Arial"}, installed);
    const QString mono = first_installed(
        {"Consolas", "DejaVu Sans Mono", "Liberation Mono", "Ubuntu Mono", "Menlo", "Monaco", "Courier New"},
        installed);
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    ui_font_ = bold_font(ui, general, 9);
    mono_font_ = bold_font(mono, fixed, 7);
    board_font_ = bold_font(ui, general, 8);
}

void TrevloStandaloneEmulator::_apply_topmost() {
    // Qt takes the hint without a verdict from the window system, so there
    // is no refusal to log here.
    setWindowFlag(Qt::WindowStaysOnTopHint, always_on_top_);
}

void TrevloStandaloneEmulator::_load_background() {
    const QString path = QString::fromStdString(image_path_.string());
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as missing instead of throwing. A
    // file that exists but does not decode ends in the same branch below, and the null picture_
    // makes _render draw the plain board.
    if (fs::is_regular_file(image_path_, ec)) {
        QImageReader reader(path);
        QImage img = reader.read();
        if (!img.isNull()) {
            picture_ = std::move(img);
            _log("background loaded size=(" + std::to_string(picture_.width()) + ", " +
                 std::to_string(picture_.height()) + ") path='" + image_path_.string() + "'");
            return;
        }
    }
    picture_ = QImage();
    _log("background missing path='" + image_path_.string() + "'");
}

void TrevloStandaloneEmulator::_tick_status() {
    std::optional<double> age;
    // Before the first frame the age stays empty, which status_texts turns into the waiting text.
    // The steady clock keeps the age right when the system time is changed.
    if (const auto last = _last_frame_time())
        age = std::chrono::duration<double>(std::chrono::steady_clock::now() - *last).count();
    const StatusTexts t = status_texts(udp_host_, udp_port_, applied_frames(), age);
    // Only a label whose text changed repaints, and only its own area.
    for (auto [label, text] : {std::pair{status_label_, &t.status}, std::pair{detail_label_, &t.detail}}) {
        const QString shown = QString::fromStdString(*text);
        if (label->text() != shown) label->setText(shown);
    }
}

// applied_ is changed on the window thread alone and repeated_ on the receive thread, hence the
// atomic. A frame that is queued but not yet applied is not counted.
long long TrevloStandaloneEmulator::applied_frames() const { return applied_ + repeated_.load(); }

std::optional<std::chrono::steady_clock::time_point> TrevloStandaloneEmulator::_last_frame_time() const {
    using Clock = std::chrono::steady_clock;
    const Clock::rep repeat = last_repeat_.load();
    // NO_REPEAT marks that no repeat has come in yet. After that the later of the two times wins;
    // a repeat can even precede the first applied frame while that one is still queued, and then
    // its time stands alone.
    if (repeat == NO_REPEAT) return last_frame_;
    const Clock::time_point at{Clock::duration(repeat)};
    return last_frame_ && *last_frame_ > at ? *last_frame_ : at;
}

void TrevloStandaloneEmulator::_start_udp_listener() {
    receiver_ = std::make_unique<UdpReceiver>(udp_host_, udp_port_, log_, [this](const ViewerFrame& frame) {
        // The service repeats its last frame as a keep-alive, 60 times a
        // second. A frame equal to the last one handed on is counted here
        // without waking the window thread: the screen shows it already, or
        // will once the queued one is applied.
        if (posted_ && frame == *posted_) {
            // The time is stored as a bare tick count so that it fits an atomic; _last_frame_time
            // turns it back into a time point of the same clock.
            last_repeat_.store(std::chrono::steady_clock::now().time_since_epoch().count());
            repeated_.fetch_add(1);
            return;
        }
        // posted_ is used by this sink alone, on the receive thread, and so needs no lock. The
        // queued call below captures its own copy of the frame, because the decoder overwrites the
        // one passed in here.
        posted_ = frame;
        // Queued onto the window thread: frames keep their arrival order.
        QMetaObject::invokeMethod(
            this, [this, frame] { _apply_frame(frame); }, Qt::QueuedConnection);
    });
    receiver_->start();
}

void TrevloStandaloneEmulator::_apply_frame(const ViewerFrame& frame) {
    // Frames queued before the close may still be delivered after it; they are dropped here.
    if (closing_) return;
    try {
        // A frame that equals the screen (the first all-black one) counts but
        // leaves the canvas alone.
        const bool changed = frame != colors_;
        // Stored before drawing, since _render_led_colors reads colors_ and takes no argument.
        colors_ = frame;
        last_frame_ = std::chrono::steady_clock::now();
        ++applied_;
        if (changed) _render_led_colors();
    } catch (const std::exception& e) {
        _log("apply_frame failed", e);
        status_label_->setText("Render error (see log)");
    }
}

void TrevloStandaloneEmulator::_on_resize() { _render(); }

// Drawing uses logical pixels throughout, while the pixmap holds device pixels: a canvas of 384 by
// 232 at a ratio of 1.5 gets a layer of 576 by 348. placement_ and circles_ are replaced in the
// same pass, so picture and LEDs always share one geometry.
void TrevloStandaloneEmulator::_render() {
    const int w = std::max(1, canvas_->width());
    const int h = std::max(1, canvas_->height());
    const qreal dpr = canvas_->devicePixelRatioF();
    QPixmap layer(QSize(w, h) * dpr);
    layer.setDevicePixelRatio(dpr);
    QPainter p(&layer);

    p.fillRect(0, 0, w, h, PANEL);
    placement_ = place_board(w, h, board_size_);
    const IntRect& b = placement_.board;
    const IntRect& a = placement_.area;

    if (!picture_.isNull()) {
        // Stretched to the board area; the picture's own aspect is not kept.
        QImage scaled = resize_lanczos(picture_, static_cast<int>(a.w * dpr), static_cast<int>(a.h * dpr));
        // The picture was resized to device pixels, so it needs the ratio to cover the area again:
        // 450 pixels at 1.5 are drawn 300 wide.
        scaled.setDevicePixelRatio(dpr);
        p.drawImage(QPointF(a.x, a.y), scaled);
    } else {
        p.fillRect(a.x, a.y, a.w, a.h, PLAIN_BOARD);
        outline_rect(p, a.x, a.y, a.x + a.w, a.y + a.h, PLAIN_OUTLINE, 1);
        p.setFont(board_font_);
        p.setPen(BOARD_TEXT);
        p.drawText(QRect(a.x + 8, a.y + 8, std::max(1, a.w - 8), std::max(1, a.h - 8)), Qt::AlignLeft | Qt::AlignTop,
                   "Missing background.png");
    }

    // The mask trims the picture's overlap down to the board rectangle.
    p.fillRect(0, 0, w, b.y, PANEL);
    // This strip and the one above span the full width; the side strips need only the board's
    // height.
    p.fillRect(0, b.y + b.h, w, h - (b.y + b.h), PANEL);
    p.fillRect(0, b.y, b.x, b.h, PANEL);
    p.fillRect(b.x + b.w, b.y, w - (b.x + b.w), b.h, PANEL);

    // Neon edge of the canvas, drawn over the mask so that it shows.
    outline_rect(p, 1, 1, w - 2, h - 2, FRAME_CYAN, 2);
    // With w at 384 this line runs from x 4 to x 379, leaving 4 pixels outside it on either side.
    outline_rect(p, 4, 4, w - 5, h - 5, FRAME_PINK, 1);
    outline_rect(p, 7, 7, w - 8, h - 8, FRAME_GREEN, 1);

    outline_rect(p, b.x, b.y, b.x + b.w, b.y + b.h, FRAME_PINK, 2);
    outline_rect(p, b.x + 2, b.y + 2, b.x + b.w - 2, b.y + b.h - 2, FRAME_CYAN, 1);
    // The painter has to release the pixmap before the canvas takes its copy.
    p.end();

    canvas_->static_layer = layer;
    for (int n = 1; n <= LED_COUNT; ++n) {
        // Positions are fractions of the area, the stretched picture including its overlap, and
        // not of the trimmed board; otherwise the LEDs would drift off the picture.
        circles_[n - 1] = place_led(a, layout_.at(n));
        auto& led = canvas_->leds[n - 1];
        led.circle = circles_[n - 1];
        led.fill = QColor("#171717");
        // led_look never returns this outline, so _render_led_colors below finds every LED changed
        // and gives each its look from colors_.
        led.outline = QColor("#d8ebff");
        led.glow = false;
    }
    _render_led_colors();
    // The LED boxes cover just parts of the canvas, but the whole layer is new. Qt merges the
    // pending updates into one paint.
    canvas_->update();
}

// Looks are compared, not raw colours: a change from (1, 1, 1) to (2, 2, 2) stays dark and
// repaints nothing.
void TrevloStandaloneEmulator::_render_led_colors() {
    std::array<QRect, LED_COUNT> dirty;
    int changed = 0;
    QRect around;
    for (int n = 1; n <= LED_COUNT; ++n) {
        const LedLook look = led_look(colors_[n - 1]);
        // Starts as a copy so that the circle set by _render survives the assignment further down.
        BoardCanvas::LedPaint next = canvas_->leds[n - 1];
        next.fill = QColor(QString::fromStdString(look.fill));
        next.outline = QColor(QString::fromStdString(look.outline));
        next.glow = look.lit;
        auto& led = canvas_->leds[n - 1];
        if (next.fill == led.fill && next.outline == led.outline && next.glow == led.glow) continue;
        led = next;
        // The LED's box over the cached board layer; paintEvent redraws the
        // layer and every LED that reaches into it, so neighbours stay whole.
        dirty[changed] = BoardCanvas::led_box(led.circle);
        // The boxes fill dirty from the front, so its first changed entries are the valid ones.
        // Uniting the empty rectangle with the first box yields that box.
        around |= dirty[changed++];
    }
    // A few boxes are painted as they are; many become their bounding
    // rectangle, which costs less than clipping to each of them.
    if (changed > MAX_DIRTY_BOXES) {
        canvas_->update(around);
        return;
    }
    for (int k = 0; k < changed; ++k) canvas_->update(dirty[k]);
}

void TrevloStandaloneEmulator::closeEvent(QCloseEvent* event) {
    if (!closing_) _on_close();
    event->accept();
}

// Only asks the thread to stop, so closing does not block the window; the join is left to the
// destructor, which may repeat the request without harm. The flag is set first, so frames still in
// the queue are ignored.
void TrevloStandaloneEmulator::_on_close() {
    closing_ = true;
    _log("shutdown requested");
    status_timer_.stop();
    if (receiver_) receiver_->request_stop();
}

BoardCanvas::BoardCanvas(TrevloStandaloneEmulator& owner) : QWidget(&owner), owner_(owner) {
    // Qt no longer clears the background, so paintEvent must cover every pixel it is asked for;
    // the layer, or the plain fill before there is one, does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

// Each size change rebuilds the layer and the circles, as both depend on the canvas size.
void BoardCanvas::resizeEvent(QResizeEvent*) { owner_._on_resize(); }

QRect BoardCanvas::led_box(const LedCircle& c) {
    // The glow ring's radius, plus the lens outline's pen and the edge pixels
    // that antialiasing touches.
    const int reach = c.r + GLOW_EXTRA + 2;
    // The extra 1 counts the centre pixel: a reach of 12 gives a box 25 pixels wide. If paintEvent
    // draws further out than this, stale edges stay behind after an update.
    return QRect(c.cx - reach, c.cy - reach, 2 * reach + 1, 2 * reach + 1);
}

void BoardCanvas::paintEvent(QPaintEvent* event) {
    ++paints_;
    last_painted_ = event->rect();
    QPainter p(this);
    // Until the first _render there is no layer and the LEDs have no circles, so nothing else is
    // drawn.
    if (static_layer.isNull()) {
        p.fillRect(rect(), PANEL);
        return;
    }
    // The painter is clipped to the region that needs it, so the layer is
    // copied for that part only; LEDs outside it are skipped.
    const QRect dirty = event->rect();
    p.drawPixmap(0, 0, static_layer);
    p.setRenderHint(QPainter::Antialiasing);
    for (const LedPaint& led : leds) {
        // This rectangle bounds all the updated boxes, so an LED between two of them may be drawn
        // too; the clip keeps that harmless.
        if (!dirty.intersects(led_box(led.circle))) continue;
        const QPointF c(led.circle.cx, led.circle.cy);
        const double r = led.circle.r;
        // The glow is a larger disc in the LED's own colour and goes first, so that the outlined
        // lens lies on top.
        if (led.glow) {
            p.setPen(Qt::NoPen);
            p.setBrush(led.fill);
            p.drawEllipse(c, r + GLOW_EXTRA, r + GLOW_EXTRA);
        }
        p.setPen(QPen(led.outline, 1));
        p.setBrush(led.fill);
        p.drawEllipse(c, r, r);
    }
}

}  // namespace vx::deckview

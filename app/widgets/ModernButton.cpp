/*
 * Draws a push button by hand and runs its command from the release handler. Mouse events only
 * change the hovered and pressed flags and ask for a repaint; the face colour is worked out from
 * those flags and the state at paint time. Text, font and the optional character and line counts
 * decide a fixed size, which is measured again on each outside configure() call. A disabled button
 * ignores the pointer events handled here.
 */
#include "ModernButton.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "canvas_paint.hpp"
#include "drawn_accessible.hpp"
#include "fonts.hpp"
#include "vx_theme.hpp"
#include "widget_colours.hpp"

namespace vx::app {

ModernButton::ModernButton(QWidget* parent, Options options, std::optional<std::string> hover_color)
    : QWidget(parent) {
    text_ = options.text.value_or("");
    command_ = options.command.value_or(Command{});
    bg_ = options.bg.value_or(color("SURFACE_LIGHT"));
    // A hover colour passed in is taken as it is; otherwise it is derived from the base, which
    // must be set by now.
    hover_ = hover_color ? *hover_color : vx::app::adjust_brightness(bg_, 1.15);
    fg_ = options.fg.value_or(color("TEXT"));
    font_ = options.font.value_or(make_font(UI_FAMILY, 8, "bold"));
    width_chars_ = options.width;
    height_lines_ = options.height;
    state_ = options.state.value_or("normal");
    // The corners outside the rounded face show the parent.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover, true);
    setMouseTracking(false);
    // The cursor depends on the state, and the size on the text, font and counts, so both calls
    // follow those assignments.
    apply_cursor();
    compute_size();
    announce_as_button(this, QString::fromStdString(text_));
}

std::string ModernButton::adjust_brightness(const std::string& colour, double factor) {
    // The qualifier is needed: the bare name would find this member again and recurse without end.
    return vx::app::adjust_brightness(colour, factor);
}

void ModernButton::configure(const Options& o) {
    if (o.text) text_ = *o.text;
    // An option holding an empty function removes the action, while an unset option keeps the
    // present one.
    if (o.command) command_ = *o.command;
    if (o.bg) bg_ = *o.bg;
    if (o.fg) fg_ = *o.fg;
    if (o.font) font_ = *o.font;
    if (o.width) width_chars_ = *o.width;
    if (o.height) height_lines_ = *o.height;
    if (o.state) state_ = *o.state;
    apply_cursor();
    // Skipped when the call arrives while compute_size() is still setting the size, so the two
    // cannot recurse.
    if (!resizing_) compute_size();
    if (o.text) announce_as_button(this, QString::fromStdString(text_));
    update();
}

void ModernButton::set_base_bg(const std::string& colour) {
    std::string hover = vx::app::adjust_brightness(colour, 1.15);
    // The status loop sets the PORT button's colour twice a second.
    if (colour == bg_ && hover == hover_) return;
    bg_ = colour;
    hover_ = std::move(hover);
    update();
}

void ModernButton::apply_cursor() { setCursor(disabled() ? Qt::ArrowCursor : Qt::PointingHandCursor); }

void ModernButton::compute_size() {
    resizing_ = true;
    const QFontMetrics fm(font_);
    // An empty caption is measured as one space.
    const QString t = text_.empty() ? QStringLiteral(" ") : QString::fromStdString(text_);
    int tw = fm.horizontalAdvance(t);
    int th = fm.height();
    // A character count replaces the text's own width and is measured in zeros, so a longer
    // caption does not widen the button. A count of 0 or less gives 0 + 16 = 16 pixels.
    if (width_chars_) tw = fm.horizontalAdvance(QString(std::max(0, *width_chars_), QChar('0')));
    if (height_lines_) th = fm.height() * *height_lines_;
    // A line count of 0 would give 0 + 8 = 8 pixels, which the lower bound raises to 10.
    size_ = QSize(std::max(10, tw + 16), std::max(10, th + 8));
    setFixedSize(size_);
    updateGeometry();
    resizing_ = false;
}

std::string ModernButton::face_color() const {
    // The order sets the priority: disabled hides any flag still set, and pressed wins over
    // hovered, since both are normally true during a click.
    if (disabled()) return _blend_hex(bg_, color("SURFACE_LIGHT"), 0.6);
    if (pressed_) return vx::app::adjust_brightness(bg_, 0.95);
    if (hovered_) return hover_;
    return bg_;
}

void ModernButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    const std::string face = face_color();
    // The shadow goes first, one pixel right and two down from the face, which then covers all but
    // its edge.
    _draw_round_rect(p, 2, 3, w - 1, h - 1, 7, qcolor(_blend_hex(bg_, "#000000", 0.35)));
    _draw_round_rect(p, 1, 1, w - 2, h - 3, 7, qcolor(face));
    // Smoothing is switched off so that the one pixel highlight stays sharp; its ends keep clear
    // of the rounded corners.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(qcolor(_blend_hex(face, "#ffffff", 0.25)), 1));
    p.drawLine(9, 2, w - 10, 2);
    const std::string text_colour = disabled() ? _blend_hex(fg_, face, 0.6) : fg_;
    p.setPen(qcolor(text_colour));
    p.setFont(font_);
    const QFontMetrics fm(font_);
    const QString t = QString::fromStdString(text_);
    const int cx = w / 2;
    const int cy = (h - 2) / 2;
    const int tw = fm.horizontalAdvance(t);
    // The box is two pixels wider than the text: with w = 80 and tw = 40 it starts at 40 - 20 - 1
    // = 19 and is 42 wide.
    p.drawText(QRect(cx - tw / 2 - 1, cy - fm.height() / 2, tw + 2, fm.height()), Qt::AlignCenter, t);
}

void ModernButton::enterEvent(QEnterEvent*) {
    if (disabled()) return;
    hovered_ = true;
    update();
}

void ModernButton::leaveEvent(QEvent*) {
    if (disabled()) return;
    hovered_ = false;
    pressed_ = false;
    update();
}

void ModernButton::mousePressEvent(QMouseEvent* e) {
    if (disabled() || e->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
}

void ModernButton::mouseMoveEvent(QMouseEvent* e) {
    // While the button is held the toolkit keeps the pointer grabbed and sends
    // no leave; leaving the face counts all the same.
    if (disabled() || !pressed_) return;
    // Dropping the press here cancels the click for good: coming back before the release does not
    // set it again.
    if (!rect().contains(e->position().toPoint())) {
        hovered_ = false;
        pressed_ = false;
        update();
    }
}

void ModernButton::mouseReleaseEvent(QMouseEvent* e) {
    if (disabled() || e->button() != Qt::LeftButton) return;
    // Saved before the flag is cleared, as it decides below whether the command runs.
    const bool was_pressed = pressed_;
    pressed_ = false;
    hovered_ = rect().contains(e->position().toPoint());
    // Paints at once instead of queuing, so the button shows as released even if the command runs
    // for long.
    repaint();
    if (!was_pressed || !command_) return;
    // The command may close the window this button sits on: nothing of the
    // button is touched after it. A failure must not leave the event handler.
    const Command command = command_;
    try {
        command();
    } catch (const std::exception& ex) {
        std::cerr << "ERROR: button action failed: " << ex.what() << std::endl;
    } catch (...) {
        std::cerr << "ERROR: button action failed." << std::endl;
    }
}

}  // namespace vx::app

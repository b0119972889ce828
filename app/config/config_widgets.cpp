/*
 * Makes the labels, panels, choosers and buttons of the tab with their fonts and colours already
 * set. Most colour arguments are theme names that color() resolves, but a button's text colour is
 * passed on as it is. The widgets are created with a Qt parent, which owns them, so callers only
 * place them. Status text takes two calls: status_label makes the label, and status_box wraps it
 * for the layout.
 */
#include "config_widgets.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

#include "whole_text_label.hpp"
#include "ModernButton.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "vx_theme.hpp"

namespace vx::app::config_ui {

QGroupBox* panel(QWidget* parent, const std::string& caption, const std::string& caption_colour) {
    auto* box = new QGroupBox(q(" " + caption + " "), parent);
    // The object name is the caption without the added blanks, so a lookup uses the plain text.
    box->setObjectName(q(caption));
    box->setFont(make_font(UI_FAMILY, 9, "bold"));
    // The second argument replaces both %2 marks, which gives the box and its title the same
    // colour.
    box->setStyleSheet(QString("QGroupBox { background: %1; color: %2; } QGroupBox::title { color: %2; }")
                           .arg(q(color("CHARCOAL")), q(color(caption_colour))));
    return box;
}

namespace {
QLabel* dressed(QLabel* l, int size, bool bold, const std::string& colour, bool mono) {
    l->setFont(make_font(mono ? MONO_FAMILY : UI_FAMILY, size, bold ? "bold" : ""));
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(q(color(colour))));
    return l;
}
}  // namespace

QLabel* text_label(QWidget* parent, const std::string& text, int size, bool bold, const std::string& colour,
                   bool mono) {
    return dressed(new QLabel(q(text), parent), size, bold, colour, mono);
}

QLabel* status_label(QWidget* parent, const std::string& text, int size, const std::string& colour, bool mono) {
    return dressed(new WholeTextLabel(q(text), parent), size, false, colour, mono);
}

// Only a label made by status_label can be wrapped; another kind is returned as it is, so the
// result can go into a layout either way. The box is created under the label's current parent.
QWidget* status_box(QLabel* status, int most_lines) {
    auto* label = dynamic_cast<WholeTextLabel*>(status);
    if (!label) return status;
    return new TextBox(label, most_lines, status->parentWidget());
}

QCheckBox* switch_box(QWidget* parent, const std::string& caption) {
    auto* c = new QCheckBox(q(caption), parent);
    c->setObjectName(q(caption));
    c->setFont(make_font(UI_FAMILY, 9));
    c->setStyleSheet(QString("QCheckBox { color: white; background: %1; }").arg(q(color("CHARCOAL"))));
    return c;
}

QComboBox* read_only_chooser(QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setEditable(false);
    c->setFont(make_font(UI_FAMILY, 9));
    return c;
}

ModernButton* action_button(QWidget* parent, const std::string& text, const std::string& bg, const std::string& fg,
                            std::function<void()> command) {
    ModernButtonOptions o;
    o.text = text;
    o.bg = color(bg);
    o.fg = fg;
    o.font = make_font(UI_FAMILY, 8, "bold");
    // The lambda holds its own copies of the text and the command, because it runs after this
    // function has returned.
    o.command = [text, command] {
        if (command) guarded("CONTROLLER CONFIG " + text, command);
    };
    auto* b = new ModernButton(parent, o);
    b->setObjectName(q(text));
    return b;
}

void show_choice(QComboBox* box, const std::string& value) {
    // Without the blocker, showing a stored value would send the same signals as a choice made by
    // the operator.
    const QSignalBlocker block(box);
    const int at = box->findText(q(value));
    // findText gives -1 for a value that is not offered, and index -1 selects nothing. With 2, 4,
    // 6 and 8 on offer, a stored "3" therefore appears as the placeholder only.
    box->setCurrentIndex(at);
    box->setPlaceholderText(at < 0 ? q(value) : QString());
}

}  // namespace vx::app::config_ui

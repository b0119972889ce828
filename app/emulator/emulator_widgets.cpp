/*
 * Builds the EMULATOR tab's styled Qt widgets under the parent passed in, with each button's
 * action going through the same guarded handler that other controls can call.
 */
#include "emulator_widgets.hpp"

#include <QFrame>
#include <QLabel>

#include "ModernButton.hpp"
#include "Theme.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QLabel* emulator_caption(QWidget* parent, const std::string& text, const std::string& colour, int points, bool bold) {
    auto* l = new QLabel(q(text), parent);
    l->setFont(make_font(UI_FAMILY, points, bold ? "bold" : ""));
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(q(colour)));
    return l;
}

void emulator_handler(const char* what, const std::function<void()>& work) {
    guarded(std::string("EMULATOR tab: ") + what, work);
}

ModernButton* emulator_button(QWidget* parent, const std::string& text, int width, std::function<void()> action,
                              const std::string& bg_key, const std::string& fg) {
    ModernButtonOptions o;
    o.text = text;
    // A literal such as "#202020" or an empty string passes through unchanged, while a key such as
    // "SURFACE_LIGHT" is looked up in the theme; `fg` gets no lookup.
    o.bg = bg_key.empty() || bg_key[0] == '#' ? bg_key : color(bg_key);
    o.fg = fg;
    o.width = width;
    o.font = make_font(UI_FAMILY, 8, "bold");
    const std::string name = text;
    // The lambda owns its caption and action because a click comes after the arguments are gone.
    o.command = [name, action = std::move(action)] { emulator_handler(name.c_str(), action); };
    return new ModernButton(parent, o);
}

QFrame* emulator_card(QWidget* parent, const std::string& name) {
    auto* f = new QFrame(parent);
    f->setObjectName(q(name));
    // QLabel is a QFrame too, so without the #name selector captions inside the card would get its
    // border.
    f->setStyleSheet(QString("QFrame#%1 { background: %2; border: 1px solid %3; }")
                         .arg(q(name), q(color("SURFACE")), q(color("SURFACE_LIGHT"))));
    // At least 220 high; a card whose lists, buttons and event box need more
    // takes it from the view above rather than draw them over each other.
    f->setMinimumHeight(220);
    // Maximum stops the card growing past its size hint, or 220 if larger.
    f->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return f;
}

}  // namespace vx::app

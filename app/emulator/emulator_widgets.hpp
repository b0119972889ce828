#pragma once
// What the EMULATOR tab's parts build their rows from: a caption, a card, a
// button whose action is a guarded handler, and the handler rule itself.

#include <functional>
#include <string>


class QFrame;
class QLabel;
class QWidget;

namespace vx::app {

class ModernButton;

QLabel* emulator_caption(QWidget* parent, const std::string& text, const std::string& colour, int points,
                         bool bold = true);

// Runs `work` as the handler of a control: nothing escapes.
void emulator_handler(const char* what, const std::function<void()>& work);

ModernButton* emulator_button(QWidget* parent, const std::string& text, int width, std::function<void()> action,
                              const std::string& bg_key = "SURFACE_LIGHT", const std::string& fg = "#ffffff");

// One of the two cards below the view, at least 220 high.
QFrame* emulator_card(QWidget* parent, const std::string& name);

}  // namespace vx::app

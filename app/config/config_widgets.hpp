#pragma once
// The small widget makers the CONTROLLER CONFIG tab's panels share.

#include <functional>
#include <string>

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QWidget;

namespace vx::app {

class ModernButton;

namespace config_ui {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

// A framed panel whose caption has one blank either side, on CHARCOAL.
QGroupBox* panel(QWidget* parent, const std::string& caption, const std::string& caption_colour);
QLabel* text_label(QWidget* parent, const std::string& text, int size = 9, bool bold = false,
                   const std::string& colour = "TEXT", bool mono = false);
// A status line: its whole text in as many lines as its width needs.
QLabel* status_label(QWidget* parent, const std::string& text, int size = 9, const std::string& colour = "TEXT",
                     bool mono = false);
// The status in a box of at most `most_lines` lines, where a longer text
// scrolls: what goes into the layout in the status's place.
QWidget* status_box(QLabel* status, int most_lines);
QCheckBox* switch_box(QWidget* parent, const std::string& caption);
QComboBox* read_only_chooser(QWidget* parent);
// `context` names the action in the error record when it throws.
ModernButton* action_button(QWidget* parent, const std::string& text, const std::string& bg, const std::string& fg,
                            std::function<void()> command);

// Shows `value` in a read-only chooser: its entry when offered, else the
// text alone (no entry selected), so a stored value is kept as it is.
void show_choice(QComboBox* box, const std::string& value);

}  // namespace config_ui
}  // namespace vx::app

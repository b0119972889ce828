#pragma once
// The FX EDITOR's controls bound to its values. Every control carries its
// state key as object name, shows the model's value as far as it can, and
// writes back only what the operator changes, so a stored value a control
// cannot show (a rate of 5, "Ease Out") survives a round trip. The pages
// build their controls here; the looks every page shares sit beside them.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "ModernButton.hpp"

#include "vx/json_io.hpp"

class QComboBox;
class QListWidget;
class QSlider;
class QWidget;

namespace vx::app {

class DrawCanvas;
class TabHost;
namespace fx {
class FxEditorModel;
}

class FxControls {
public:
    FxControls(fx::FxEditorModel& model, TabHost& host);

    QComboBox* combo(QWidget* parent, const std::string& key, const std::vector<std::string>& values, int width_chars,
                     std::function<void(const std::string&)> on_pick = {});
    QWidget* entry(QWidget* parent, const std::string& key, int width_chars, bool read_only = false,
                   bool search = false);
    QWidget* check(QWidget* parent, const std::string& key, const std::string& caption);
    QSlider* slider(QWidget* parent, const std::string& key, double from, double to, double step,
                    std::function<void(double)> on_move = {});
    // A slider with its value shown beside it, in a row of its own.
    QWidget* valued_slider(QWidget* parent, const std::string& key, double from, double to, double step);
    QWidget* dial(QWidget* parent, const std::string& key, const std::string& caption, double from, double to,
                  double step, const std::string& accent);
    QLabel* status_label(QWidget* parent, const std::string& key, const std::string& colour);

    // Shows the value of `key` now and on every later write.
    void sync(const std::string& key, std::function<void(const json&)> show);
    // A written value reaches the controls that show it.
    void show(const std::string& key, const json& value);
    void remember(const std::string& key, QWidget* w);
    QWidget* control(const std::string& key) const;
    DrawCanvas* canvas(const std::string& key) const;
    // A rebuilt tab starts without controls.
    void clear();

private:
    fx::FxEditorModel& model_;
    TabHost& host_;
    std::map<std::string, QPointer<QWidget>> controls_;
    std::map<std::string, std::vector<std::function<void(const json&)>>> shows_;
    int syncing_ = 0;  // a model value is being shown: controls do not write back
};

// The looks the editor's pages share.
namespace fxui {

QString q(const std::string& s);
std::string value_text(const json& v);
QLabel* caption(QWidget* parent, const std::string& text, const std::string& colour = "TEXT_DIM", int size = 8);
QGroupBox* panel(QWidget* parent, const std::string& title, const std::string& colour, int size);

// Button looks by role.
enum class Role { neutral, confirm, preview, stop };
ModernButton* button(QWidget* parent, const std::string& text, Role role, std::function<void()> command,
                     int width = 0);

// A list at most `most_height` pixels high, that gives way down to `least`
// whole rows when the window is short.
void list_rows(QListWidget* list, int least, int most_height);
QHBoxLayout* row_of(QWidget* w);

}  // namespace fxui

}  // namespace vx::app

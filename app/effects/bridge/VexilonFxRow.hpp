#pragma once
// The LOAD EFFECT row of the VEXILON tab: the shared effect list in a
// read-only box and APPLY FX, which applies the chosen entry (and brings the
// EMULATOR tab to the front).

#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QWidget>

#include "ModernButton.hpp"

namespace vx::app {

class VexilonFxRow : public QWidget {
public:
    // `apply` receives the box's text when APPLY FX is pressed.
    VexilonFxRow(QWidget* parent, const std::vector<std::string>& labels, std::function<void(const std::string&)> apply);

    // New choices; the chosen label stays while it is offered, else the first.
    void refill(const std::vector<std::string>& labels);
    std::string vexilon_effect_var() const;
    QComboBox* vexilon_effect_combo() const { return combo_; }
    ModernButton* apply_button() const { return apply_; }

private:
    QComboBox* combo_ = nullptr;
    ModernButton* apply_ = nullptr;
};

}  // namespace vx::app

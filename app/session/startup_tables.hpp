#pragma once
// Fixed tables the main window starts with: the tabs' help texts and the FX
// editor's quick presets.

#include <string>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

struct TabHelp {
    std::string short_text;
    std::string full_text;  // lines joined by "\n"
};

// Tab caption -> help, in notebook order.
const std::vector<std::pair<std::string, TabHelp>>& TAB_HELP_MAP();

// The five quick presets: [{"name", "colors" (4), "rate", "intensity",
// "stagger", "curve"}, ...].
const json& FX_PRESETS();

}  // namespace vx::app

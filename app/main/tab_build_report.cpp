/*
 * Turns tab build failures into text for the operator, one form for a single tab and one for the
 * whole start-up.
 */
#include "tab_build_report.hpp"

namespace vx::app {

std::string tab_failure_text(const TabBuildError& e) {
    std::string text = e.label + " failed to load.\n" + e.error;
    if (!e.log_path.empty()) text += "\n\nSee: " + e.log_path;
    return text;
}

std::string startup_warning_text(const std::vector<TabBuildError>& errors) {
    std::string text = "Some tabs failed to load:";
    for (std::size_t i = 0; i < errors.size() && i < 6; ++i)
        text += "\n- " + errors[i].label + ": " + errors[i].error;
    // Keeps the message short: eight errors give six lines and "...and 2 more".
    if (errors.size() > 6) text += "\n...and " + std::to_string(errors.size() - 6) + " more";
    std::string log;
    // Only one path is shown; the last one that is not empty wins.
    for (const auto& e : errors)
        if (!e.log_path.empty()) log = e.log_path;
    if (!log.empty()) text += "\n\nLog: " + log;
    return text;
}

}  // namespace vx::app

#pragma once
// Texts shown when a tab of the notebook fails to build: the label in the
// tab's place and the one "Startup Warnings" box after start-up.

#include <string>
#include <vector>

namespace vx::app {

struct TabBuildError {
    std::string label;     // "Game Manager tab"
    std::string error;     // the failure's message
    std::string log_path;  // where its trace went; empty when not written
    // A file of the operator's that could not be read or written (every tab
    // may have loaded): listed under a heading of its own.
    bool file = false;
};

// "<label> failed to load.\n<error>" and "\n\nSee: <log>" when logged.
std::string tab_failure_text(const TabBuildError& e);

// "Some tabs failed to load:", one "- label: error" line for each of the
// first six, "...and N more" beyond; then the same for the files under
// "Some files could not be read or written:"; and "\nLog: <path>" of the
// last error whose trace was logged.
std::string startup_warning_text(const std::vector<TabBuildError>& errors);

}  // namespace vx::app

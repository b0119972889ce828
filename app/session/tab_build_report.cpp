/*
 * Turns load failures into text for the operator: one failure into a short notice, or a whole list
 * into a single message. The list is split by the file flag and add_section() appends each part in
 * turn, tabs first, so an empty list gives an empty text.
 */
#include "tab_build_report.hpp"

namespace vx::app {

std::string tab_failure_text(const TabBuildError& e) {
    std::string text = e.label + " failed to load.\n" + e.error;
    if (!e.log_path.empty()) text += "\n\nSee: " + e.log_path;
    return text;
}

namespace {

// One heading and a "- label: error" line for each of the first six.
void add_section(std::string& text, const char* heading, const std::vector<const TabBuildError*>& entries) {
    if (entries.empty()) return;
    if (!text.empty()) text += "\n\n";
    text += heading;
    for (std::size_t i = 0; i < entries.size() && i < 6; ++i)
        text += "\n- " + entries[i]->label + ": " + entries[i]->error;
    // Eight entries give six lines and "...and 2 more"; exactly six give no such line.
    if (entries.size() > 6) text += "\n...and " + std::to_string(entries.size() - 6) + " more";
}

}  // namespace

std::string startup_warning_text(const std::vector<TabBuildError>& errors) {
    std::vector<const TabBuildError*> tabs, files;
    // The pointers lead into errors, which outlives both lists.
    for (const auto& e : errors) (e.file ? files : tabs).push_back(&e);
    std::string text;
    add_section(text, "Some tabs failed to load:", tabs);
    add_section(text, "Some files could not be read or written:", files);
    std::string log;
    for (const auto& e : errors)
        if (!e.log_path.empty()) log = e.log_path;
    if (!log.empty()) text += "\n\nLog: " + log;
    return text;
}

}  // namespace vx::app

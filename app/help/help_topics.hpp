#pragma once
// The operator manual of the desktop application: 25 topics in a fixed order
// and the search over them. Widget-free, so the search rules are checked
// without a window.
//
// A body is plain text in lines with a small markup: "## " starts a
// sub-header, "- " a bullet; any other line is plain text.

#include <string>
#include <vector>

namespace vx::app {

struct HelpTopic {
    std::string title;
    std::string body;
};

// The topics in display order; titles are unique.
const std::vector<HelpTopic>& help_topics();

// The body of a title, or nullptr when no topic has it.
const HelpTopic* find_help_topic(const std::string& title);

// Titles whose title or body holds the query (trimmed, lower-cased) as a
// substring, in table order; an empty query lists every topic.
std::vector<std::string> matching_help_topics(const std::string& query);

}  // namespace vx::app

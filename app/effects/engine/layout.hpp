#pragma once
// The deck's buttons sorted into six groups (actions, shoulders, system
// buttons of each player) and the undirected neighbour graph derived from
// them; an optional layout_config.json replaces groups and adds links.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

namespace fs = std::filesystem;

struct ButtonLayout {
    std::vector<std::string> button_names;
    // The six group names always present (std::map's order is also the
    // groups' natural order: P1_Action, P1_Shoulder, P1_System, P2_...).
    std::map<std::string, std::vector<std::string>> groups;
    // Every given button has an entry; lists are sorted, repeat-free, symmetric.
    std::map<std::string, std::vector<std::string>> adjacency;

    // The config map effects read: "layout_groups" and "layout_adjacency".
    json to_context_config() const;
};

struct LayoutGroupRule {
    const char* name;
    std::vector<std::string> candidates;
    int limit;  // 0 for none
};

// The six groups in resolution order, with their default candidates.
const std::vector<LayoutGroupRule>& layout_group_rules();

// Where the effects look for their optional layout file: the "effects" folder
// of the read-only assets beside the programs. It is only ever read; the
// operator (or an installer) puts it there. The assets folder's own
// layout_config.json belongs to the layout designer and is a different file.
fs::path DEFAULT_LAYOUT_FILE();

// The file's object, or an empty object when it is missing, unreadable,
// malformed, or not an object.
json load_layout_config(const fs::path& path = DEFAULT_LAYOUT_FILE());

// Throws std::runtime_error when the file's "groups" member is present but not
// an object.
ButtonLayout build_button_layout(const std::vector<std::string>& button_names,
                                 const fs::path& path = DEFAULT_LAYOUT_FILE());

}  // namespace vx::app

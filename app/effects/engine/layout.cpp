/*
 * Derives button groups and a neighbour graph from the names a deck really has, and packs both as
 * the config that effects read. Groups are resolved first, since the default links are built from
 * their members and their order; links from the file are then added, made mutual, and the
 * remaining buttons get empty entries. Names that are not on the deck are dropped at each stage,
 * so the file may list more buttons than are present.
 */
#include "engine/layout.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "vx/app_paths.hpp"

namespace vx::app {

namespace {

using Graph = std::map<std::string, std::set<std::string>>;

// Writes both directions at once and drops self-links. Indexing creates a node that does not exist
// yet, so callers need not add the names first.
void _link(Graph& g, const std::string& a, const std::string& b) {
    if (a == b) return;
    g[a].insert(b);
    g[b].insert(a);
}

// The file's list replaces the default candidates only if at least one of its names is present;
// otherwise the defaults are used. Repeats and absent names are dropped before the limit is
// applied, so they use up no place: with A, B, C and Z present, the action group takes all four,
// and C and Z also enter the shoulder group.
std::vector<std::string> _resolve_group(const LayoutGroupRule& rule, const json& file_groups,
                                        const std::set<std::string>& present) {
    std::vector<std::string> out;
    auto take = [&](const std::string& name) {
        if (present.count(name) && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    };
    auto it = file_groups.find(rule.name);
    if (it != file_groups.end() && it->is_array()) {
        for (const auto& item : *it)
            if (item.is_string()) take(item.get<std::string>());
    }
    if (out.empty()) {
        for (const auto& name : rule.candidates) take(name);
    }
    if (rule.limit > 0 && static_cast<int>(out.size()) > rule.limit) out.resize(static_cast<std::size_t>(rule.limit));
    return out;
}

// Four members are linked in all six pairs, like a square with both diagonals. Two, three, or more
// than four form a chain in list order, so with three the first and last are not neighbours.
void _add_action_connections(Graph& g, const std::vector<std::string>& grp) {
    if (grp.size() == 4) {
        _link(g, grp[0], grp[1]);
        _link(g, grp[0], grp[2]);
        _link(g, grp[1], grp[3]);
        _link(g, grp[2], grp[3]);
        _link(g, grp[0], grp[3]);
        _link(g, grp[1], grp[2]);
    } else if (grp.size() >= 2) {
        for (std::size_t i = 0; i + 1 < grp.size(); ++i) _link(g, grp[i], grp[i + 1]);
    }
}

void _add_chain_connections(Graph& g, const std::vector<std::string>& grp) {
    for (std::size_t i = 0; i + 1 < grp.size(); ++i) _link(g, grp[i], grp[i + 1]);
}

void _connect_first(Graph& g, const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (!a.empty() && !b.empty()) _link(g, a.front(), b.front());
}

Graph _build_default_adjacency(const std::map<std::string, std::vector<std::string>>& groups) {
    Graph g;
    // Gives each grouped button a node even if no link follows, such as the sole member of a
    // group.
    for (const auto& [_, members] : groups)
        for (const auto& name : members) g[name];
    const auto& G = groups;
    // at throws on an unknown key, so the map must hold all six group names, even those with no
    // members.
    _add_action_connections(g, G.at("P1_Action"));
    _add_action_connections(g, G.at("P2_Action"));
    for (const char* chain : {"P1_Shoulder", "P2_Shoulder", "P1_System", "P2_System"})
        _add_chain_connections(g, G.at(chain));
    for (const char* p : {"P1", "P2"}) {
        const std::string pre(p);
        _connect_first(g, G.at(pre + "_System"), G.at(pre + "_Action"));
        _connect_first(g, G.at(pre + "_System"), G.at(pre + "_Shoulder"));
    }
    // When neither start button is present, both groups can begin with MENU; _link then ignores
    // the pair.
    _connect_first(g, G.at("P1_System"), G.at("P2_System"));  // _connect_cross_systems
    return g;
}

// The file adds links; it never removes one.
void _apply_adjacency_config(Graph& g, const json& adjacency, const std::set<std::string>& present) {
    if (!adjacency.is_object()) return;
    for (auto it = adjacency.begin(); it != adjacency.end(); ++it) {
        const std::string& key = it.key();
        if (!present.count(key)) continue;
        // Creates the entry before the list is checked, so a present button with an unusable value
        // still gets a node.
        auto& list = g[key];
        if (!it->is_array()) continue;
        for (const auto& item : *it) {
            if (!item.is_string()) continue;
            const std::string nb = item.get<std::string>();
            if (nb != key && present.count(nb)) list.insert(nb);
        }
    }
}

// Lets the file name a link from one side only: P1_A listing P2_A also puts P1_A under P2_A. The
// reverse links are gathered first, so no set grows while it is being walked.
void _ensure_undirected(Graph& g) {
    std::vector<std::pair<std::string, std::string>> back;
    for (const auto& [a, list] : g)
        for (const auto& b : list) back.emplace_back(b, a);
    for (auto& [b, a] : back) g[b].insert(a);
}

}  // namespace

// Candidate order matters twice: the limit keeps the earliest present names, and the first member
// is the one that joins its group to others. MENU and REWIND stand in both system groups on
// purpose of the table, so groups may overlap.
const std::vector<LayoutGroupRule>& layout_group_rules() {
    static const std::vector<LayoutGroupRule> rules = {
        {"P1_Action", {"P1_A", "P1_B", "P1_X", "P1_Y", "P1_C", "P1_Z"}, 4},
        {"P1_Shoulder", {"P1_L1", "P1_R1", "P1_L2", "P1_R2", "P1_C", "P1_Z"}, 4},
        {"P1_System", {"P1_START", "MENU", "REWIND"}, 0},
        {"P2_Action", {"P2_A", "P2_B", "P2_X", "P2_Y", "P2_C", "P2_Z"}, 4},
        {"P2_Shoulder", {"P2_L1", "P2_R1", "P2_L2", "P2_R2", "P2_C", "P2_Z"}, 4},
        {"P2_System", {"P2_START", "MENU", "REWIND", "TRACKBALL"}, 0},
    };
    return rules;
}

json ButtonLayout::to_context_config() const {
    json g = json::object();
    for (const auto& [name, members] : groups) g[name] = members;
    json a = json::object();
    for (const auto& [name, list] : adjacency) a[name] = list;
    return json{{"layout_groups", g}, {"layout_adjacency", a}};
}

fs::path DEFAULT_LAYOUT_FILE() {
    // A compiled program has no folder of effect modules of its own; the
    // nearest equivalent that ships with it, stays read-only, and is not the
    // operator's data folder is a sub-folder of the assets.
    return app_dirs().ASSETS_DIR / "effects" / "layout_config.json";
}

json load_layout_config(const fs::path& path) {
    // The error_code form reports a failed file check as false instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return json::object();
    JsonLoad loaded = _safe_load_json(path);
    if (!loaded.ok || !loaded.value.is_object()) return json::object();
    return std::move(loaded.value);
}

ButtonLayout build_button_layout(const std::vector<std::string>& button_names, const fs::path& path) {
    const json cfg = load_layout_config(path);
    json file_groups = json::object();
    if (auto it = cfg.find("groups"); it != cfg.end()) {
        // The only shape error that is raised; an "adjacency" value that is not an object is
        // ignored later on.
        if (!it->is_object()) throw std::runtime_error("layout_config.json: \"groups\" must be an object");
        file_groups = *it;
    }
    const json adjacency = cfg.contains("adjacency") ? cfg.at("adjacency") : json::object();

    const std::set<std::string> present(button_names.begin(), button_names.end());
    ButtonLayout layout;
    layout.button_names = button_names;
    for (const auto& rule : layout_group_rules())
        layout.groups[rule.name] = _resolve_group(rule, file_groups, present);

    Graph g = _build_default_adjacency(layout.groups);
    _apply_adjacency_config(g, adjacency, present);
    _ensure_undirected(g);
    // Buttons that belong to no group get an empty neighbour list here.
    for (const auto& name : button_names) g[name];

    // The sets are already sorted and free of repeats, so a plain copy keeps both properties.
    for (auto& [name, list] : g) layout.adjacency[name] = std::vector<std::string>(list.begin(), list.end());
    return layout;
}

}  // namespace vx::app

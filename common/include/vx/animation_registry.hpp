#pragma once
// The one table of built-in animation names that the desktop application and
// the lighting service agree on.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct AnimationEntry {
    std::string_view key;
    std::string_view label;
    std::vector<std::string_view> scopes;
    std::vector<std::string_view> aliases;  // the key itself first
};

// The 15 entries, in table order.
const std::vector<AnimationEntry>& ANIMATIONS();

// Canonical key for a name (trimmed, upper-cased), or nothing.
std::optional<std::string> resolve_animation(std::string_view name);

// Keys of a scope ("lumora", "vexilon_preview", "vyra_emulator"), in table
// order; every key when the scope is empty.
std::vector<std::string> list_supported(std::string_view scope = {});

// The aliases of a key (exact key only).
std::vector<std::string> list_aliases(std::string_view key);

}  // namespace vx

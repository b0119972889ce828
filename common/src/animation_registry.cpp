/*
 * Turns an animation name as someone typed it into its fixed key, and lists keys by scope or the
 * names accepted for one key. Each lookup walks the same table from the top, so the order of its
 * entries decides which match wins and how the lists are ordered. The table never changes once it
 * is built.
 */
#include "vx/animation_registry.hpp"

#include "vx/text.hpp"

namespace vx {

// Built once, on the first call, so code running during static start-up can already use it.
const std::vector<AnimationEntry>& ANIMATIONS() {
    static const std::vector<AnimationEntry> table = {
        {"RAINBOW", "Rainbow", {"lumora", "vexilon_preview"}, {"RAINBOW"}},
        {"PULSE_RED", "Pulse Red", {"lumora", "vexilon_preview"}, {"PULSE_RED", "BREATH"}},
        {"PULSE_BLUE", "Pulse Blue", {"lumora", "vexilon_preview"}, {"PULSE_BLUE", "FADE"}},
        {"PULSE_GREEN", "Pulse Green", {"lumora", "vexilon_preview"}, {"PULSE_GREEN"}},
        {"HYPER_STROBE", "Hyper Strobe", {"lumora", "vexilon_preview"}, {"HYPER_STROBE", "STROBE"}},
        {"TEASE", "Tease", {"vexilon_preview"}, {"TEASE"}},
        {"TEASE_INDEPENDENT", "Tease Independent", {"vexilon_preview"}, {"TEASE_INDEPENDENT", "TEASE2", "TEASE_2"}},
        {"ALL_OFF", "All Off", {"vexilon_preview"}, {"ALL_OFF", "ALL OFF", "OFF"}},
        {"PLASMA", "Plasma", {"lumora"}, {"PLASMA"}},
        {"DEMOMODE", "DemoMode", {"vexilon_preview"}, {"DEMOMODE", "DEMO_MODE"}},
        {"BAZERK", "Bazerk", {"vexilon_preview"}, {"BAZERK"}},
        {"LAUNCH", "Launch", {"vyra_emulator"}, {"LAUNCH", "START"}},
        {"PAUSE", "Pause", {"vyra_emulator"}, {"PAUSE"}},
        {"STOP", "Stop", {"vyra_emulator"}, {"STOP", "GAME_OVER"}},
        {"IDLE", "Idle", {"vyra_emulator"}, {"IDLE", "ATTRACT"}},
    };
    return table;
}

// Example: " tease_2 " becomes TEASE_2, an alias of TEASE_INDEPENDENT, and that key is returned.
std::optional<std::string> resolve_animation(std::string_view name) {
    const std::string wanted = to_upper(trim(name));
    if (wanted.empty()) return std::nullopt;
    for (const auto& e : ANIMATIONS()) {
        // The key is compared as it stands, so one added to the table in lower case would not
        // match here.
        if (wanted == e.key) return std::string(e.key);
        for (const auto& a : e.aliases)
            if (wanted == to_upper(trim(a))) return std::string(e.key);
    }
    return std::nullopt;
}

std::vector<std::string> list_supported(std::string_view scope) {
    std::vector<std::string> out;
    for (const auto& e : ANIMATIONS()) {
        if (scope.empty()) {
            out.emplace_back(e.key);
            continue;
        }
        for (const auto& s : e.scopes)
            if (s == scope) {
                out.emplace_back(e.key);
                break;
            }
    }
    return out;
}

std::vector<std::string> list_aliases(std::string_view key) {
    // Exact match: a key in another case finds nothing, so resolve_animation has to come first.
    for (const auto& e : ANIMATIONS())
        if (e.key == key) return {e.aliases.begin(), e.aliases.end()};
    return {};
}

}  // namespace vx

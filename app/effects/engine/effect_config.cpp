/*
 * Fetches one named list of texts from two levels down in the context's config. Any mismatch of
 * shape on the way ends in an empty list, so effects can ask for groups or neighbours without
 * checking the config first.
 */
#include "engine/effect_config.hpp"

namespace vx::app {

namespace {

std::vector<std::string> texts_at(const json& config, const char* key, const std::string& member) {
    std::vector<std::string> out;
    if (!config.is_object()) return out;
    auto outer = config.find(key);
    if (outer == config.end() || !outer->is_object()) return out;
    auto list = outer->find(member);
    if (list == outer->end() || !list->is_array()) return out;
    // Entries that are not texts are skipped one by one; the texts around them are kept in order.
    for (const auto& item : *list)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

}  // namespace

std::vector<std::string> config_group(const EffectContext& context, const std::string& group) {
    return texts_at(context.config, "layout_groups", group);
}

std::vector<std::string> config_neighbours(const EffectContext& context, const std::string& button) {
    return texts_at(context.config, "layout_adjacency", button);
}

}  // namespace vx::app

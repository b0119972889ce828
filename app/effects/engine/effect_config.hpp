#pragma once
// Tolerant reads of the layout the context's config carries: a missing key, a
// config that is not an object, or entries that are not texts read as empty.

#include <string>
#include <vector>

#include "engine/effects_engine.hpp"

namespace vx::app {

// Names of one layout group ("layout_groups").
std::vector<std::string> config_group(const EffectContext& context, const std::string& group);

// Neighbour names of one button ("layout_adjacency"), in the list's order.
std::vector<std::string> config_neighbours(const EffectContext& context, const std::string& button);

}  // namespace vx::app

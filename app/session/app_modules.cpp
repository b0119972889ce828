/*
 * Looks up a tab by its id; the first match in notebook order wins, nullptr if none.
 */
#include "app_modules.hpp"

namespace vx::app {

TabSpec* AppModules::find(const std::string& id) {
    for (auto& t : tabs)
        if (t.id == id) return &t;
    return nullptr;
}

const TabSpec* AppModules::find(const std::string& id) const {
    return const_cast<AppModules*>(this)->find(id);
}

}  // namespace vx::app

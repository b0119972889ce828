#include "AppState.hpp"

#include "app_settings.hpp"

namespace vx {

void AppState::save_settings(const json& data) const { vx::save_settings(settings_file, data); }

}  // namespace vx

#pragma once
// The front-end plug-in script "plugin.nut" of the VexBridge plug-in.

#include <string>

namespace vx::app {

// The script text: the same on every install (no path of the installer goes
// into it; the front-end hands it the paths from the plug-in's param lines),
// UTF-8 with line feeds only.
const std::string& vexbridge_plugin_script();

}  // namespace vx::app

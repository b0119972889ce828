#pragma once
// The main window's fields that a launcher call reads and writes, owned by a
// test.

#include <optional>
#include <string>

#include "lumora_launcher.hpp"

namespace vx::app {

struct Fields {
    json settings = json::object();
    json lumora_port;
    std::optional<std::string> port;
    std::string last_error, last_target;
    bool checked = false;
    LauncherContext ctx(adapter::Arcade* cab = nullptr) {
        return LauncherContext{settings, cab, lumora_port, port, last_error, last_target, checked};
    }
};

}  // namespace vx::app

#pragma once
// A save of the animation library that a window of the FX EDITOR asked for:
// the window stays in use while the save waits for another program's lock,
// and hears what became of it in the voice of every save.

#include <functional>
#include <memory>
#include <string>

namespace vx::app {

class TabHost;

// Saves the library's changes. When the file is held, a box says so. When the
// save fails, `title`'s error box gives `failure` (the window's own lead
// text) with the writer's message. `saved` runs on success; `life` gone, the
// window hears nothing.
void save_animations(TabHost& host, std::weak_ptr<const int> life, const std::string& title,
                     const std::string& failure, std::function<void()> saved = {});

}  // namespace vx::app

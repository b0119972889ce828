#pragma once
// The splash shown while the main window is hidden: the splash picture on
// black, centred on the screen, with the start-up sound; without the picture
// (or without image support) a 400 by 200 "LOADING..." text splash, silent.

#include <QWidget>

namespace vx::app {

struct SplashResult {
    QWidget* window = nullptr;
    bool picture = false;
    bool sound_started = false;
};

SplashResult build_splash(bool play_sound);

}  // namespace vx::app

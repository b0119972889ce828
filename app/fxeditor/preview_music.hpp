#pragma once
// The music stream of the game-input and audio library (SDL2_mixer) as the
// FX editor's sound preview uses it: one file at a time, played once.
// Failures throw std::runtime_error with the library's text.

#include <filesystem>
#include <memory>

namespace vx::app {

class PreviewMusic {
public:
    virtual ~PreviewMusic() = default;
    virtual bool mixer_running() const = 0;
    virtual void start_mixer() = 0;
    // Replaces whatever the stream plays.
    virtual void play_once(const std::filesystem::path& file) = 0;
    virtual void stop() = 0;
};

std::unique_ptr<PreviewMusic> make_mixer_preview_music();

}  // namespace vx::app

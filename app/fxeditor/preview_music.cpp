/*
 * Owns one SDL_mixer music object at a time: a loaded file is held from play_once until the next
 * play_once, stop or destruction frees it, and the mixer has to be open before a file can be
 * loaded and played.
 */
#include "preview_music.hpp"

#include <stdexcept>
#include <string>

#include <SDL.h>
#include <SDL_mixer.h>

namespace vx::app {

namespace {

class MixerPreviewMusic : public PreviewMusic {
public:
    ~MixerPreviewMusic() override { release(); }

    bool mixer_running() const override {
        int freq = 0, channels = 0;
        Uint16 format = 0;
        // Mix_QuerySpec returns how often the device has been opened, so zero means it is closed.
        return Mix_QuerySpec(&freq, &format, &channels) != 0;
    }
    void start_mixer() override {
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 512) != 0) throw std::runtime_error(Mix_GetError());
    }
    void play_once(const std::filesystem::path& file) override {
        Mix_Music* music = Mix_LoadMUS(file.string().c_str());
        if (!music) throw std::runtime_error(Mix_GetError());
        // The new file is loaded before the old one is freed, so a failed load leaves the current
        // sound playing.
        release();
        music_ = music;
        if (Mix_PlayMusic(music_, 1) != 0) throw std::runtime_error(Mix_GetError());
    }
    void stop() override { release(); }

private:
    void release() {
        if (!music_) return;
        // Freeing the stream halts it while it still plays; once another
        // player took the stream over, freeing ours leaves theirs alone.
        Mix_FreeMusic(music_);
        music_ = nullptr;
    }
    Mix_Music* music_ = nullptr;
};

}  // namespace

std::unique_ptr<PreviewMusic> make_mixer_preview_music() { return std::make_unique<MixerPreviewMusic>(); }

}  // namespace vx::app

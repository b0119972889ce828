#include "sdl_runtime.hpp"

#include <cstdlib>

#include <SDL.h>
#include <SDL_mixer.h>

namespace vx::app::sdl {

namespace {

constexpr int MIXER_CHUNK_FRAMES = 2048;

bool g_on = false;
bool g_mixer_open = false;
Mix_Chunk* g_chunk = nullptr;

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

void use_dummy_drivers(bool audio_too, bool only_without_display) {
#ifndef _WIN32
    if (only_without_display && (env_set("DISPLAY") || env_set("WAYLAND_DISPLAY"))) return;
    if (!env_set("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (audio_too && !env_set("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
#else
    (void)audio_too;
    (void)only_without_display;
#endif
}

std::optional<std::string> check_test_display() {
    // SDL2 prints no start-up banner of its own, so there is nothing to hide.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string(SDL_GetError());
    SDL_Window* w = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1, SDL_WINDOW_HIDDEN);
    std::optional<std::string> err;
    if (!w) err = std::string(SDL_GetError());
    else SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return err;
}

std::optional<std::string> start() {
    if (g_on) return std::nullopt;
    // The program handles its own interrupts; SDL would turn them into events
    // nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) {
        std::string err = SDL_GetError();
        SDL_Quit();
        return err;
    }
    g_on = true;
    if (!g_mixer_open) {
        // The device runs for the whole session, mostly silent, and wakes its
        // thread once per buffer: 2048 frames (46 ms) keeps an idle window
        // from waking 86 times a second, and is still prompt enough for the
        // editors' preview sounds.
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, MIXER_CHUNK_FRAMES) == 0) g_mixer_open = true;
    }
    return std::nullopt;
}

bool is_on() { return g_on; }

bool play_sound_once(const std::filesystem::path& wav) {
    if (!g_on || !g_mixer_open) return false;
    Mix_Chunk* chunk = Mix_LoadWAV(wav.string().c_str());
    if (!chunk) return false;
    if (g_chunk) {
        Mix_HaltChannel(-1);
        Mix_FreeChunk(g_chunk);
    }
    g_chunk = chunk;
    return Mix_PlayChannel(-1, chunk, 0) >= 0;
}

void shutdown() {
    if (g_mixer_open) {
        Mix_HaltChannel(-1);
        if (g_chunk) Mix_FreeChunk(g_chunk);
        g_chunk = nullptr;
        Mix_CloseAudio();
        g_mixer_open = false;
    }
    if (g_on) {
        // The audio subsystem stays to the end of the process: quitting it
        // joins the ALSA back end's device watch thread, which first runs one
        // more full device listing, and on a desktop that kept QUIT waiting
        // for up to two seconds. The device itself is closed above.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK);
        g_on = false;
    }
}

}  // namespace vx::app::sdl

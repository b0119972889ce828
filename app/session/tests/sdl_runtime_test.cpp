// Shutting the input and audio library down must not wait on its audio back
// end: quitting that part joins a device watch thread that first lists every
// device again, which kept QUIT waiting for seconds on a desktop.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include "sdl_runtime.hpp"

namespace vx::app {
namespace {

TEST(SdlRuntime, ShutdownClosesTheMixerDisplayAndJoysticksAndLeavesTheAudioPartToTheProcessEnd) {
    sdl::use_dummy_drivers(/*audio_too=*/true, /*only_without_display=*/false);
    ASSERT_FALSE(sdl::start().has_value()) << SDL_GetError();
    ASSERT_TRUE(sdl::is_on());
    int freq = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&freq, &format, &channels), 0) << "the mixer did not open on the dummy device";

    sdl::shutdown();
    EXPECT_FALSE(sdl::is_on());
    EXPECT_EQ(Mix_QuerySpec(&freq, &format, &channels), 0) << "the mixer's device is still open";
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0u);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "shutdown quit the audio part and waited on its device watch";

    sdl::shutdown();  // a second call is harmless
    EXPECT_FALSE(sdl::is_on());
}

}  // namespace
}  // namespace vx::app

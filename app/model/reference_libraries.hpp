#pragma once
// The reference data every tab chooses from: the animation library, the
// workstation library of button maps, and the keymap library. Loaded at
// start-up into the shared model; a change is announced as
// AppEvents::libraries_changed by whoever made it.

#include "AppState.hpp"

namespace vx::app {

class ReferenceLibraries {
public:
    explicit ReferenceLibraries(AppState& state) : state_(state) {}

    void _load_animation_library();
    void _load_workstation_library();
    void _load_keymap_library();
    // Brings the workstation library and the keymap folder into agreement.
    void _sync_workstation_library();

private:
    AppState& state_;
};

}  // namespace vx::app

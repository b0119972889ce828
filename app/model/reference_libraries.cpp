#include "reference_libraries.hpp"

namespace vx::app {

// The library readers come with the reference-data work; until then the
// libraries stay empty and the lists that show them are empty too.
void ReferenceLibraries::_load_animation_library() {}
void ReferenceLibraries::_load_workstation_library() {}
void ReferenceLibraries::_load_keymap_library() {}
void ReferenceLibraries::_sync_workstation_library() {}

}  // namespace vx::app

#pragma once
// SAVE MAP: the deck's colours as a button-map file (see vx/keymap.hpp for
// the file and its two folders). No widgets: the name is asked through the
// host's dialogs.

#include <filesystem>
#include <string>

#include "vx/json_io.hpp"

namespace vx::app {

class TabHost;
struct AppPaths;

// The object written: name, controls (every LED, keys in order), saved_at.
json keymap_document(const std::string& name, const json& led_state, double saved_at);

// The writers' folder: the workstation button-map folder, else the keymaps folder.
std::filesystem::path keymap_save_folder(const AppPaths& paths);

// SAVE MAP of the VEXILON tab's game library panel. A failed folder creation
// or write shows no box: it goes to the error output and the run ends there.
void save_keymap_from_vexilon(TabHost& host);

}  // namespace vx::app

#include "keymap_save.hpp"

#include <chrono>
#include <stdexcept>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "TabHost.hpp"
#include "guarded.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"
#include "vx/keymap.hpp"
#include "vx/text.hpp"

namespace vx::app {

json keymap_document(const std::string& name, const json& led_state, double saved_at) {
    json doc = json::object();
    doc["name"] = name;
    doc["controls"] = led::_collect_controls_from_led_state(led_state);
    doc["saved_at"] = saved_at;
    return doc;
}

std::filesystem::path keymap_save_folder(const AppPaths& paths) {
    return paths.workstation_buttonmap_dir.empty() ? paths.keymap_dir : paths.workstation_buttonmap_dir;
}

void save_keymap_from_vexilon(TabHost& host) {
    Dialogs& dialogs = host.dialogs();
    AppState& state = host.model();
    const json& led_state = state.deck.led_state;
    if (!led_state.is_object() || led_state.empty()) {
        dialogs.information("Keymap", "No control mapping available.");
        return;
    }
    const auto answer = dialogs.ask_text("Save Key Mapping", "Keymap name:");
    if (!answer) return;
    const std::string name = trim(*answer);
    if (name.empty()) return;

    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const json doc = keymap_document(name, led_state, now);
    std::filesystem::path path;
    try {
        const std::filesystem::path folder = keymap_save_folder(state.paths);
        std::filesystem::create_directories(folder);
        const auto in_folder = keymap_path_in(folder, keymap_file_name(name));
        if (!in_folder) throw std::runtime_error("button map file outside its folder: " + folder.string());
        path = *in_folder;
        std::error_code ec;
        if (std::filesystem::exists(path, ec) &&
            !dialogs.ask_yes_no("Overwrite Map", "Map already exists:\n" + path.string() + "\n\nOverwrite it?"))
            return;
        write_json_file(path, doc, 2);
    } catch (...) {
        record_current_failure("SAVE MAP");
        return;
    }
    if (ReferenceLibraries* libraries = host.libraries())
        guarded("SAVE MAP: keymap library", [&] { libraries->_refresh_keymap_library(); });
    guarded("SAVE MAP: reference lists", [&] { Q_EMIT host.events().libraries_changed("keymap_save"); });
    dialogs.information("Saved", "Keymap saved to:\n" + path.string());
}

}  // namespace vx::app

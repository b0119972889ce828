/*
 * Turns the deck's LED colours into a named JSON document and hands it to the save queue to be
 * written. Control runs from the LED check through the name prompt, the folder and overwrite
 * checks, and ends in a SaveJob whose callbacks tell the outcome. The document and path are
 * finished before the job is made, so the write needs nothing from the deck. A failure that never
 * waited is recorded without a box, while one that follows a waiting notice gets an error box.
 */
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
    // A reference, not a copy: the document below takes the colours as they stand once the name
    // prompt has closed.
    const json& led_state = state.deck.led_state;
    if (!led_state.is_object() || led_state.empty()) {
        dialogs.information("Keymap", "No control mapping available.");
        return;
    }
    const auto answer = dialogs.ask_text("Save Key Mapping", "Keymap name:");
    if (!answer) return;
    const std::string name = trim(*answer);
    if (name.empty()) return;

    // Seconds since the epoch as a double, so fractions of a second are kept.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const json doc = keymap_document(name, led_state, now);
    std::filesystem::path path;
    try {
        const std::filesystem::path folder = keymap_save_folder(state.paths);
        std::filesystem::create_directories(folder);
        const auto in_folder = keymap_path_in(folder, keymap_file_name(name));
        // Thrown only to reach the handler below, which records it like a failed folder creation.
        if (!in_folder) throw std::runtime_error("button map file outside its folder: " + folder.string());
        path = *in_folder;
        // With an error_code, exists() does not throw; a lookup that fails counts as no file.
        std::error_code ec;
        if (std::filesystem::exists(path, ec) &&
            !dialogs.ask_yes_no("Overwrite Map", "Map already exists:\n" + path.string() + "\n\nOverwrite it?"))
            return;
    } catch (...) {
        record_current_failure("SAVE MAP");
        return;
    }
    // The map goes to the file as it is now, at once or, when another program
    // holds the file's lock, once it lets go; the host (the session's windows)
    // outlives the save's outcome, which the session's queue drops as it goes.
    SaveJob job;
    job.file = path;
    // Path and document are captured by value because a waiting job runs after this function has
    // returned.
    job.write = [path, doc] {
        write_json_file(path, doc, 2);
        return std::string();
    };
    job.waiting = [&dialogs](const std::filesystem::path& held) { dialogs.information("Saving", save_waiting_text(held)); };
    job.done = [&host, path](const SaveOutcome& outcome) {
        if (!outcome.saved && !outcome.waited) {
            // As any failure of the command: to the error output and log.
            try {
                // record_current_failure is called inside a handler here as above, so the error
                // text is thrown to give it a current exception.
                throw std::runtime_error(outcome.error);
            } catch (...) {
                record_current_failure("SAVE MAP");
            }
            return;
        }
        if (!outcome.saved) {
            // The operator was told it waits: they hear how it ended.
            host.dialogs().error("Keymap", save_failed_text("The keymap could not be saved to " + path.string() + ":\n" +
                                                            outcome.error));
            return;
        }
        // Reached only after a successful write, so the lists are refreshed before the operator is
        // told.
        if (ReferenceLibraries* libraries = host.libraries())
            guarded("SAVE MAP: keymap library", [&] { libraries->_refresh_keymap_library(); });
        guarded("SAVE MAP: reference lists", [&] { Q_EMIT host.events().libraries_changed("keymap_save"); });
        host.dialogs().information("Saved", "Keymap saved to:\n" + path.string());
    };
    run_save(state.saves.get(), std::move(job));
}

}  // namespace vx::app

/*
 * Collects the data paths and carries out the saves of the settings store. A save merges the new
 * keys over those an earlier failure left behind, then writes the file directly or through the
 * save queue. Either way the outcome goes through wrote, which updates the unwritten keys and may
 * raise the failure notice. The values in memory change and are announced whatever became of the
 * write.
 */
#include "AppState.hpp"

#include "app_settings.hpp"
#include "vx/app_paths.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

AppPaths AppPaths::of_data_folder() {
    AppPaths p;
    p.settings_file = vx::settings_file();
    p.config_file = vx::last_profile_file();
    p.controller_config_file = vx::controller_config_file();
    p.game_db_path = vx::game_db_file();
    p.default_profile_path = vx::profile_file("default.json");
    p.workstation_library_file = vx::workstation_library_file();
    p.workstation_buttonmap_dir = vx::workstation_buttonmap_dir();
    p.keymap_dir = vx::keymap_dir();
    p.animation_library_path = vx::animation_library_file();
    return p;
}

SettingsStore::Saved SettingsStore::save(const json& data, OnFailure on_failure,
                                        std::function<void(const SaveOutcome&)> then) {
    // New data goes on top of the leftovers: {a: 1} unsaved and {a: 2, b: 3} given writes {a: 2,
    // b: 3}.
    json written = unsaved_;
    std::vector<std::string> keys;
    if (data.is_object())
        for (auto it = data.begin(); it != data.end(); ++it) {
            written[it.key()] = it.value();
            keys.push_back(it.key());
        }
    Saved result;
    if (!saves) {
        const std::string error = save_settings(file, written);
        wrote(written, SaveOutcome{error.empty(), false, error}, on_failure);
        if (!error.empty()) result = Saved{Saved::State::failed, error};
    } else {
        // Shared with the done callback, which may run after this function has returned and its
        // locals are gone.
        auto at_once = std::make_shared<std::optional<SaveOutcome>>();
        SaveJob job;
        job.file = file;
        job.write = [file = file, written] { return save_settings(file, written); };
        // Holds a reference to a local, so it may be called only while run is still on the stack.
        job.waiting = [&result](const std::filesystem::path& held) {
            result = Saved{Saved::State::waiting, path_to_utf8(held)};
        };
        job.done = [this, written, on_failure, then = std::move(then), at_once](const SaveOutcome& outcome) {
            wrote(written, outcome, on_failure);
            if (!outcome.waited) *at_once = outcome;
            else if (then) then(outcome);
        };
        saves->run(std::move(job));
        if (*at_once && !(*at_once)->saved) result = Saved{Saved::State::failed, (*at_once)->error};
    }
    if (!values.is_object()) values = json::object();
    if (data.is_object())
        for (auto it = data.begin(); it != data.end(); ++it) values[it.key()] = it.value();
    // Comes after the values are set, so a listener that reads them finds the new ones. Data
    // without keys announces nothing.
    if (changed && !keys.empty()) changed(keys);
    return result;
}

void SettingsStore::wrote(const json& written, const SaveOutcome& outcome, OnFailure on_failure) {
    // Saves of the file end in the order they were made, so the last one to
    // end decides what of each key is still unwritten.
    for (auto it = written.begin(); it != written.end(); ++it) {
        // A key leaves the leftovers only once a write that included it has succeeded.
        if (outcome.saved) unsaved_.erase(it.key());
        else unsaved_[it.key()] = it.value();
    }
    const bool told_before = failing_;
    failing_ = !outcome.saved;
    if (failing_ && !told_before && on_failure == OnFailure::tell && write_failed)
        write_failed("The settings could not be saved to " + path_to_utf8(file) + ": " + outcome.error +
                     "\nThis session keeps the new values and saves them with the next change of a setting.");
}

}  // namespace vx::app

// The VEXILON tab's LED profiles: SAVE MAP, LOAD MAP, the default profile of
// a first start and the profile loaded again at every start.

#include <iostream>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "DeckTab.hpp"
#include "Dialogs.hpp"
#include "guarded.hpp"
#include "led_order.hpp"
#include "led_profiles.hpp"
#include "reference_libraries.hpp"
#include "vx/file_lock.hpp"

namespace vx::app {

namespace {

const std::vector<FileFilter>& profile_types() {
    static const std::vector<FileFilter> types = {{"Profile", "*.json"}};
    return types;
}

}  // namespace

void DeckTab::create_default_profile() {
    try {
        const auto& path = state_.paths.default_profile_path;
        const auto names = led::_animation_led_keys(leds(), led::ClientLeds::of(state_.service.cab.get()));
        {
            // Another program that holds the file is writing this first
            // start's default too: the window does not wait for it.
            const NoLockWait no_wait;
            profiles::write_led_profile(path, profiles::default_led_profile(names));
        }
        if (ReferenceLibraries* libs = host_.libraries()) libs->_sync_workstation_library();
        load_profile_internal(path, true);
    } catch (const std::exception& e) {
        std::cout << "DEBUG: Failed to save default profile: " << e.what() << std::endl;
    }
}

void DeckTab::autoload_last_profile() {
    guarded("last profile", [this] {
        std::string problem;
        const auto path = profiles::read_last_profile_path(state_.paths.config_file, &problem);
        if (!problem.empty()) std::cout << "DEBUG: Last profile not loaded: " << problem << std::endl;
        std::error_code ec;
        if (path && std::filesystem::is_regular_file(*path, ec)) load_profile_internal(*path, true);
    });
}

void DeckTab::save_profile() {
    const std::filesystem::path folder = state_.paths.default_profile_path.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        host_.dialogs().error("Error", "Could not make the profiles folder " + folder.string() + ":\n" + ec.message());
        return;
    }
    const auto chosen = host_.dialogs().save_file("Save Profile", profile_types(), (folder / "").string());
    if (!chosen || chosen->empty()) return;
    std::filesystem::path path(*chosen);
    if (!path.has_extension()) path += ".json";
    // The profile as it is now; the deck stays in use while the save waits
    // for another program's lock, and its state is kept for the next save.
    SaveJob job;
    job.file = path;
    job.write = [path, profile = profiles::led_profile_of(leds())] {
        profiles::write_led_profile(path, profile);
        return std::string();
    };
    job.waiting = [this, life = alive()](const std::filesystem::path& held) {
        if (!life.expired()) host_.dialogs().information("Saving", save_waiting_text(held));
    };
    job.done = [this, life = alive(), path](const SaveOutcome& outcome) {
        if (life.expired()) return;
        if (!outcome.saved) {
            const std::string failure = "Could not save the profile " + path.string() + ":\n" + outcome.error;
            host_.dialogs().error("Error", outcome.waited ? save_failed_text(failure) : failure);
            return;
        }
        profiles::update_last_profile_path(state_.paths.config_file, path);
        if (ReferenceLibraries* libs = host_.libraries()) libs->_sync_workstation_library();
        host_.dialogs().information("Saved", "Profile Saved");
    };
    run_save(state_.saves.get(), std::move(job));
}

void DeckTab::load_profile() {
    const auto chosen = host_.dialogs().open_file("Load Profile", profile_types());
    if (!chosen || chosen->empty()) return;
    load_profile_internal(*chosen, false);
}

bool DeckTab::load_profile_internal(const std::filesystem::path& file, bool silent) {
    const profiles::ProfileRead read = profiles::read_led_profile(file);
    if (!read.profile) {
        if (!silent) host_.dialogs().error("Error", "Could not load the profile " + file.string() + ":\n" + read.error);
        else std::cout << "DEBUG: Profile " << file.string() << " not loaded: " << read.error << std::endl;
        return false;
    }
    profiles::apply_led_profile(leds(), *read.profile);
    // Every view of the LED state follows it (the cards here, the other tabs' grids).
    Q_EMIT host_.events().led_state_changed();
    if (host_.is_connected()) host_.apply_settings_to_hardware();
    profiles::update_last_profile_path(state_.paths.config_file, file);
    if (!silent) host_.dialogs().information("Loaded", "Profile Loaded");
    return true;
}

}  // namespace vx::app

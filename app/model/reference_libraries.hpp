#pragma once
// The reference data every tab chooses from, kept once for the application:
// - the keymap library: the button maps found in the workstation button-map
//   folder and the keymaps folder (name -> {"path", "controls"});
// - the animation library: the operator's animations, VX_AnimationLibrary.json;
// - the workstation library: an index of button maps (with the LED profiles),
//   effects and animations, VX_WorkstationLibrary.json, written only when its
//   content changed:
//     {"schema": 1, "updated_at": 1718000000.5,
//      "button_maps": {"Neo": {"name": "Neo", "controls": {...}, "source": "keymap", "path": "..."}},
//      "effects": {"RAINBOW": {"name": "RAINBOW", "fx_id": "...", "audio_path": "", "source": ""}},
//      "animations": {"Intro": {"name": "Intro", "events": {...}, "has_audio_sequence": false}}}
// Widget-free; GUI thread only. The folders and files come from the model's
// paths; the FX library is the model's.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppState.hpp"
#include "Ticker.hpp"
#include "save_queue.hpp"
#include "vx/file_keeping.hpp"
#include "vx/json_io.hpp"
#include "vx/keymap.hpp"

namespace vx::app {

class ReferenceLibraries {
public:
    explicit ReferenceLibraries(AppState& state, Clock clock = system_seconds);

    json keymap_library = json::object();
    json animation_library = json::object();
    json workstation_library = _workstation_default_library();

    // Runs after every animation-library save with the reason
    // "animation_save" (the window's reference refresh).
    std::function<void(const std::string& reason)> refresh_views;

    // The start-up order: animations, workstation library, keymaps, then one
    // synchronisation.
    void load_at_startup();

    static json _workstation_default_library();
    json _load_workstation_library();
    void _save_workstation_library();

    static json _controls_from_led_profile(const json& leds);
    static json _normalize_controls_payload(const json& payload);

    // Creates the keymaps folder (and the workstation one); a failure to
    // create either throws.
    json _load_keymap_library();
    void _refresh_keymap_library();
    void _sync_workstation_library();

    std::vector<std::string> _workstation_button_map_choices() const;
    json _workstation_button_map_controls(const std::string& name) const;

    // The file's animations; what a save compares `animation_library` with.
    json _load_animation_library();
    // Saves the animations `animation_library` added, changed or removed
    // since the last save onto the file as it is then (another program's
    // animations stay and come into `animation_library`). Through the
    // session's save queue: `waiting` hears that another program holds the
    // file, `done` what became of the save, after the synchronisation and
    // the refresh, which run whether or not the write succeeded. A failed
    // save's changes stay in memory and go into the next.
    void _save_animation_library(std::function<void(const SaveOutcome&)> done = {},
                                 std::function<void(const std::filesystem::path&)> waiting = {});

    // How often the map folders were read (tests count them).
    int map_folder_reads() const { return map_folder_reads_; }
    // How often the workstation index was built (tests count them).
    int index_builds() const { return index_builds_; }

    // What a read of map folders depends on: each JSON file's path, size and
    // modification time, in folder and name order. A folder whose state is
    // the one last read is not read again: the lists are re-read at every
    // tab change, click and save, and another program's change of a file
    // shows in its time stamp.
    struct FolderFile {
        std::string path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type mtime{};
        bool operator==(const FolderFile&) const = default;
    };
    static std::vector<FolderFile> folder_state(const std::vector<std::filesystem::path>& folders);

private:
    void report_unlisted(const std::vector<std::string>& problems);
    // The maps of `folders`, read again only when their state changed.
    struct FolderCache {
        bool valid = false;
        std::vector<std::filesystem::path> folders;
        std::vector<FolderFile> state;
        std::vector<Keymap> maps;
    };
    const std::vector<Keymap>& maps_of(FolderCache& cache, const std::vector<std::filesystem::path>& folders);
    FolderCache keymap_folders_;
    FolderCache profile_folder_;
    int map_folder_reads_ = 0;
    int index_builds_ = 0;

    AppState& state_;
    Clock clock_;
    std::set<std::string> reported_;  // the problems already named this run
    // A file that existed but did not hold a usable object: kept aside
    // before the first write replaces it.
    bool workstation_file_unusable_ = false;
    // What the file held that this library does not read (wrong types,
    // unknown keys): kept aside before a write changes it.
    UnknownParts workstation_unknown_;
    // The animations as the file held them at the last load or save, with
    // the changes of the saves under way; and those saves' animations, in
    // the queue's order.
    json animation_saved_ = json::object();
    std::deque<std::set<std::string>> animation_saving_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace vx::app

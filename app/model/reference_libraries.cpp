/*
 * Reads button maps and animations into JSON libraries and keeps the workstation library as an
 * index built from them and the effects. load_at_startup fills all three, and
 * _sync_workstation_library rebuilds the index and saves it when its content differs. Animation
 * saves go out as record edits through the save queue; on completion the written document is
 * merged back into memory, the index synced and the views refreshed. Write jobs work on copies,
 * and their done handlers touch members only after checking life_. Folder reads are cached against
 * a snapshot of the files' sizes and times.
 */
#include "reference_libraries.hpp"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "animation_records.hpp"
#include "guarded.hpp"
#include "library_records.hpp"
#include "vx/file_lock.hpp"
#include "vx/keymap.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

namespace {

// Deep equality of two JSON values, map keys in any order.
bool same_content(const json& a, const json& b) {
    if (a.is_object() && b.is_object()) {
        // Keys are unique, so with equal sizes a walk over one side is enough; without this check
        // {"a": 1} would equal {"a": 1, "b": 2}.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !same_content(it.value(), *other)) return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_content(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

// Returns a reference into library, or to one shared empty object where the key is missing or
// holds no object. Callers need no null check, but the result must not outlive the library passed
// in.
const json& section(const json& library, const char* key) {
    static const json empty = json::object();
    if (!library.is_object()) return empty;
    const auto it = library.find(key);
    return it != library.end() && it->is_object() ? *it : empty;
}

// A number gives its JSON text, 12 becoming "12"; null, booleans, arrays and objects give an empty
// string.
std::string text_of(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return v.dump();
    return {};
}

// The entry of `name` in a name-keyed map: exactly, else the first whose
// trimmed, lower-cased key equals the lower-cased name.
const json* find_named(const json& map, const std::string& name) {
    if (!map.is_object()) return nullptr;
    if (const auto it = map.find(name); it != map.end()) return &*it;
    // Only the map's keys are trimmed, so the caller has to trim the name: a key " Neo " is found
    // by "neo" but not by "neo ".
    const std::string wanted = to_lower(name);
    for (auto it = map.begin(); it != map.end(); ++it)
        if (to_lower(trim(it.key())) == wanted) return &it.value();
    return nullptr;
}

bool file_exists(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

// Reads a JSON object file; `unusable` tells whether a file was there whose
// content is not an object (it must not be lost at the next write).
json read_object_file(const fs::path& path, bool& unusable) {
    unusable = false;
    // A missing file gives null with unusable false, as there is nothing to keep; only content
    // that was there and could not be used sets the flag.
    if (!file_exists(path)) return json();
    JsonLoad loaded = _safe_load_json(path);
    if (!loaded.ok || !loaded.value.is_object()) {
        unusable = true;
        return json();
    }
    return std::move(loaded.value);
}

// A copy that cannot be made stops the write: the file is the only place
// its content is.
void keep_unusable(const fs::path& path, bool& unusable) {
    if (!unusable) return;
    // The flag is cleared after the copy, so an exception from keep_copy leaves it set.
    if (file_exists(path)) keep_copy(path);
    unusable = false;
}

// What of a workstation library file the loader drops or the next save
// changes without reading it: keys other than the five, another schema,
// sections and entries of other types or with fields of their own.
UnknownParts unknown_workstation_parts(const json& doc) {
    using T = JsonType;
    UnknownParts out;
    if (!doc.is_object()) return out;
    const json::json_pointer root;
    note_unknown_members(doc, root,
                         {{"schema", T::integer}, {"updated_at", T::number}, {"button_maps", T::object},
                          {"effects", T::object}, {"animations", T::object}},
                         false, out);
    // The index is rebuilt with schema 1, so another number in the file would be lost. The type
    // test comes first because get<double> needs a number.
    if (const auto s = doc.find("schema"); s != doc.end() && json_type_fits(*s, T::integer) && s->get<double>() != 1.0)
        out.note(root / "schema", *s);
    const auto entries = [&](const char* key, std::initializer_list<MemberType> members) {
        const auto sec = doc.find(key);
        if (sec == doc.end() || !sec->is_object()) return;
        for (auto it = sec->begin(); it != sec->end(); ++it) {
            note_unknown_members(it.value(), root / key / it.key(), members, false, out);
            if (!it->is_object()) continue;
            // Values inside controls are checked one level deeper: a number or object there is
            // noted under its own path, a string is not.
            if (const auto c = it->find("controls"); c != it->end() && c->is_object())
                for (auto led = c->begin(); led != c->end(); ++led)
                    if (!led->is_string()) out.note(root / key / it.key() / "controls" / led.key(), led.value());
        }
    };
    entries("button_maps", {{"name", T::text}, {"controls", T::object}, {"source", T::text}, {"path", T::text}});
    entries("effects", {{"name", T::text}, {"fx_id", T::text}, {"audio_path", T::text}, {"source", T::text}});
    entries("animations", {{"name", T::text}, {"events", T::object}, {"has_audio_sequence", T::boolean}});
    return out;
}

// Of an animation library file: records that are no object, and their
// events, sequence and provenance of other types.
UnknownParts unknown_animation_parts(const json& doc) {
    using T = JsonType;
    UnknownParts out;
    if (!doc.is_object()) return out;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        note_unknown_members(it.value(), json::json_pointer() / it.key(),
                             {{"events", T::object}, {"audio_sequence", T::object}, {"meta", T::object}}, true, out);
    return out;
}

}  // namespace

ReferenceLibraries::ReferenceLibraries(AppState& state, Clock clock) : state_(state), clock_(std::move(clock)) {}

// A map or profile left out of the lists is named, so the operator can tell
// why it is missing; once, though the lists are read again on every change.
void ReferenceLibraries::report_unlisted(const std::vector<std::string>& problems) {
    // insert reports true only for a text not yet in reported_, so a problem whose wording changes
    // is printed again.
    for (const auto& p : problems)
        if (reported_.insert(p).second) std::cout << "DEBUG: Button map not listed: " << p << std::endl;
}

// The sync comes last because it compares the rebuilt index with the stored one; against a
// workstation library not yet loaded, it would take the existing entries for new and write the
// file without need.
void ReferenceLibraries::load_at_startup() {
    animation_library = _load_animation_library();
    workstation_library = _load_workstation_library();
    keymap_library = _load_keymap_library();
    _sync_workstation_library();
}

json ReferenceLibraries::_workstation_default_library() {
    return json{{"schema", 1},
                {"updated_at", 0.0},
                {"button_maps", json::object()},
                {"effects", json::object()},
                {"animations", json::object()}};
}

json ReferenceLibraries::_load_workstation_library() {
    json lib = _workstation_default_library();
    const json doc = read_object_file(state_.paths.workstation_library_file, workstation_file_unusable_);
    // Taken from the document as read, before the code below drops foreign keys and sections of
    // the wrong type.
    workstation_unknown_ = unknown_workstation_parts(doc);
    if (!doc.is_object()) return lib;
    // A section that is missing or no object becomes {}; the entries within a section are taken
    // over unchecked.
    for (const char* key : {"button_maps", "effects", "animations"}) lib[key] = section(doc, key);
    if (const auto it = doc.find("updated_at"); it != doc.end() && it->is_number()) lib["updated_at"] = it->get<double>();
    return lib;
}

void ReferenceLibraries::_save_workstation_library() {
    if (!workstation_library.is_object()) workstation_library = _workstation_default_library();
    workstation_library["updated_at"] = clock_();
    const fs::path& path = state_.paths.workstation_library_file;
    if (path.empty()) return;
    // An index rebuilt from the other files, after a change the operator has
    // already heard of: its write waits for another program's lock off the
    // window and tells nobody; a failed one costs nothing that the next
    // change does not write again.
    struct Kept {
        bool unusable;
        UnknownParts unknown;
    };
    // Copies of the member state, shared by write and done: write updates them without touching
    // this object, and done takes them over only after a successful save. After a failed one the
    // members still say what has to be kept.
    auto kept = std::make_shared<Kept>(Kept{workstation_file_unusable_, workstation_unknown_});
    SaveJob job;
    job.file = path;
    job.write = [path, index = workstation_library, kept]() -> std::string {
        // The lock is taken before anything is kept aside, so a writer that honours it cannot
        // change the file between the copy and the write.
        FileWriteLock lock(path);
        keep_unusable(path, kept->unusable);
        kept->unknown.keep_before_rewrite(path, index);
        write_json_file(path, index, 2);
        lock.wrote();
        return {};
    };
    job.done = [this, life = std::weak_ptr<int>(life_), kept](const SaveOutcome& outcome) {
        // life_ goes with this object, so an expired pointer means the members are gone; this test
        // must stay ahead of the first member access.
        if (life.expired() || !outcome.saved) return;
        workstation_file_unusable_ = kept->unusable;
        workstation_unknown_ = kept->unknown;
    };
    run_save(state_.saves.get(), std::move(job));
}

json ReferenceLibraries::_controls_from_led_profile(const json& leds) { return controls_from_led_profile(leds); }

json ReferenceLibraries::_normalize_controls_payload(const json& payload) { return normalize_controls_payload(payload); }

// Lists a marker entry for each folder, then its .json files sorted by path. The marker ends in
// "/" for a folder read through and in "?" for one that gave an error, so an empty folder and a
// missing one differ.
std::vector<ReferenceLibraries::FolderFile> ReferenceLibraries::folder_state(const std::vector<fs::path>& folders) {
    std::vector<FolderFile> state;
    for (const fs::path& folder : folders) {
        std::vector<FolderFile> files;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = path_to_utf8(it->path().filename());
            // The length test guards the subtraction: for a four-letter name size() - 5 would wrap
            // round and substr would throw. "NEO.JSON" passes, as case is ignored.
            if (name.size() < 5 || !equals_ci(std::string_view(name).substr(name.size() - 5), ".json")) continue;
            FolderFile f;
            f.path = path_to_utf8(it->path());
            std::error_code fe;
            f.size = fs::file_size(it->path(), fe);
            // A file whose size cannot be read still gets an entry, with the largest value as its
            // size.
            if (fe) f.size = static_cast<std::uintmax_t>(-1);
            f.mtime = fs::last_write_time(it->path(), fe);
            files.push_back(std::move(f));
        }
        // Directory iteration has no fixed order; unsorted, an unchanged folder could look changed
        // and be read again.
        std::sort(files.begin(), files.end(), [](const FolderFile& a, const FolderFile& b) { return a.path < b.path; });
        // A folder that appears or goes counts too.
        state.push_back(FolderFile{path_to_utf8(folder) + (ec ? "?" : "/"), 0, {}});
        state.insert(state.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    }
    return state;
}

const std::vector<Keymap>& ReferenceLibraries::maps_of(FolderCache& cache, const std::vector<fs::path>& folders) {
    // The snapshot is taken before the files are read, so a change made during the read shows up
    // at the next call. Taken afterwards, it could hide that change behind the older maps.
    std::vector<FolderFile> now = folder_state(folders);
    if (cache.valid && cache.folders == folders && cache.state == now) return cache.maps;
    ++map_folder_reads_;
    std::vector<std::string> problems;
    cache.maps = read_keymap_folders(folders, &problems);
    report_unlisted(problems);
    cache.folders = folders;
    cache.state = std::move(now);
    cache.valid = true;
    // The reference points into the cache and holds only until a later call with the same cache
    // reads the folders again.
    return cache.maps;
}

json ReferenceLibraries::_load_keymap_library() {
    const fs::path keymaps = state_.paths.keymap_dir;
    const fs::path workstation = state_.paths.workstation_buttonmap_dir;
    if (!keymaps.empty()) fs::create_directories(keymaps);
    if (!workstation.empty()) fs::create_directories(workstation);
    std::vector<fs::path> folders;
    // One folder serving both purposes is listed once. The workstation folder goes first, so if
    // both yield a map of the same name, the assignment below leaves the one from the keymaps
    // folder.
    if (!workstation.empty() && workstation != keymaps) folders.push_back(workstation);
    if (!keymaps.empty()) folders.push_back(keymaps);
    json lib = json::object();
    for (const Keymap& map : maps_of(keymap_folders_, folders))
        lib[map.name] = json{{"path", path_to_utf8(map.path)}, {"controls", map.controls}};
    return lib;
}

void ReferenceLibraries::_refresh_keymap_library() {
    keymap_library = _load_keymap_library();
    _sync_workstation_library();
}

// Builds the three sections anew from their sources instead of patching the old index, so an entry
// whose source has gone disappears too; only effects are carried over, while the FX library is
// still loading.
void ReferenceLibraries::_sync_workstation_library() {
    ++index_builds_;
    if (!workstation_library.is_object()) workstation_library = _workstation_default_library();

    json maps = json::object();
    if (keymap_library.is_object())
        for (auto it = keymap_library.begin(); it != keymap_library.end(); ++it) {
            const json& entry = it.value();
            if (!entry.is_object()) continue;
            const auto controls = entry.find("controls");
            // A map without controls is left out of the index but stays in keymap_library, so its
            // name still appears among the choices.
            if (controls == entry.end() || !controls->is_object() || controls->empty()) continue;
            maps[it.key()] = json{{"name", it.key()},
                                  {"controls", *controls},
                                  {"source", "keymap"},
                                  {"path", text_of(entry.value("path", json()))}};
        }
    const fs::path profiles = state_.paths.default_profile_path.parent_path();
    if (!state_.paths.default_profile_path.empty() && file_exists(profiles)) {
        // Takes in the maps of the default profile's whole folder, not just that profile. The
        // separate cache matters: sharing one with the keymap folders would make the two lists
        // displace each other and force a read at each sync.
        for (const Keymap& profile : maps_of(profile_folder_, {profiles})) {
            // Keymaps were entered first and win over a profile of exactly the same name.
            if (maps.contains(profile.name)) continue;
            maps[profile.name] = json{{"name", profile.name},
                                      {"controls", profile.controls},
                                      {"source", "profile"},
                                      {"path", path_to_utf8(profile.path)}};
        }
    }

    json effects = json::object();
    if (state_.effects.fx_library_loading()) {
        // Still being read at start-up: the index keeps the effects it lists
        // until the library is in, whose arrival syncs it again.
        effects = section(workstation_library, "effects");
    } else if (state_.effects.fx_library) {
        const json& db = state_.effects.fx_library->_db;
        const json& records = section(db, "fx");
        for (const json& rec : records) {
            if (!rec.is_object()) continue;
            // The trimmed name becomes the key, so records without one are skipped, and of two
            // records with the same name the later replaces the earlier.
            const std::string name = trim(text_of(rec.value("name", json())));
            if (name.empty()) continue;
            std::string source;
            if (const auto meta = rec.find("meta"); meta != rec.end() && meta->is_object())
                source = text_of(meta->value("source", json()));
            effects[name] = json{{"name", name},
                                 {"fx_id", text_of(rec.value("fx_id", json()))},
                                 {"audio_path", text_of(rec.value("audio_path", json()))},
                                 {"source", source}};
        }
    }

    json animations = json::object();
    if (animation_library.is_object())
        for (auto it = animation_library.begin(); it != animation_library.end(); ++it) {
            const json& rec = it.value();
            // Unlike a button map, an animation without usable events keeps its entry, with events
            // {}.
            json events = json::object();
            if (rec.is_object())
                if (const auto e = rec.find("events"); e != rec.end() && e->is_object()) events = *e;
            animations[it.key()] = json{{"name", it.key()},
                                        {"events", std::move(events)},
                                        {"has_audio_sequence", AnimationRecord::has_audio_sequence(rec)}};
        }

    // schema and updated_at are left out of the comparison, so a time stamp alone causes no write.
    // It has to run before the sections are moved into next.
    const bool changed = !same_content(maps, section(workstation_library, "button_maps")) ||
                         !same_content(effects, section(workstation_library, "effects")) ||
                         !same_content(animations, section(workstation_library, "animations"));
    json next = json::object();
    next["schema"] = 1;
    // The old time stamp is carried over; _save_workstation_library sets a new one.
    next["updated_at"] = workstation_library.value("updated_at", json(0.0));
    next["button_maps"] = std::move(maps);
    next["effects"] = std::move(effects);
    next["animations"] = std::move(animations);
    workstation_library = std::move(next);
    // The save takes its copy from workstation_library, so it has to follow the assignment above.
    if (changed) _save_workstation_library();
}

std::vector<std::string> ReferenceLibraries::_workstation_button_map_choices() const {
    std::vector<std::string> names;
    const auto add = [&](const json& map) {
        if (!map.is_object()) return;
        for (auto it = map.begin(); it != map.end(); ++it)
            if (!it.key().empty() && std::find(names.begin(), names.end(), it.key()) == names.end())
                names.push_back(it.key());
    };
    add(keymap_library);
    add(section(workstation_library, "button_maps"));
    // Duplicates were dropped by exact spelling, so "Neo" and "neo" both remain; the stable sort
    // leaves such a pair in the order added, keymaps before index entries.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return to_lower(a) < to_lower(b); });
    return names;
}

json ReferenceLibraries::_workstation_button_map_controls(const std::string& raw) const {
    const std::string name = trim(raw);
    if (name.empty()) return json::object();
    if (const json* entry = find_named(keymap_library, name); entry && entry->is_object()) {
        const auto c = entry->find("controls");
        // Empty controls do not end the search: the sync skips such a keymap, so the index may
        // hold a profile of the same name that has controls.
        if (c != entry->end() && c->is_object() && !c->empty()) return *c;
    }
    if (const json* entry = find_named(section(workstation_library, "button_maps"), name); entry && entry->is_object()) {
        const auto c = entry->find("controls");
        if (c != entry->end() && c->is_object()) return *c;
    }
    return json::object();
}

json ReferenceLibraries::_load_animation_library() {
    bool unusable = false;
    json doc = read_object_file(state_.paths.animation_library_path, unusable);
    if (!doc.is_object()) doc = json::object();
    // The baseline equals what is returned, so once the caller stores it, an unchanged library
    // gives no edits. The unusable flag is not kept, because the save reads the file again and
    // finds out for itself.
    animation_saved_ = doc;
    return doc;
}

void ReferenceLibraries::_save_animation_library(std::function<void(const SaveOutcome&)> done,
                                                 std::function<void(const fs::path&)> waiting) {
    if (!animation_library.is_object()) animation_library = json::object();
    const fs::path path = state_.paths.animation_library_path;
    std::vector<RecordEdit> edits = record_edits(animation_saved_, animation_library);
    // The baseline moves on before anything is written, so a save made while this one waits
    // carries only later changes: with A queued, adding B gives an edit for B alone. If the write
    // fails, forget_saved takes the step back.
    animation_saved_ = animation_library;
    std::set<std::string> names;
    for (const RecordEdit& e : edits) names.insert(e.name);
    // A set is added even when there are no edits, because each completion removes one from the
    // front. The pairing relies on saves completing in the order they were queued.
    animation_saving_.push_back(std::move(names));

    // Filled by write and read by done, which merges the document into memory.
    auto written = std::make_shared<json>();
    SaveJob job;
    job.file = path;
    // Its animations carry their sound's frames: a file of megabytes, read
    // and written whole, never on the GUI thread.
    job.large = true;
    // Works on its own copies of the path, the edits and the library and does not touch this
    // object, which may change while the job waits.
    job.write = [path, edits, memory = animation_library, written]() -> std::string {
        if (path.empty()) return "no animation library file";
        FileWriteLock lock(path);
        bool unusable = false;
        // Read under the lock, so a writer that honours it cannot come between this read and the
        // write below.
        json doc = read_object_file(path, unusable);
        if (unusable) {
            // Nothing of it can be merged: the program's library replaces
            // it, the file kept beside it.
            keep_unusable(path, unusable);
            doc = memory;
        } else {
            // Collected before the edits alter doc, then held against the merged result.
            UnknownParts unknown = unknown_animation_parts(doc);
            apply_record_edits(doc, edits);
            unknown.keep_before_rewrite(path, doc);
        }
        write_json_file(path, doc, 2);
        lock.wrote();
        *written = std::move(doc);
        return {};
    };
    job.waiting = std::move(waiting);
    job.done = [this, life = std::weak_ptr<int>(life_), edits, written, done = std::move(done)](const SaveOutcome& outcome) {
        if (!life.expired()) {
            // This save leaves the deque first, so still_saving names only the records of later
            // saves. follow_written must keep those, as the document just written does not hold
            // their changes yet.
            if (!animation_saving_.empty()) animation_saving_.pop_front();
            if (outcome.saved) {
                std::set<std::string> still_saving;
                for (const auto& later : animation_saving_) still_saving.insert(later.begin(), later.end());
                follow_written(animation_library, animation_saved_, *written, still_saving);
            } else {
                forget_saved(animation_saved_, edits);
            }
            // The sync goes first, so refresh_views finds an index rebuilt from the merged
            // animations.
            guarded("workstation library sync", [this] { _sync_workstation_library(); });
            if (refresh_views) guarded("reference refresh", [this] { refresh_views("animation_save"); });
        }
        // Stands outside the life check: the caller's done runs even when this object is gone, so
        // it must not count on the library being there.
        if (done) done(outcome);
    };
    // animation_saved_ and animation_saving_ are up to date before the job is handed over, so done
    // finds them in order whether it runs within this call or later.
    run_save(state_.saves.get(), std::move(job));
}

}  // namespace vx::app

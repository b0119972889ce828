#pragma once
// The operator's named effects, kept whole in one JSON file
// (data/library/VX_FXLibrary.json):
//   {"fx": {"<uuid>": {"fx_id": "<uuid>", "name": "RAINBOW", "entrance": {},
//           "main": {"fx_flags": {"rainbow": true, ...}, "speed": 1.0, "editor_state": {...}},
//           "exit": {}, "audio_path": "", "applied_to": [], "meta": {"source": "..."}}},
//    "<other top-level keys>": "kept as read"}
// Records keep their order (file order, new ones appended, a replaced one in
// place); that order is the listing order and decides which record a name
// lookup finds first. Users list and delete on `_db` directly and call _save().

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vx/file_keeping.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

struct FXEffect {
    std::string fx_id;   // empty until saved
    std::string name;
    json entrance = json::object();
    json main = json::object();
    json exit = json::object();
    std::string audio_path;  // bare file name of the source sound, or empty
    std::optional<std::vector<std::string>> applied_to;
    std::optional<json> meta;

    // Plain record in field order; a missing applied_to or meta becomes [] or {}.
    json to_dict() const;
};

// A random (version 4) UUID, 36 lower-case characters with hyphens.
std::string new_fx_uuid();

class FXLibrary {
public:
    // Runs the legacy migration first (so the library folder exists), then
    // loads `path`, by default fx_library_file().
    explicit FXLibrary(std::optional<std::filesystem::path> path = std::nullopt);
    // Loads `path` alone: the caller ran the migration, and a thread of its
    // own may load it this way, as it touches no other file.
    struct WithoutMigration {};
    FXLibrary(std::filesystem::path path, WithoutMigration);

    const std::filesystem::path& path() const { return path_; }

    // Reads the file if there is one; anything unusable gives an empty library.
    void _load();
    // Writes the whole document (indent 2, non-ASCII escaped). Throws when the
    // write fails; the in-memory document stays as it is.
    void _save();

    // Stores a copy under its fx_id (a new UUID when missing or empty), replacing
    // a stored record of that id in place, writes the file and returns the id.
    // A record that is not a JSON object throws std::invalid_argument.
    std::string save_fx(const FXEffect& fx);
    std::string save_fx(const json& record);

    // The stored record (changes to it go into the library), or nullptr.
    // Names match ignoring letter case, without trimming. The pointer is good
    // until a record is added or removed (save_fx of a new id, clone_fx,
    // delete_fx), which may move the records.
    json* get_fx_by_name(const std::string& name);
    json* get_fx_by_id(const std::string& fx_id);

    // Appends a copy of a non-empty record under a new id and name, writes the
    // file and returns the new id; nothing when there is no such record.
    std::optional<std::string> clone_fx(const std::string& fx_id, const std::string& new_name);

    // Removes a record and writes the file; false (and no write) when absent.
    bool delete_fx(const std::string& fx_id);

    // After a write replaced a file that did not load as a library: what it
    // held, why it did not load and where its copy lies; once, then nothing.
    std::optional<std::string> take_set_aside_notice();

    json _db;

    // Changes made while it lives stay in memory (`_save` writes nothing);
    // `write` then puts them into the file with one write, when there were
    // any, so that start-up's built-in records cost one write of a large
    // library instead of one each. A hold that ends unwritten leaves the
    // changes for the next write.
    class HeldWrites {
    public:
        explicit HeldWrites(FXLibrary& library) : library_(library), was_(library.held_) { library_.held_ = true; }
        ~HeldWrites() { library_.held_ = was_; }
        HeldWrites(const HeldWrites&) = delete;
        HeldWrites& operator=(const HeldWrites&) = delete;
        // Throws as `_save` does.
        void write();

    private:
        FXLibrary& library_;
        bool was_;
    };
    // How often the file was written.
    std::size_t writes() const { return writes_; }

private:
    std::filesystem::path path_;
    bool held_ = false;
    bool held_changes_ = false;
    std::size_t writes_ = 0;
    // The file on disk held something that did not load as a library; it is
    // kept aside before the first write replaces it.
    bool keep_unusable_file_ = false;
    std::string unusable_reason_;
    std::optional<std::filesystem::path> set_aside_;
    // What its records held that the effects do not read (records that are
    // no object, fields of other types): kept aside before a write changes it.
    UnknownParts unknown_;
};

}  // namespace vx::app

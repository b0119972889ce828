#pragma once
// The operator's named effects, kept whole in one JSON file
// (data/library/VX_FXLibrary.json):
//   {"fx": {"<uuid>": {"fx_id": "<uuid>", "name": "RAINBOW", "entrance": {},
//           "main": {"fx_flags": {"rainbow": true, ...}, "speed": 1.0, "editor_state": {...}},
//           "exit": {}, "audio_path": "", "applied_to": [], "meta": {"source": "..."}}},
//    "<other top-level keys>": "kept as read"}
// Records keep their order (file order, new ones appended, a replaced one in
// place); that order is the listing order and decides which record a name
// lookup finds first. Users list on `_db` directly.
//
// Another program may save the library while this one runs. save_fx,
// clone_fx and delete_fx each change one record: under the file's writer
// lock the file is read again when another writer saved since, the record is
// put into (or taken out of) what is there, and that is written; the memory
// takes it only once the file holds it. The file work (write_record_file)
// runs on plain data and may run off the GUI thread.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vx/file_keeping.hpp"
#include "vx/file_stamp.hpp"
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

    // One record's write, as plain data: the record under `id` (nothing:
    // removed) put onto the file as it stands. `memory` is read, never
    // changed, and stands for the file while it is as `known` says.
    struct RecordWrite {
        std::filesystem::path path;
        std::string id;
        std::optional<json> record;
        const json* memory = nullptr;
        KnownFile known;
        bool keep_unusable_file = false;
        UnknownParts unknown;
    };
    struct RecordWritten {
        json library;  // as written
        KnownFile known;
        UnknownParts unknown;
        std::optional<std::filesystem::path> set_aside;
    };
    // Takes the lock, reads again, applies, writes. Throws on failure.
    static RecordWritten write_record_file(const RecordWrite& job);
    // What it wrote, taken in.
    void take_written(RecordWritten done);
    // save_fx's file work, for a caller that runs it off this thread: the
    // record stored as save_fx stores it (its id in `id`). Its `memory` is
    // this library's, which nothing may change until take_written. Throws
    // as save_fx does.
    RecordWrite save_fx_write(const json& record) const;

private:
    static void note_unknown_parts(const json& library, UnknownParts& out);
    void put_record(const std::string& id, std::optional<json> record);
    void write_record(const std::string& id, std::optional<json> record);
    RecordWrite record_write(const std::string& id, std::optional<json> record) const;
    // The record as stored: a copy under its fx_id, a new one when it has none.
    static std::pair<std::string, json> stored_record(const json& record);

    std::filesystem::path path_;
    KnownFile known_;  // the file as last read or written here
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

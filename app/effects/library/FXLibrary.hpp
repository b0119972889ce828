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
// Another program may save the library while this one runs. Every write
// changes records, never the whole document: save_fx, clone_fx and
// delete_fx each change one record; under the file's writer lock the file is
// read again (by save_fx and the like only when another writer saved since),
// the record is put into (or taken out of) what is there, and that is
// written; the memory takes it only once the file holds it, so a refused
// write leaves the library as it was. The file work (write_record_file) runs
// on the records the job owns and may run off the GUI thread; the job holds
// no copy of the library. Records are changed through these calls only.

#include <filesystem>
#include <memory>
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
    // Stores a copy under its fx_id (a new UUID when missing or empty), replacing
    // a stored record of that id in place, writes the file and returns the id.
    // A record that is not a JSON object throws std::invalid_argument.
    std::string save_fx(const FXEffect& fx);
    std::string save_fx(const json& record);

    // The stored record, or nullptr; a change to it goes through save_fx.
    // Names match ignoring letter case, without trimming. The pointer is good
    // until the next write or take_written.
    const json* get_fx_by_name(const std::string& name) const;
    const json* get_fx_by_id(const std::string& fx_id) const;

    // Appends a copy of a non-empty record under a new id and name, writes the
    // file and returns the new id; nothing when there is no such record.
    std::optional<std::string> clone_fx(const std::string& fx_id, const std::string& new_name);

    // Removes a record and writes the file; false (and no write) when absent.
    bool delete_fx(const std::string& fx_id);

    // After a write replaced a file that did not load as a library: what it
    // held, why it did not load and where its copy lies; once, then nothing.
    std::optional<std::string> take_set_aside_notice();

    // The library as the file held it at the last read or write here (and
    // what a hold left unwritten): read it, change records through the calls
    // above.
    json _db;

    // Changes made while it lives stay in memory; `write` then puts them
    // into the file with one write, when there were any, so that start-up's
    // built-in records cost one write of a large library instead of one each.
    // A hold that ends unwritten leaves the changes for the next write.
    class HeldWrites {
    public:
        explicit HeldWrites(FXLibrary& library) : library_(library), was_(library.held_) { library_.held_ = true; }
        ~HeldWrites() { library_.held_ = was_; }
        HeldWrites(const HeldWrites&) = delete;
        HeldWrites& operator=(const HeldWrites&) = delete;
        // Throws as save_fx does.
        void write();

    private:
        FXLibrary& library_;
        bool was_;
    };
    // How often the file was written.
    std::size_t writes() const { return writes_; }

    // One write of the file as plain data that the job owns, so that it may
    // run on another thread while this library changes: the records under
    // their ids (nothing: removed) put onto the file as it stands, read again
    // under its writer lock. The job carries those records alone, never the
    // library: where the file is missing or does not load, `ground` (the
    // library's other top-level entries, no records) takes them.
    using RecordChanges = std::vector<std::pair<std::string, std::optional<json>>>;
    struct RecordWrite {
        std::filesystem::path path;
        RecordChanges changes;
        json ground;
        KnownFile known;
        bool keep_unusable_file = false;
        UnknownParts unknown;
        // Only for a write on this library's own thread: the library, read
        // in place instead of the file while the file is as `known` says.
        const json* memory = nullptr;
    };
    struct RecordWritten {
        // What the write went onto: the file as this library knew it (its
        // memory with the changes is what was written), another program's
        // save of it (`library` holds what was written), or nothing usable
        // (the file holds the changes on `ground` alone).
        enum class Onto { known, other, nothing };
        Onto onto = Onto::known;
        json library;
        KnownFile known;
        UnknownParts unknown;
        std::optional<std::filesystem::path> set_aside;
        RecordChanges changes;
    };
    // Takes the lock, reads again, applies, writes. Throws on failure; the
    // job stays as it was, so that it may run again.
    static RecordWritten write_record_file(const RecordWrite& job);
    // What it wrote, taken in (on this library's thread). The library it
    // replaced, when it took another program's whole (null otherwise), for
    // the caller to free where the thread does not wait for it.
    json take_written(RecordWritten done);

    // The file work of save_fx, clone_fx and delete_fx, for a caller that
    // runs it elsewhere and takes the outcome in with take_written: the
    // library is not changed until then. Each carries the changes a hold
    // left unwritten too. save_fx_write puts the stored record's id in `id`
    // and throws as save_fx does; clone_fx_write and delete_fx_write give
    // nothing when there is no such record.
    RecordWrite save_fx_write(const json& record, std::string* id = nullptr) const;
    std::optional<RecordWrite> clone_fx_write(const std::string& fx_id, const std::string& new_name,
                                              std::string* new_id = nullptr) const;
    std::optional<RecordWrite> delete_fx_write(const std::string& fx_id) const;

private:
    static void note_unknown_parts(const json& library, UnknownParts& out);
    void put_record(const std::string& id, std::optional<json> record);
    // A write of `changes` and of what a hold left unwritten.
    RecordWrite record_write(RecordChanges changes) const;
    void write_now(RecordChanges changes);
    // The record as stored: a copy under its fx_id, a new one when it has none.
    static std::pair<std::string, json> stored_record(const json& record);
    // A copy of a non-empty record under a new id and name.
    std::optional<std::pair<std::string, json>> cloned_record(const std::string& fx_id,
                                                              const std::string& new_name) const;

    std::filesystem::path path_;
    KnownFile known_;  // the file as last read or written here
    bool held_ = false;
    // Records changed in memory while a hold lasted and not yet written, in
    // the order they were changed.
    std::vector<std::string> unwritten_;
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

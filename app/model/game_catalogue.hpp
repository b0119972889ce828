#pragma once
// The game catalogue: the one owner of the game database in the process. The
// main window, its tabs, the standalone game manager and the self-test read
// the records here and change them only through it, and only it writes the
// file. It also holds the catalogue rows every game list shows and the one
// game selection of the application.
//
// Another program (a second application, an editor) may save the same file
// while this one runs. A write holds the file's writer lock (file_lock.hpp)
// from its look at the file through the rename. It looks at the file's size
// and time stamp and at the lock's write mark; when any changed since it last
// read or wrote the file, it reads the file again and puts only its own
// changes (the keys changed, created or removed here since the last write)
// onto what it found, so the records the other writer saved are kept.
//
// The file form is the database's: indent 4, ASCII-escaped, keys in memory
// order, no final line feed. Each record's text is kept from the last write
// (or the load) until the record changes, so that saving one game of a large
// database does not write every record out anew.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "game_list.hpp"
#include "record_change.hpp"
#include "vx/file_keeping.hpp"
#include "vx/file_stamp.hpp"
#include "vx/json_io.hpp"
#include "vx/json_object_map.hpp"

namespace vx::app {

// Where a database read from `db_path` is written: the seed copy among the
// assets is read but never written; its place is the data folder's games folder.
std::filesystem::path db_write_path(const std::filesystem::path& db_path);

// The records of the game database as the catalogue keeps them. A record
// read from the file is kept as its file form, the text the file holds (which
// a write puts back byte for byte), with the few of its fields that the game
// lists read for every game (listed_record_parts); the whole record is parsed
// when it is asked for. A record changed here is kept parsed until it is
// written, and so is one whose text in the file is not its file form. A
// database of 100,000 games parsed whole took more than twice its file's size
// in memory.
//
// The reference at() and operator[] give stays valid until that record
// changes or the catalogue loads or takes other records: a record asked for
// stays parsed until then. value() hands out a copy and parses nothing to keep.
class GameRecords {
public:
    struct Record {
        std::string_view file_text;    // the file form in the file last read
        std::string own;               // the file form written here
        bool owns = false;             // own holds the file form, not file_text
        std::unique_ptr<json> parsed;  // the record, while changed here or without a file form
        json listed;                   // what the lists read, while only the text is kept
        mutable std::unique_ptr<json> asked;  // parsed from the text for a reader
        std::string_view text() const { return owns ? std::string_view(own) : file_text; }
    };
    using Map = IndexedOrderedMap<std::string, Record>;

    class const_iterator {
    public:
        const_iterator() = default;
        explicit const_iterator(Map::const_iterator it) : it_(it) {}
        const std::string& key() const { return it_->first; }
        // The fields listed_record_parts keeps (the whole record where it is
        // kept parsed), for a reader that goes through every record.
        const json& listed() const { return it_->second.parsed ? *it_->second.parsed : it_->second.listed; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        Map::const_iterator it_;
    };

    GameRecords() = default;
    // Each member of `records` (an object; anything else gives none) kept parsed.
    explicit GameRecords(const json& records);

    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    bool contains(const std::string& key) const { return map_.count(key) > 0; }
    const_iterator begin() const { return const_iterator(map_.begin()); }
    const_iterator end() const { return const_iterator(map_.end()); }
    const_iterator find(const std::string& key) const { return const_iterator(map_.find(key)); }
    // The record `key`; std::out_of_range when there is none.
    const json& at(const std::string& key) const;
    // The record `key`, null when there is none.
    const json& operator[](const std::string& key) const;
    json value(const std::string& key, const json& fallback) const;
    // Every record parsed, as one object in file order (a copy).
    json whole() const;

private:
    friend class GameCatalogue;
    static const json& parsed(const Record& record);
    void take(Map records);

    Map map_;
};

// The records as a write puts them into the file, taken on the catalogue's
// thread for the file work on another: each record's file form, in texts the
// snapshot keeps alive, so that the catalogue may change while it is written.
struct GameDbSnapshot {
    std::vector<std::pair<std::string, std::string_view>> records;  // key, file form
    std::shared_ptr<const std::string> file_text;  // the file read last, which most forms point into
    std::deque<std::string> written;               // copies of the forms written here since
    // A record had no file form (its text in the file is not its form): the
    // write reads the file again rather than render it off the memory.
    bool whole = true;
};

// The file work of one operation on a record (GameCatalogue::change): plain
// data that the job owns, no window and no catalogue member.
struct GameDbJob {
    std::filesystem::path target;
    RecordChange change;
    std::string key;  // game_key(change.key)
    bool remove = false;
    // The memory as the operation found it: the records, the keys of the
    // game among them (keys_of_game) and the first of those parsed. Written
    // from only when the file is as the catalogue last saw it.
    std::shared_ptr<const GameDbSnapshot> records;
    std::vector<std::string> keys;
    json before;
    bool known_target = false;  // target is the file `known` describes
    FileStamp known;
    std::uint64_t known_mark = 0;
    std::uint64_t epoch = 0;  // the catalogue's load count when it was made
};
// What it hands back for the catalogue to take in.
struct GameDbDone {
    std::optional<std::string> error;     // the system's message: nothing was written
    std::vector<FieldConflict> conflicts;  // nothing was written: the window asks and runs it again
    bool wrote = false;
    // The file read again because another writer saved since: its records,
    // which the catalogue takes before the record below, and the keys of
    // the game among them.
    std::optional<GameRecords::Map> fresh;
    std::shared_ptr<const std::string> fresh_text;
    std::vector<std::string> fresh_keys;
    // The file forms written for the fresh records that had none.
    std::deque<std::pair<std::string, std::string>> rendered;
    std::optional<json> record;  // as written under the key; nothing when removed
    std::string text;            // its file form
    FileStamp stamp;
    std::uint64_t mark = 0;
};
// Takes the writer lock, reads the file again when another writer saved
// since, applies the change to the record as it finds it there and writes.
// Safe on any thread; throws nothing.
GameDbDone run_game_db_job(const GameDbJob& job);

// The file work of a save of the whole database (GameCatalogue::save), the
// same way: the records as the memory holds them, taken on the catalogue's
// thread without rendering the records it keeps as text.
struct GameDbSave {
    std::filesystem::path target;
    std::shared_ptr<const GameDbSnapshot> records;
    // The keys changed here since the last write: onto another writer's file
    // they go over its records (one missing from `records` was removed).
    std::vector<std::string> touched;
    bool whole = false;    // the memory is the whole truth (replace()): nothing is merged
    UnknownParts unknown;  // what the changed records held that no reader here takes
    json noted;            // those records as the memory holds them
    bool known_target = false;
    FileStamp known;
    std::uint64_t known_mark = 0;
    std::uint64_t epoch = 0;
};
struct GameDbSaved : GameDbDone {
    UnknownParts unknown;  // the job's, less what a copy of the file now keeps
};
// Takes the writer lock, puts the memory's changes onto another writer's
// file when one saved since, and writes. Safe on any thread; throws nothing.
GameDbSaved run_game_db_save(const GameDbSave& job);

class GameCatalogue {
public:
    // ------------------------------------------------------------ operations

    // Every change a window makes to a record is one of these: the fields it
    // changed (an editor's save, an assigned map, an import) or the record
    // removed. Each is one write, of that record alone, onto the file as it
    // stands then; the memory takes it only once the file holds it, so a
    // refused write leaves the catalogue as it was. The record lands under
    // its game key, replacing those of the same game under another case.
    struct ChangeResult {
        std::optional<std::string> error;      // the system's message
        std::vector<FieldConflict> conflicts;  // asked of the operator; nothing written
        std::string key;                       // the key the record is stored under
        bool ok() const { return !error && conflicts.empty(); }
    };
    ChangeResult change(const RecordChange& change, const std::filesystem::path& path);
    ChangeResult remove(const std::string& key, const std::filesystem::path& path);

    // The two halves around run_game_db_job, for a caller that runs the file
    // work off this thread: the job (or the refusal that needs no file
    // work), and the outcome taken in and announced.
    std::variant<GameDbJob, ChangeResult> prepare(const RecordChange& change, bool remove,
                                                  const std::filesystem::path& path);
    ChangeResult finish(const GameDbJob& job, GameDbDone done);
    // The same around run_game_db_save: the job or the refusal (the
    // system's message), and the outcome taken in (the message on failure,
    // the memory's changes then kept for the next write).
    std::variant<GameDbSave, std::string> prepare_save(const std::filesystem::path& path);
    std::optional<std::string> finish_save(const GameDbSave& job, GameDbSaved done);
    // The file of an operation prepared and not yet finished: until then
    // prepare refuses another, so that writes of the database never cross.
    const std::optional<std::filesystem::path>& writing() const { return writing_; }
    // An operation that came while another is written, run once that one is
    // finished (write_game_db), in the order they came; `what` names it to
    // the operator should a quit come first.
    void defer(std::string what, std::function<void()> operation) {
        deferred_.emplace_back(std::move(what), std::move(operation));
    }
    void run_deferred() {
        if (writing_ || deferred_.empty()) return;
        auto next = std::move(deferred_.front().second);
        deferred_.pop_front();
        next();
    }
    // The operations deferred and not yet run, by name.
    std::vector<std::string> held() const {
        std::vector<std::string> names;
        for (const auto& [what, operation] : deferred_) names.push_back(what);
        return names;
    }

    // ------------------------------------------------------------ database

    // The records, ROM key -> GameRecord (none until loaded).
    const GameRecords& db() const { return db_; }

    // Reads the whole file (a missing, unreadable or malformed file, or one
    // that is not an object, gives {}), forgetting changes not yet written,
    // and announces the change.
    void load(const std::filesystem::path& path);
    // The memory takes `db` whole (a test's fixture, an imported set); the
    // next write puts exactly it into the file, merging nothing.
    void replace(json db);

    // Changes of the memory copy; each marks its key as changed here, so a
    // write keeps it over another writer's. A record edited in place through
    // `edit` counts as changed.
    json& edit(const std::string& key);
    void put(const std::string& key, json record);
    // Whether the key was there.
    bool erase(const std::string& key);

    // Writes the whole database to db_write_path(`path`) (the path loaded
    // when none is given), after merging another writer's changes, on this
    // thread (prepare_save and finish_save for one that writes elsewhere). The
    // system's message on failure (the memory keeps its changes and the next
    // write tries again), nothing on success; a success is announced.
    std::optional<std::string> save(const std::filesystem::path& path);
    std::optional<std::string> save();
    // Removes the game `key` (remove()). A write that fails leaves the
    // memory as it was, the record in its place. The system's message on
    // failure, nothing on success.
    std::optional<std::string> erase_saved(const std::string& key, const std::filesystem::path& path);
    // The path last loaded.
    const std::filesystem::path& path() const { return read_path_; }

    // What stood in the way of the last load when the file was there but
    // could not be read as a database (truncated, not an object, no
    // permission): "<path> could not be read: <why>", or nothing. Until the operator has
    // been told (told_of_unread_file, or the refusal of one save, whose
    // message tells them), a write is refused, so that a save does not put a
    // database of the new records alone in its place; afterwards the write
    // keeps the old file beside it as a ".bak-" copy. A successful load or
    // write clears it.
    const std::optional<std::string>& unread_file() const { return unread_; }
    void told_of_unread_file() { told_ = true; }
    // The text that tells the operator of it.
    static std::string unread_file_notice(const std::string& unread);

    // Hears of every load and successful write with the keys written by this
    // process; an empty list means the whole database may have changed (a
    // load, or another writer's records merged in). The owner of the events
    // sets it once.
    std::function<void(const std::vector<std::string>& keys)> changed;

    // ------------------------------------------------------------ catalogue rows

    GameList rows;
    bool override_enabled = true;

    // ------------------------------------------------------------ selection

    const std::string& selected_rom() const { return selected_rom_; }
    // The list the selection came from ("main", "gm", "vyra", "fx", ...).
    const std::string& selection_source() const { return selection_source_; }
    // Sets the selection. The same game picked again is a selection all the
    // same: the views that moved away from it since (a map loaded elsewhere)
    // show it again.
    void select(const std::string& rom, const std::string& source);
    // Whether the catalogue holds the game `rom` (any case): a record or a row.
    bool holds(const std::string& rom) const;
    // After a change of the records or the rows: when the selected game was
    // held as it was selected and no longer is, nothing is selected any more
    // and the answer is true.
    bool drop_vanished_selection();

private:
    friend GameDbDone run_game_db_job(const GameDbJob& job);
    friend GameDbSaved run_game_db_save(const GameDbSave& job);

    // Why a write must not start now (the unread file not yet told of, a
    // write under way), or nothing.
    std::optional<std::string> write_refusal(const std::filesystem::path& path);
    // Every record's file form, for a write off this thread.
    std::shared_ptr<GameDbSnapshot> snapshot();
    // A job of `target` given the file as this catalogue knows it; no other
    // write starts until it is finished.
    template <class Job>
    Job begin_write(Job job) {
        job.known_target = job.target == known_path_;
        job.known = known_;
        job.known_mark = known_mark_;
        job.epoch = epoch_;
        writing_ = job.target;
        return job;
    }
    // The texts a write made for fresh records kept parsed, taken as their file forms.
    static void take_rendered(GameRecords::Map& records, std::deque<std::pair<std::string, std::string>>& rendered);

    // Marks the record changed here; the record `key`, parsed (null when none).
    json* touch(const std::string& key);
    // The record's file form, kept until the record changes.
    std::string_view text_of(GameRecords::Record& record);
    // The records of a file read with listed_record_parts: each record kept
    // as its text in the file where the text is its file form, else parsed.
    static GameRecords::Map records_of(JsonObjectFile& file);
    // Reads the file as records_of keeps it.
    static JsonObjectFile read_records(const std::filesystem::path& path);
    // The file, in pieces that stay valid until the memory changes.
    std::vector<std::string_view> file_pieces();
    void keep_written_as_text();
    void announce(const std::vector<std::string>& keys) const;

    GameRecords db_;
    std::optional<std::string> unread_;
    bool told_ = false;
    std::filesystem::path read_path_;
    std::filesystem::path known_path_;  // the file known_ describes
    FileStamp known_;                   // as this process last read or wrote it
    std::uint64_t known_mark_ = 0;      // the lock's write mark then
    UnknownParts unknown_;              // what the changed records held that no reader here takes
    bool whole_ = false;                // replace(): the memory is the whole truth
    std::vector<std::string> touched_;  // keys changed in memory since the last write (begun)
    std::unordered_set<std::string> touched_set_;  // the same keys, for an import of many games
    std::shared_ptr<const std::string> file_text_;  // the file last read, which records' texts point into
    std::string file_buffer_;
    std::string chunk_scratch_;
    std::optional<std::filesystem::path> writing_;
    std::deque<std::pair<std::string, std::function<void()>>> deferred_;
    std::uint64_t epoch_ = 0;  // loads and replacements of the memory so far

    std::string selected_rom_;
    std::string selection_source_;
    bool selection_held_ = false;
};

}  // namespace vx::app

/*
 * Keeps the game database in memory mostly as record texts and parses a record when it is asked
 * for or changed. load fills db_ with texts that point into file_text_; touch, reached through
 * edit, put and erase, parses a record and lists its key in touched_. A save has three steps in a
 * fixed order: prepare_save takes a snapshot and sets writing_, run_game_db_save does the file
 * work from the job alone, and finish_save takes the outcome into memory. epoch_ ties the last
 * step to the first, so an outcome that arrives after a load is not mixed in.
 */
#include "game_catalogue.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "game_db_pieces.hpp"
#include "game_library.hpp"
#include "vx/app_paths.hpp"
#include "vx/file_keeping.hpp"
#include "vx/file_lock.hpp"
#include "vx/game_db.hpp"
#include "vx/json_file_form.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

namespace fs = std::filesystem;

fs::path db_write_path(const fs::path& db_path) {
    const fs::path seed = assets_dir() / "VX_GameData_V3.json";
    std::error_code ec;
    // The lexical comparison holds even where the seed does not exist; equivalent then finds the
    // same file under another spelling or through a link. With ec an error there counts as "not
    // the seed" instead of throwing.
    const bool is_seed = db_path.lexically_normal() == seed.lexically_normal() ||
                         (fs::exists(db_path, ec) && fs::equivalent(db_path, seed, ec));
    return is_seed ? app_dirs().GAMES_DIR / "VX_GameData_V3.json" : db_path;
}

// ------------------------------------------------------------------ records

GameRecords::GameRecords(const json& records) {
    if (!records.is_object()) return;
    map_.reserve(records.size());
    for (auto it = records.begin(); it != records.end(); ++it) {
        Record record;
        record.parsed = std::make_unique<json>(it.value());
        map_.emplace(it.key(), std::move(record));
    }
}

// Fills the mutable `asked` on the first request and hands out the same object afterwards, which
// is what keeps a reader's reference valid. It writes to a const record, so two threads must not
// read through it at once.
const json& GameRecords::parsed(const Record& record) {
    if (record.parsed) return *record.parsed;
    if (!record.asked) {
        const std::string_view text = record.text();
        record.asked = std::make_unique<json>(json::parse(text.begin(), text.end()));
    }
    return *record.asked;
}

void GameRecords::take(Map records) { map_ = std::move(records); }

const json& GameRecords::at(const std::string& key) const {
    const auto it = map_.find(key);
    if (it == map_.end()) throw std::out_of_range("no game record " + key);
    return parsed(it->second);
}

const json& GameRecords::operator[](const std::string& key) const {
    // Static, so that the reference returned for a missing key outlives the call.
    static const json none;
    const auto it = map_.find(key);
    return it == map_.end() ? none : parsed(it->second);
}

json GameRecords::value(const std::string& key, const json& fallback) const {
    const auto it = map_.find(key);
    if (it == map_.end()) return fallback;
    const Record& record = it->second;
    // A record already parsed is copied; otherwise the text is parsed for this caller alone and
    // `asked` stays empty.
    if (record.parsed || record.asked) return parsed(record);
    const std::string_view text = record.text();
    return json::parse(text.begin(), text.end());
}

json GameRecords::whole() const {
    json all = json::object();
    // Goes round parsed() on purpose: filling `asked` for each record would leave the whole
    // database parsed in memory after one call.
    for (const auto& [key, record] : map_) {
        const std::string_view text = record.text();
        all[key] = record.parsed ? *record.parsed
                   : record.asked ? *record.asked
                                  : json::parse(text.begin(), text.end());
    }
    return all;
}

// ------------------------------------------------------------------ memory

JsonObjectFile GameCatalogue::read_records(const fs::path& path) {
    static const KeptOfMember kept{listed_record_fields(), [](json&& fields) { return listed_record_parts(fields); }};
    return load_json_object_file(path, 4, kept);
}

GameRecords::Map GameCatalogue::records_of(JsonObjectFile& file) {
    GameRecords::Map records;
    json& read = file.load.value;
    // The forms are matched to the members by position, so they are used only when the counts
    // agree; otherwise each record is kept parsed.
    const bool with_forms = file.member_forms.size() == read.size();
    records.reserve(read.size());
    std::size_t i = 0;
    for (auto it = read.begin(); it != read.end(); ++it, ++i) {
        GameRecords::Record record;
        if (with_forms && !file.member_forms[i].empty()) {
            // A view into the file's text: whoever keeps the records must keep file.text too, as
            // load does with file_text_. Here the member's value is just the listed fields, not
            // the whole record.
            record.file_text = file.member_forms[i];
            record.listed = std::move(it.value());
        } else {
            record.parsed = std::make_unique<json>(std::move(it.value()));
        }
        records.emplace(it.key(), std::move(record));
    }
    read = json();
    return records;
}

void GameCatalogue::load(const fs::path& path) {
    // A save prepared before this point carries the old count, by which finish_save sees that its
    // outcome no longer matches the memory.
    ++epoch_;
    read_path_ = path;
    known_path_ = db_write_path(path);
    // The mark before the file: a save that falls between the two then looks
    // like another writer's at the next write, which merges it; never the
    // other way round.
    known_mark_ = read_write_mark(known_path_);
    known_ = FileStamp::of(known_path_);
    JsonObjectFile file = read_records(path);
    JsonLoad& loaded = file.load;
    unread_.reset();
    told_ = false;
    std::error_code ec;
    if (loaded.ok && loaded.value.is_object()) {
        db_.take(records_of(file));
        file_text_ = file.text;
    } else {
        // The reason is taken before the file's record is let go: `loaded`
        // lives in it.
        const std::string reason =
            loaded.ok ? std::string("it holds no game records (not a JSON object)") : loaded.error;
        db_.map_.clear();
        file_text_.reset();
        file = JsonObjectFile{};
        // A missing file is an ordinary empty start and blocks no save. symlink_status does not
        // follow links, so a link whose target is gone counts as present and is reported.
        if (fs::symlink_status(path, ec).type() != fs::file_type::not_found)
            unread_ = path_to_utf8(path) + " could not be read: " + reason;
    }
    whole_ = false;
    touched_.clear();
    touched_set_.clear();
    unknown_.clear();
    announce({});
}

std::string GameCatalogue::unread_file_notice(const std::string& unread) {
    return unread + "\nIts games are not shown. The file is kept as it is; the first save replaces it and keeps "
                    "the old file beside it as a \".bak-\" copy.";
}

void GameCatalogue::replace(json db) {
    ++epoch_;
    db_ = GameRecords(db);
    file_text_.reset();
    // Makes the next save skip the merge, so records found in the file but not in `db` are gone
    // after it.
    whole_ = true;
    touched_.clear();
    touched_set_.clear();
    unknown_.clear();
    announce({});
}

// Runs before each change of a record. The key is marked even when no such record exists, since
// another writer may have added it to the file: a later merge then still applies the change or the
// removal.
json* GameCatalogue::touch(const std::string& key) {
    const auto it = db_.map_.find(key);
    GameRecords::Record* record = it == db_.map_.end() ? nullptr : &it->second;
    if (record && !record->parsed) {
        // Kept parsed from now on, until the write.
        GameRecords::parsed(*record);
        // Only the pointer moves, so the parsed object keeps its address. The listed fields can
        // go, as const_iterator::listed reads the parsed record from here on.
        record->parsed = std::move(record->asked);
        record->listed = json();
    }
    // Only the first change since the last write gets in here; by the second, the record would no
    // longer show what the file held.
    if (touched_set_.insert(key).second) {
        touched_.push_back(key);
        // The record as it stands before this change, whose parts the
        // program does not read must not be lost without a copy.
        if (!whole_ && record) note_unknown_record_parts(*record->parsed, json::json_pointer() / key, unknown_);
    }
    if (!record) return nullptr;
    // Drops the kept file form, so that text_of renders the record anew at the next write.
    record->owns = false;
    record->own = std::string();
    return record->parsed.get();
}

// A new record starts as null. The reference is good for changes up to the next save only: the
// snapshot renders the record as it stands then, and a finished save lets the parsed form go. Call
// edit again for a later change.
json& GameCatalogue::edit(const std::string& key) {
    if (json* record = touch(key)) return *record;
    GameRecords::Record made;
    made.parsed = std::make_unique<json>();
    return *db_.map_.emplace(key, std::move(made)).first->second.parsed;
}

void GameCatalogue::put(const std::string& key, json record) { edit(key) = std::move(record); }

bool GameCatalogue::erase(const std::string& key) {
    // Marks the key before the record goes. When a save merges, a marked key that the snapshot
    // lacks is what removes the game from the other writer's file.
    touch(key);
    return db_.map_.erase(key) > 0;
}

// ------------------------------------------------------------------ file

std::string_view GameCatalogue::text_of(GameRecords::Record& record) {
    // Nothing to render when only text is kept, or when the form made earlier still fits because
    // touch has not cleared `owns` since.
    if (!record.parsed || record.owns) return record.text();
    // Written into one reused buffer and then copied at its size: a record's
    // own string grown as it is written is reallocated a dozen times.
    chunk_scratch_.clear();
    append_file_form(chunk_scratch_, *record.parsed, 4, 1);
    record.own = chunk_scratch_;
    record.owns = true;
    return record.own;
}

std::vector<std::string_view> GameCatalogue::file_pieces() {
    return records_file_pieces(db_.map_, file_buffer_, [this](const std::string& key, GameRecords::Record& record) {
        (void)key;
        return std::optional(text_of(record));
    }, [](const std::string& key) -> const std::string& { return key; });
}

// After a write: the records written from their parsed form are kept as the
// text written, like the others.
void GameCatalogue::keep_written_as_text() {
    for (auto& [key, record] : db_.map_) {
        // A record changed while the write ran has `owns` cleared by touch and stays parsed,
        // because its text in the file is already out of date.
        if (!record.parsed || !record.owns) continue;
        // Taken before the parsed record is released, since the lists read these fields from now
        // on.
        record.listed = listed_record_parts(*record.parsed);
        record.parsed.reset();
    }
}

std::optional<std::string> GameCatalogue::save() { return save(read_path_); }

std::optional<std::string> GameCatalogue::erase_saved(const std::string& key, const fs::path& path) {
    return remove(key, path).error;
}

std::optional<std::string> GameCatalogue::write_refusal(const fs::path& path) {
    if (writing_)
        return path_to_utf8(*writing_) + " is still being saved; nothing was written. Try again once that save is done.";
    // Refuses once per unread file: told_ is set here, so the same save tried again goes through.
    // A save to a different target is not held back.
    if (unread_ && !told_ && db_write_path(path) == known_path_) {
        told_ = true;
        return "The game database " + *unread_ +
               "\nNothing was written, so that its games are not replaced by these alone. Saving again "
               "replaces the file and keeps the old one beside it as a \".bak-\" copy.";
    }
    return std::nullopt;
}

std::shared_ptr<GameDbSnapshot> GameCatalogue::snapshot() {
    // A record kept as the text of the file read last is pointed into; only
    // the forms written here since are copied (a record without one is
    // given it here, once).
    auto memory = std::make_shared<GameDbSnapshot>();
    // Shared ownership keeps the text alive for the writing thread even if a load replaces
    // file_text_ meanwhile.
    memory->file_text = file_text_;
    memory->records.reserve(db_.map_.size());
    for (auto& [k, record] : db_.map_) {
        std::string_view text = text_of(record);
        // The view must point at the snapshot's copy, as record.own may change during the write. A
        // deque does not move its elements when it grows at the end, so earlier views stay valid;
        // a vector could move short strings.
        if (record.owns) text = memory->written.emplace_back(text);
        memory->records.emplace_back(k, text);
    }
    return memory;
}

void GameCatalogue::take_rendered(GameRecords::Map& records, std::deque<std::pair<std::string, std::string>>& rendered) {
    // So that the next write does not make them again.
    for (auto& [key, text] : rendered) {
        const auto it = records.find(key);
        // Records that are gone, kept as text or already have a written form are passed over, so a
        // rendered text never replaces a newer one.
        if (it == records.end() || !it->second.parsed || it->second.owns) continue;
        GameRecords::Record& record = it->second;
        record.listed = listed_record_parts(*record.parsed);
        record.parsed.reset();
        record.own = std::move(text);
        record.owns = true;
    }
}

std::optional<std::string> GameCatalogue::save(const fs::path& path) {
    auto prepared = prepare_save(path);
    if (auto* refused = std::get_if<std::string>(&prepared)) return std::move(*refused);
    const GameDbSave& job = std::get<GameDbSave>(prepared);
    return finish_save(job, run_game_db_save(job));
}

std::variant<GameDbSave, std::string> GameCatalogue::prepare_save(const fs::path& path) {
    // Comes first, so that a refused save leaves touched_ and the other state of the pending
    // changes as it was.
    if (auto refused = write_refusal(path)) return std::move(*refused);
    GameDbSave job;
    try {
        job.target = db_write_path(path);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    job.records = snapshot();
    // Changes made while it is written are the next write's.
    job.touched = std::exchange(touched_, {});
    touched_set_.clear();
    job.whole = whole_;
    if (!unknown_.empty()) {
        job.unknown = unknown_;
        // Copies of the records with parts to preserve, because the job may not look into db_ from
        // another thread. A record erased since is left out.
        job.noted = json::object();
        for (const std::string& key : unknown_.top_keys())
            if (db_.contains(key)) job.noted[key] = db_.at(key);
    }
    // Sets writing_, which refuses further saves until finish_save clears it; the caller must
    // therefore reach finish_save even when the write failed.
    return begin_write(std::move(job));
}

GameDbSaved run_game_db_save(const GameDbSave& job) {
    GameDbSaved done;
    done.unknown = job.unknown;
    try {
        // From the look at the file through the rename, no other writer of
        // the suite replaces it; one that holds the lock too long makes this
        // save fail with the memory as it was.
        FileWriteLock lock(job.target);
        const FileStamp now = FileStamp::of(job.target);
        // The file counts as unchanged only if path, stamp and write mark all agree. The mark also
        // catches a save through the lock that left size and time the same.
        const bool as_known = job.known_target && now == job.known && lock.mark() == job.known_mark;
        // With a missing file there is nothing to merge, and after replace() nothing may be
        // merged: both write the snapshot as it is.
        if (!job.whole && now.exists && !as_known) {
            // A file that does not parse holds no records to keep; the write
            // keeps a copy of it.
            JsonObjectFile file = GameCatalogue::read_records(job.target);
            if (file.load.ok && file.load.value.is_object()) {
                done.fresh = GameCatalogue::records_of(file);
                // The fresh records point into this text, so the two are handed back together.
                done.fresh_text = file.text;
            }
        }
        // Declared outside the branches because the pieces are views and their sources must last
        // until write_file_atomic has run.
        std::string heads;
        std::vector<std::string_view> pieces;
        const auto same_key = [](const std::string& key) -> const std::string& { return key; };
        if (done.fresh) {
            // The other writer's records keep the file form the file gives
            // them; ours are put over theirs.
            GameRecords::Map& records = *done.fresh;
            std::unordered_map<std::string_view, std::string_view> ours;
            const std::unordered_set<std::string_view> touched(job.touched.begin(), job.touched.end());
            for (const auto& [key, text] : job.records->records)
                if (touched.count(key)) ours.emplace(key, text);
            // Example: touched is {a, b} and the snapshot holds only a. Then a is written over the
            // other writer's a, b is removed from their records, and their record c stays as they
            // saved it.
            for (const std::string& key : job.touched) {
                const auto mine = ours.find(key);
                if (mine == ours.end()) {
                    records.erase(key);
                    continue;
                }
                GameRecords::Record record;
                record.own = std::string(mine->second);
                record.owns = true;
                records[key] = std::move(record);
            }
            pieces = records_file_pieces(records, heads, [&](const std::string& k, const GameRecords::Record& record) {
                if (!record.parsed || record.owns) return std::optional(record.text());
                // Rendered into a deque for stable addresses, since the pieces point at these
                // strings while more are added. finish_save reuses them through take_rendered.
                done.rendered.emplace_back(k, std::string());
                append_file_form(done.rendered.back().second, *record.parsed, 4, 1);
                return std::optional<std::string_view>(done.rendered.back().second);
            }, same_key);
        } else {
            pieces = records_file_pieces(job.records->records, heads, [](const std::string&, std::string_view text) {
                return std::optional(text);
            }, same_key);
        }
        // Must precede the write: the copy is made from the old file, which the rename replaces.
        if (!done.unknown.empty()) done.unknown.keep_before_rewrite(job.target, job.noted);
        keep_before_replace(job.target, JsonKind::object);
        write_file_atomic(job.target, pieces);
        remember_parseable(job.target);
        // Mark and stamp are read while the lock is still held, so another writer that takes the
        // lock cannot save in between and have its file recorded as ours.
        done.mark = lock.wrote();
        done.stamp = FileStamp::of(job.target);
        done.wrote = true;
    } catch (const std::exception& e) {
        // Clears half-made results such as fresh records, so that finish_save sees the error and
        // nothing else.
        done = GameDbSaved{};
        done.error = std::string(e.what());
    }
    return done;
}

std::optional<std::string> GameCatalogue::finish_save(const GameDbSave& job, GameDbSaved done) {
    // Cleared before the outcome is looked at, so that a failed save can be tried again.
    writing_.reset();
    if (done.error) {
        // Kept for the next write, before those changed since.
        std::vector<std::string> keys = job.touched;
        // Example: the job had {a, b} and b and c changed during the write; the list becomes a, b,
        // c, with b kept once. unknown_ needs no repair, as the job took only a copy.
        std::unordered_set<std::string> set(keys.begin(), keys.end());
        for (std::string& key : touched_)
            if (set.insert(key).second) keys.push_back(std::move(key));
        touched_ = std::move(keys);
        touched_set_ = std::move(set);
        return std::move(done.error);
    }
    // Loaded or replaced anew while it was written: the memory is not what
    // was written, and the next write reads the file again.
    if (job.epoch != epoch_) {
        // With no known path the next save cannot match its target, so it reads an existing file
        // again unless the memory was replaced whole.
        known_path_ = fs::path();
        return std::nullopt;
    }
    const bool merged = done.fresh.has_value();
    if (merged) {
        GameRecords::Map& records = *done.fresh;
        for (const std::string& key : job.touched) {
            const auto mine = db_.map_.find(key);
            // Erased here: the job already removed it from the fresh records, so there is nothing
            // to carry over.
            if (mine == db_.map_.end()) continue;
            GameRecords::Record& record = mine->second;
            // Its text in the file this process read goes with that file.
            if (!record.parsed && !record.owns) {
                record.own = std::string(record.file_text);
                record.owns = true;
            }
            // The memory's own record replaces the copy the job made, and so keeps any change made
            // to it during the write.
            records[key] = std::move(record);
        }
        take_rendered(records, done.rendered);
        db_.take(std::move(records));
        file_text_ = std::move(done.fresh_text);
    }
    keep_written_as_text();
    whole_ = false;
    unread_.reset();
    // These three describe one state of one file and must change together; the next save compares
    // all of them to decide whether to merge.
    known_mark_ = done.mark;
    known_path_ = job.target;
    known_ = done.stamp;
    // What was noted since stays noted.
    if (touched_.empty()) unknown_ = std::move(done.unknown);
    announce(merged ? std::vector<std::string>{} : job.touched);
    return std::nullopt;
}

void GameCatalogue::announce(const std::vector<std::string>& keys) const {
    if (changed) changed(keys);
}

// ------------------------------------------------------------------ selection

void GameCatalogue::select(const std::string& rom, const std::string& source) {
    selected_rom_ = rom;
    selection_source_ = source;
    // Remembered now, so that drop_vanished_selection can tell a game that disappeared from one
    // that was not in the catalogue when it was picked.
    selection_held_ = holds(rom);
}

bool GameCatalogue::holds(const std::string& rom) const {
    const std::string key = trim(rom);
    if (key.empty()) return false;
    // The records are asked first; the rows are searched by the lower-case name, so a game with a
    // row but no record counts as held too.
    return !_resolve_db_key(db_, key).empty() || rows.find_by_rom(to_lower(key)) != nullptr;
}

bool GameCatalogue::drop_vanished_selection() {
    // A selection that was not held when it was made is left alone. Clearing the flag below makes
    // a vanished game reported once: a second call returns false.
    if (!selection_held_ || holds(selected_rom_)) return false;
    selected_rom_.clear();
    selection_source_.clear();
    selection_held_ = false;
    return true;
}

}  // namespace vx::app

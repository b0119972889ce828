// The catalogue's operations on one record: the file work (run_game_db_job),
// which may run off the GUI thread, and the two halves on it around that
// work (prepare, finish).

#include <algorithm>
#include <deque>

#include "game_catalogue.hpp"
#include "game_db_pieces.hpp"
#include "game_library.hpp"
#include "vx/file_keeping.hpp"
#include "vx/file_lock.hpp"
#include "vx/game_db.hpp"
#include "vx/json_file_form.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

namespace fs = std::filesystem;

namespace {

json parsed_record(const GameRecords::Record& record) {
    if (record.parsed) return *record.parsed;
    const std::string_view text = record.text();
    return json::parse(text.begin(), text.end());
}

// The keys of `records` that give the game `key`: the key itself first when
// it is there (the record a look-up finds), then the others in file order.
std::vector<std::string> keys_of_game(const GameRecords::Map& records, const std::string& key) {
    std::vector<std::string> keys;
    if (records.count(key)) keys.push_back(key);
    for (const auto& [k, record] : records)
        if (k != key && is_key_of(k, key)) keys.push_back(k);
    return keys;
}

// The record `key` put into `records` at the place of the first record of its
// game (or after the others), those of the same game under another case gone;
// `keys` are the keys of the game in `records` (keys_of_game).
void place_record(GameRecords::Map& records, const std::string& key, const std::vector<std::string>& keys,
                  std::optional<GameRecords::Record> record) {
    const bool in_place = !keys.empty() && keys.front() == key;
    if (record && (keys.empty() || (in_place && keys.size() == 1))) {
        records[key] = std::move(*record);
        return;
    }
    if (!record && in_place && keys.size() == 1) {
        records.erase(key);
        return;
    }
    // Another case of the key is there: the map is laid out again, which
    // happens once for such a game.
    GameRecords::Map next;
    next.reserve(records.size());
    for (auto& [k, r] : records) {
        if (!is_key_of(k, key)) {
            next.emplace(std::string(k), std::move(r));
        } else if (record) {
            next.emplace(std::string(key), std::move(*record));
            record.reset();
        }
    }
    records = std::move(next);
}

// The change applied to `before` (the record of the game as `records` hold it,
// under `keys`) and the file written: `text_of(key, record)` gives the file
// form of each record of another game.
template <class Records, class TextOf>
void write_records(const GameDbJob& job, GameDbDone& done, const FileStamp& now, FileWriteLock& lock,
                   const Records& records, const std::vector<std::string>& keys, json before, TextOf&& text_of) {
    if (job.remove && keys.empty()) return;
    if (!before.is_object()) before = json::object();
    done.conflicts = conflicts_of(before, job.change);
    if (!done.conflicts.empty()) return;
    json after = before;
    if (!job.remove) {
        apply_change(after, job.change);
        append_file_form(done.text, after, 4, 1);
    }

    keep_before_replace(job.target, JsonKind::object);
    const bool moves = !keys.empty() && (keys.size() > 1 || keys.front() != job.key);
    if (moves && now.exists) {
        // A record under another case of the key goes: the file as it was
        // is kept beside it.
        keep_copy(job.target);
    } else if (!keys.empty()) {
        UnknownParts unknown;
        note_unknown_record_parts(before, json::json_pointer() / job.key, unknown);
        if (!unknown.empty()) {
            json next = json::object();
            if (!job.remove) next[job.key] = after;
            unknown.keep_before_rewrite(job.target, next);
        }
    }

    bool placed = job.remove;
    std::string heads;
    const std::vector<std::string_view> pieces = records_file_pieces(
        records, heads,
        [&](const std::string& k, const auto& record) -> std::optional<std::string_view> {
            if (is_key_of(k, job.key)) {
                if (placed) return std::nullopt;
                placed = true;
                return std::string_view(done.text);
            }
            return text_of(k, record);
        },
        [&](const std::string& k) -> const std::string& { return is_key_of(k, job.key) ? job.key : k; },
        // A new game: its key as the file names it is the record's
        // place in the pieces, given after the others.
        keys.empty() && !job.remove ? std::optional(std::pair<std::string, std::string_view>(job.key, done.text))
                                    : std::nullopt);
    write_file_atomic(job.target, pieces);
    remember_parseable(job.target);
    done.mark = lock.wrote();
    done.stamp = FileStamp::of(job.target);
    done.wrote = true;
    if (!job.remove) done.record = std::move(after);
}

}  // namespace

GameDbDone run_game_db_job(const GameDbJob& job) {
    GameDbDone done;
    try {
        FileWriteLock lock(job.target);
        const FileStamp now = FileStamp::of(job.target);
        const bool as_known = job.known_target && now == job.known && lock.mark() == job.known_mark;
        if (now.exists && (!as_known || !job.records)) {
            // Another writer saved since: its file is what the change goes onto.
            JsonObjectFile file = GameCatalogue::read_records(job.target);
            if (file.load.ok && file.load.value.is_object()) {
                done.fresh = GameCatalogue::records_of(file);
                done.fresh_text = file.text;
            }
        }
        if (done.fresh) {
            const GameRecords::Map& fresh = *done.fresh;
            done.fresh_keys = keys_of_game(fresh, job.key);
            const std::vector<std::string>& keys = done.fresh_keys;
            json before = keys.empty() ? json::object() : parsed_record(fresh.find(keys.front())->second);
            // Records without a file form of their own are written out here;
            // the catalogue keeps the texts afterwards.
            write_records(job, done, now, lock, fresh, keys, std::move(before),
                          [&](const std::string& k, const GameRecords::Record& record) -> std::string_view {
                              if (!record.parsed || record.owns) return record.text();
                              done.rendered.emplace_back(k, std::string());
                              append_file_form(done.rendered.back().second, *record.parsed, 4, 1);
                              return done.rendered.back().second;
                          });
        } else {
            static const GameDbSnapshot none;
            const GameDbSnapshot& memory = job.records ? *job.records : none;
            write_records(job, done, now, lock, memory.records, job.keys, job.before,
                          [](const std::string&, std::string_view text) { return text; });
        }
    } catch (const std::exception& e) {
        done = GameDbDone{};
        done.error = std::string(e.what());
    }
    return done;
}

// ------------------------------------------------------------------ catalogue halves

std::variant<GameDbJob, GameCatalogue::ChangeResult> GameCatalogue::prepare(const RecordChange& change, bool remove,
                                                                             const fs::path& path) {
    ChangeResult refused;
    refused.key = game_key(change.key);
    if (refused.key.empty()) {
        refused.error = "The game has no ROM key.";
        return refused;
    }
    if (writing_) {
        refused.error = write_refusal(path);
        return refused;
    }
    // Changes made through edit() and put() are written first, as save()
    // writes them, so that the file work below starts from a file that holds
    // the memory.
    if (whole_ || !touched_.empty()) {
        if (auto error = save(path)) {
            refused.error = std::move(error);
            return refused;
        }
    }
    if ((refused.error = write_refusal(path))) return refused;
    GameDbJob job;
    job.target = db_write_path(path);
    job.change = change;
    job.key = refused.key;
    job.remove = remove;
    // The records' file forms for the write, and the keys of the game.
    std::shared_ptr<GameDbSnapshot> memory = snapshot();
    for (const auto& [k, text] : memory->records)
        if (is_key_of(k, job.key)) job.keys.push_back(k);
    // The record a look-up finds first, the others in file order.
    if (const auto exact = std::find(job.keys.begin(), job.keys.end(), job.key); exact != job.keys.end())
        std::rotate(job.keys.begin(), exact, exact + 1);
    if (!job.keys.empty()) job.before = parsed_record(db_.map_.find(job.keys.front())->second);
    job.records = std::move(memory);
    return begin_write(std::move(job));
}

GameCatalogue::ChangeResult GameCatalogue::finish(const GameDbJob& job, GameDbDone done) {
    writing_.reset();
    ChangeResult result;
    result.key = job.key;
    result.error = std::move(done.error);
    result.conflicts = std::move(done.conflicts);
    if (!result.ok() || !done.wrote) return result;
    const bool merged = done.fresh.has_value();
    // Loaded anew while the write ran: the memory is that file's, which may
    // or may not hold this write, and the next write reads the file again.
    const bool reloaded = job.epoch != epoch_;
    // Another database loaded meanwhile holds no record of that file.
    if (reloaded && job.target != db_write_path(read_path_)) return result;
    std::vector<std::string> keys;
    if (merged) {
        db_.map_ = std::move(*done.fresh);
        file_text_ = std::move(done.fresh_text);
        keys = std::move(done.fresh_keys);
        // The texts written for records kept parsed are their file forms from
        // now on, as the file holds them.
        take_rendered(db_.map_, done.rendered);
    } else {
        keys = reloaded ? keys_of_game(db_.map_, job.key) : job.keys;
    }
    std::optional<GameRecords::Record> record;
    if (done.record) {
        record.emplace();
        record->listed = listed_record_parts(*done.record);
        record->own = std::move(done.text);
        record->owns = true;
    }
    place_record(db_.map_, job.key, keys, std::move(record));
    known_path_ = reloaded && !merged ? fs::path() : job.target;
    known_ = done.stamp;
    known_mark_ = done.mark;
    unread_.reset();
    if (std::find(keys.begin(), keys.end(), job.key) == keys.end()) keys.push_back(job.key);
    announce(merged ? std::vector<std::string>{} : keys);
    return result;
}

GameCatalogue::ChangeResult GameCatalogue::change(const RecordChange& change, const fs::path& path) {
    auto prepared = prepare(change, false, path);
    if (auto* refused = std::get_if<ChangeResult>(&prepared)) return std::move(*refused);
    const GameDbJob& job = std::get<GameDbJob>(prepared);
    return finish(job, run_game_db_job(job));
}

GameCatalogue::ChangeResult GameCatalogue::remove(const std::string& key, const fs::path& path) {
    auto prepared = prepare(RecordChange{key, {}}, true, path);
    if (auto* refused = std::get_if<ChangeResult>(&prepared)) return std::move(*refused);
    const GameDbJob& job = std::get<GameDbJob>(prepared);
    return finish(job, run_game_db_job(job));
}

}  // namespace vx::app

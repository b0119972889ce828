/*
 * Keeps a library of effect records in memory and in one JSON file that other programs may write
 * too. Changes travel as jobs: record_write gathers the changed records and what is known of the
 * file, write_record_file merges them with the file under a lock, and take_written brings the
 * memory in line with the result. The saving methods run all three steps at once, while the
 * *_write methods only make the job and leave the other two to the caller. A file that cannot be
 * used is backed up before it is replaced, and changes made while writes are held wait in
 * unwritten_.
 */
#include "FXLibrary.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cwctype>
#include <random>
#include <stdexcept>
#include <system_error>

#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx/keyed_records.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace vx::app {
namespace {

// The "fx" object must be there from the start: record_write reads _db["fx"] through a const
// reference, which does not create a missing key.
json new_library() {
    json db = json::object();
    db["fx"] = json::object();
    return db;
}

// Lower case of every letter, not only ASCII, so that "LUMIÈRE" finds "Lumière".
// Invalid UTF-8 is compared byte for byte.
std::string fold_case(const std::string& s) {
#ifdef _WIN32
    // The C runtime's towlower folds ASCII only there: the system's own
    // lower-case mapping of every character of the basic plane, made once.
    static const std::vector<wchar_t> table = [] {
        const auto surrogate = [](std::size_t c) { return c >= 0xD800 && c < 0xE000; };
        std::vector<wchar_t> plane(0x10000), lowered(0x10000);
        // A lone surrogate would make the call fail: a letter stands in.
        for (std::size_t c = 0; c < plane.size(); ++c) plane[c] = surrogate(c) ? L'x' : static_cast<wchar_t>(c);
        const int size = static_cast<int>(plane.size());
        // Counts as done only if the call returns the full length, since the table is indexed by
        // character and must have one entry for each.
        const bool mapped = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, plane.data(), size, lowered.data(),
                                          size, nullptr, nullptr, 0) == size;
        for (std::size_t c = 0; c < plane.size(); ++c)
            if (!mapped || surrogate(c)) lowered[c] = static_cast<wchar_t>(c);
        return lowered;
    }();
    // Characters beyond the basic plane have no table entry and stay as they are.
    auto lower = [](char32_t c) -> char32_t { return c < 0x10000 ? static_cast<char32_t>(table[c]) : c; };
#else
    // Made on first use and kept for the life of the process, so the result does not depend on the
    // locale the program has set.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8) return to_lower(s);
    auto lower = [](char32_t c) -> char32_t { return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)); };
#endif
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // The leading bits of the first byte give the length; 0 marks a byte that cannot start a
        // sequence. For "È", C3 88, the length is 2, the bits 3 and 8 join to C8, lower case is
        // E8, and that is written as C3 A8.
        const int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        // The length check must come before the loop, which would otherwise read past a sequence
        // cut off at the end of the string.
        bool valid = len > 0 && i + len <= s.size();
        char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (int k = 1; valid && k < len; ++k) {
            const auto bk = static_cast<unsigned char>(s[i + k]);
            valid = (bk & 0xC0) == 0x80;
            c = (c << 6) | (bk & 0x3F);
        }
        if (!valid) {
            // Steps over one byte only, so a valid character right after the broken one is still
            // folded.
            out.push_back(s[i++]);
            continue;
        }
        c = lower(c);
        // Encodes by the size of the new character, because the lower case may need a different
        // number of bytes than the original.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        // Advances by the length read, not by the length written.
        i += static_cast<std::size_t>(len);
    }
    return out;
}

}  // namespace

// Writes all eight keys even where an optional is unset: applied_to becomes an empty list and meta
// an empty object. The key names and types must match the list in note_unknown_parts.
json FXEffect::to_dict() const {
    json d = json::object();
    d["fx_id"] = fx_id;
    d["name"] = name;
    d["entrance"] = entrance;
    d["main"] = main;
    d["exit"] = exit;
    d["audio_path"] = audio_path;
    d["applied_to"] = applied_to ? json(*applied_to) : json::array();
    d["meta"] = meta ? *meta : json::object();
    return d;
}

std::string new_fx_uuid() {
    std::random_device rd;
    std::uint8_t b[16];
    // Four draws of 32 bits fill the 16 bytes, lowest byte first.
    for (int i = 0; i < 16; i += 4) {
        const std::uint32_t r = rd();
        for (int k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    // Keeps the low half of the byte and sets the high half to 4, so A7 becomes 47.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // 32 digits, four dashes and the closing zero.
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

FXLibrary::FXLibrary(std::optional<std::filesystem::path> path) {
    // Has to run before the file is chosen and read, so that the load sees what the migration
    // leaves behind.
    migrate_legacy_runtime_files();
    path_ = path ? *path : fx_library_file();
    _db = new_library();
    _load();
}

FXLibrary::FXLibrary(std::filesystem::path path, WithoutMigration) : path_(std::move(path)) {
    _db = new_library();
    _load();
}

// Records which members of the effects differ from the known names and types, each under its place
// in the file, such as /fx/<id>. A field added to FXEffect has to be added here too, or it will be
// taken for an unknown one.
void FXLibrary::note_unknown_parts(const json& library, UnknownParts& out) {
    if (const auto fx = library.find("fx"); fx != library.end() && fx->is_object()) {
        using T = JsonType;
        for (auto it = fx->begin(); it != fx->end(); ++it)
            note_unknown_members(it.value(), json::json_pointer() / "fx" / it.key(),
                                 {{"fx_id", T::text}, {"name", T::text}, {"entrance", T::object}, {"main", T::object},
                                  {"exit", T::object}, {"audio_path", T::text}, {"applied_to", T::list},
                                  {"meta", T::object}},
                                 true, out);
    }
}

void FXLibrary::_load() {
    // The stamp before the read: a save that falls between the two looks
    // like another writer's at the next write, which reads the file again.
    known_ = {path_, FileStamp::of(path_), read_write_mark(path_)};
    _db = new_library();
    keep_unusable_file_ = false;
    unusable_reason_.clear();
    std::error_code ec;
    // A missing file is a normal start with an empty library. With ec the call does not throw, and
    // an error also reads as missing.
    if (!std::filesystem::exists(path_, ec)) return;
    JsonLoad loaded = _safe_load_json(path_);
    if (!loaded.ok || !loaded.value.is_object()) {
        // The flag makes the next write back the file up first, so starting empty here does not
        // cost the user the old contents.
        keep_unusable_file_ = true;
        unusable_reason_ = loaded.ok ? std::string("it holds no JSON object") : loaded.error;
        return;
    }
    _db = std::move(loaded.value);
    unknown_.clear();
    // Noted before a bad "fx" value is replaced below, so the notes describe the file as it was
    // read.
    note_unknown_parts(_db, unknown_);
    if (!_db.contains("fx") || !_db["fx"].is_object()) {
        // The other keys stay; the unusable "fx" value is kept in the backup.
        keep_unusable_file_ = true;
        unusable_reason_ = "its \"fx\" entry holds no effects (not a JSON object)";
        _db["fx"] = json::object();
    }
}

// Hands the message over once: the stored path is cleared, so a second call gives nothing until
// another file is set aside.
std::optional<std::string> FXLibrary::take_set_aside_notice() {
    if (!set_aside_) return std::nullopt;
    std::string text = path_to_utf8(path_) + " could not be read: " + unusable_reason_ + "\nIt was kept as " +
                       path_to_utf8(*set_aside_) + "; the library starts again with the built-in effects.";
    set_aside_.reset();
    return text;
}

// Works from the job alone and changes nothing in the library, so its result has to go to
// take_written. The base for the write is the memory if the file is unchanged or gone, else the
// file if it loads, else the memory, else the ground without effects. The job's changes are then
// applied on top.
FXLibrary::RecordWritten FXLibrary::write_record_file(const RecordWrite& job) {
    using Onto = RecordWritten::Onto;
    RecordWritten done;
    // Held until the function returns, so the check, the read, the backup and the write form one
    // step for others who take the same lock.
    FileWriteLock lock(job.path);
    UnknownParts unknown = job.unknown;
    bool keep_unusable = job.keep_unusable_file;
    std::error_code ec;
    const bool exists = std::filesystem::exists(job.path, ec);
    // Must be asked under the lock; otherwise another writer could change the file between the
    // answer and its use.
    const bool as_known = job.known.unchanged(job.path, lock.mark());
    // The library to write, made here; the memory read in place stays as it is.
    json library;
    if (job.memory && (!exists || as_known)) {
        library = *job.memory;
        done.onto = Onto::known;
    } else if (exists) {
        JsonLoad loaded = _safe_load_json(job.path);
        if (loaded.ok && loaded.value.is_object() && loaded.value.contains("fx") && loaded.value["fx"].is_object()) {
            library = std::move(loaded.value);
            // The job's notes describe the file as last seen; the one just read replaces them.
            unknown.clear();
            note_unknown_parts(library, unknown);
            // The file may have been repaired since the library found it unusable, and then no
            // backup is needed.
            keep_unusable = false;
            done.onto = as_known ? Onto::known : Onto::other;
        } else {
            keep_unusable = true;
        }
    }
    // Still null means that neither the memory nor the file could serve as the base so far.
    if (library.is_null() && job.memory) {
        // On the library's own thread the memory stands in for a file that
        // went or no longer loads, as it holds every record.
        library = *job.memory;
        done.onto = Onto::known;
    } else if (library.is_null()) {
        library = job.ground;
        if (!library.is_object()) library = new_library();
        library["fx"] = json::object();
        // Where the file was so when this library last saw it, the library
        // holds nothing but the ground and the records of the job.
        done.onto = as_known ? Onto::known : Onto::nothing;
    }
    // The backup comes before anything is written. If it fails, the exception leaves the old file
    // as it was.
    if (keep_unusable && exists) {
        done.set_aside = backup_file(job.path);
        if (!done.set_aside)
            throw std::runtime_error("Cannot keep a copy of the unreadable FX library " + path_to_utf8(job.path) +
                                     "; it was not overwritten");
    }
    json& fx = library["fx"];
    // Applied in order, so for an id that occurs twice the later entry decides. An empty record
    // stands for a deletion.
    for (const auto& [id, record] : job.changes) put_keyed_record(fx, id, record);
    // Called while the old file is still on disk, as the next line replaces it.
    unknown.keep_before_rewrite(job.path, library);
    write_json_file(job.path, library, 2);
    done.known = {job.path, {}, lock.wrote()};
    // Taken after the write and still under the lock, so the next job recognises the file as this
    // library's own work and need not read it again.
    done.known.stamp = FileStamp::of(job.path);
    done.unknown = std::move(unknown);
    done.changes = job.changes;
    // The library takes the records in place where the file held what it
    // knew; otherwise it takes what was written.
    if (done.onto == Onto::other) done.library = std::move(library);
    return done;
}

// Puts the waiting changes first and the new ones after them, so a new change to the same record
// wins. If X waits as an edit and is now deleted, X ends up deleted.
FXLibrary::RecordWrite FXLibrary::record_write(RecordChanges changes) const {
    RecordChanges all;
    all.reserve(unwritten_.size() + changes.size());
    const json& fx = _db["fx"];
    for (const std::string& id : unwritten_) {
        const auto it = fx.find(id);
        // A waiting id that is no longer in memory was deleted while writes were held.
        all.emplace_back(id, it == fx.end() ? std::nullopt : std::optional<json>(*it));
    }
    std::move(changes.begin(), changes.end(), std::back_inserter(all));
    // Collects the top-level keys other than "fx", to build the file anew if there is nothing to
    // merge with.
    json ground = json::object();
    for (auto it = _db.begin(); it != _db.end(); ++it)
        if (it.key() != "fx") ground[it.key()] = it.value();
    // The job owns copies of all it needs. The memory pointer stays null, and write_now alone sets
    // it.
    return RecordWrite{path_, std::move(all), std::move(ground), known_, keep_unusable_file_, unknown_, nullptr};
}

FXLibrary::RecordWrite FXLibrary::save_fx_write(const json& record, std::string* id) const {
    auto [stored_id, copy] = stored_record(record);
    // Copied out before stored_id is moved into the changes. The id can thus be reported at once,
    // although the record enters the library only with take_written.
    if (id) *id = stored_id;
    RecordChanges changes;
    changes.emplace_back(std::move(stored_id), std::move(copy));
    return record_write(std::move(changes));
}

std::optional<FXLibrary::RecordWrite> FXLibrary::clone_fx_write(const std::string& fx_id, const std::string& new_name,
                                                                std::string* new_id) const {
    auto made = cloned_record(fx_id, new_name);
    if (!made) return std::nullopt;
    if (new_id) *new_id = made->first;
    RecordChanges changes;
    changes.emplace_back(std::move(made->first), std::move(made->second));
    return record_write(std::move(changes));
}

std::optional<FXLibrary::RecordWrite> FXLibrary::delete_fx_write(const std::string& fx_id) const {
    // An unknown id makes no job, so the file is left alone.
    if (!get_fx_by_id(fx_id)) return std::nullopt;
    RecordChanges changes;
    changes.emplace_back(fx_id, std::nullopt);
    return record_write(std::move(changes));
}

void FXLibrary::write_now(RecordChanges changes) {
    // Throws with the memory as it was: a refused write leaves no record
    // here that the file does not hold.
    RecordWrite job = record_write(std::move(changes));
    // The pointer is good only because the write runs right here, while _db stays unchanged; a job
    // that outlives this call must not carry it.
    job.memory = &_db;
    (void)take_written(write_record_file(job));
}

// Brings the memory in line with a finished write. If the file held another writer's changes, the
// written library replaces _db and the old one is returned; otherwise the changes are put into _db
// and the result is null.
json FXLibrary::take_written(RecordWritten done) {
    using Onto = RecordWritten::Onto;
    const auto changed = [&](const std::string& id) {
        return std::any_of(done.changes.begin(), done.changes.end(), [&](const auto& c) { return c.first == id; });
    };
    // These records are now in the file and no longer wait.
    std::erase_if(unwritten_, changed);
    json replaced;
    if (done.onto == Onto::other) {
        // The library that was written already contains the job's changes, so they are not applied
        // again.
        replaced = std::exchange(_db, std::move(done.library));
    } else {
        json& fx = _db["fx"];
        for (const auto& [id, record] : done.changes) put_keyed_record(fx, id, record);
        // The file lost what it held (another program removed it or wrote
        // something unreadable): the records it now lacks stay here and go
        // into the next write.
        if (done.onto == Onto::nothing)
            for (auto it = fx.begin(); it != fx.end(); ++it)
                if (!changed(it.key())) unwritten_.push_back(it.key());
    }
    known_ = std::move(done.known);
    unknown_ = std::move(done.unknown);
    // Replaced only by a newer backup, so a notice not yet collected survives later writes.
    if (done.set_aside) set_aside_ = std::move(done.set_aside);
    // The file now holds what was just written, so the next write needs no backup on account of
    // the old one.
    keep_unusable_file_ = false;
    ++writes_;
    return replaced;
}

void FXLibrary::HeldWrites::write() {
    // An empty list of changes is enough below, as record_write adds the waiting records itself.
    // If the write throws, they stay in unwritten_ and can be tried again.
    if (library_.unwritten_.empty()) return;
    library_.write_now({});
}

std::string FXLibrary::save_fx(const FXEffect& fx) { return save_fx(fx.to_dict()); }

// Works on a copy and gives it a new id if fx_id is missing, empty or not a string. The copy
// carries the same id that is returned, which becomes its key under "fx".
std::pair<std::string, json> FXLibrary::stored_record(const json& record) {
    if (!record.is_object()) throw std::invalid_argument("An FX record must be a JSON object");
    json copy = record;
    std::string id;
    if (copy.contains("fx_id") && copy["fx_id"].is_string()) id = copy["fx_id"].get<std::string>();
    if (id.empty()) id = new_fx_uuid();
    copy["fx_id"] = id;
    return {id, std::move(copy)};
}

std::string FXLibrary::save_fx(const json& record) {
    auto [id, copy] = stored_record(record);
    put_record(id, std::move(copy));
    return id;
}

// While writes are held, the change goes into memory and its id is noted; otherwise the file is
// written first and the memory follows, so a failed write changes neither.
void FXLibrary::put_record(const std::string& id, std::optional<json> record) {
    if (held_) {
        if (record) _db["fx"][id] = std::move(*record);
        else _db["fx"].erase(id);
        // One note per id is enough, since record_write takes the record's latest state from
        // memory: three edits lead to one change.
        if (std::find(unwritten_.begin(), unwritten_.end(), id) == unwritten_.end()) unwritten_.push_back(id);
        return;
    }
    RecordChanges changes;
    changes.emplace_back(id, std::move(record));
    write_now(std::move(changes));
}

// Ignores case and returns the first match if several records share the name. The pointer leads
// into _db, so it must not be kept across a change to the library.
const json* FXLibrary::get_fx_by_name(const std::string& name) const {
    const auto fx = _db.find("fx");
    if (fx == _db.end() || !fx->is_object()) return nullptr;
    const std::string wanted = fold_case(name);
    for (const json& rec : *fx) {
        // A record without a usable name is passed over and does not end the search.
        if (!rec.is_object() || !rec.contains("name") || !rec["name"].is_string()) continue;
        if (fold_case(rec["name"].get<std::string>()) == wanted) return &rec;
    }
    return nullptr;
}

const json* FXLibrary::get_fx_by_id(const std::string& fx_id) const {
    const auto fx = _db.find("fx");
    if (fx == _db.end() || !fx->is_object()) return nullptr;
    const auto it = fx->find(fx_id);
    return it == fx->end() ? nullptr : &*it;
}

std::optional<std::pair<std::string, json>> FXLibrary::cloned_record(const std::string& fx_id,
                                                                    const std::string& new_name) const {
    const json* src = get_fx_by_id(fx_id);
    // An empty record counts as nothing to clone, like an unknown id.
    if (!src || !src->is_object() || src->empty()) return std::nullopt;
    // Copies the whole record, so members this code does not know go into the clone as well; only
    // the id and the name change.
    json copy = *src;
    std::string id = new_fx_uuid();
    copy["fx_id"] = id;
    copy["name"] = new_name;
    return std::pair{std::move(id), std::move(copy)};
}

std::optional<std::string> FXLibrary::clone_fx(const std::string& fx_id, const std::string& new_name) {
    auto made = cloned_record(fx_id, new_name);
    if (!made) return std::nullopt;
    put_record(made->first, std::move(made->second));
    // Only the record was moved away above, so the id is still intact here.
    return made->first;
}

bool FXLibrary::delete_fx(const std::string& fx_id) {
    // Returns before put_record, so deleting an unknown id neither writes the file nor leaves a
    // waiting change.
    if (!get_fx_by_id(fx_id)) return false;
    put_record(fx_id, std::nullopt);
    return true;
}

}  // namespace vx::app

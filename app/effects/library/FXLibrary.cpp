#include "FXLibrary.hpp"

#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <random>
#include <stdexcept>
#include <system_error>

#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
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
        const bool mapped = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, plane.data(), size, lowered.data(),
                                          size, nullptr, nullptr, 0) == size;
        for (std::size_t c = 0; c < plane.size(); ++c)
            if (!mapped || surrogate(c)) lowered[c] = static_cast<wchar_t>(c);
        return lowered;
    }();
    auto lower = [](char32_t c) -> char32_t { return c < 0x10000 ? static_cast<char32_t>(table[c]) : c; };
#else
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8) return to_lower(s);
    auto lower = [](char32_t c) -> char32_t { return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8)); };
#endif
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        const int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        bool valid = len > 0 && i + len <= s.size();
        char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (int k = 1; valid && k < len; ++k) {
            const auto bk = static_cast<unsigned char>(s[i + k]);
            valid = (bk & 0xC0) == 0x80;
            c = (c << 6) | (bk & 0x3F);
        }
        if (!valid) {
            out.push_back(s[i++]);
            continue;
        }
        c = lower(c);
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
        i += static_cast<std::size_t>(len);
    }
    return out;
}

}  // namespace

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
    for (int i = 0; i < 16; i += 4) {
        const std::uint32_t r = rd();
        for (int k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

FXLibrary::FXLibrary(std::optional<std::filesystem::path> path) {
    migrate_legacy_runtime_files();
    path_ = path ? *path : fx_library_file();
    _db = new_library();
    _load();
}

FXLibrary::FXLibrary(std::filesystem::path path, WithoutMigration) : path_(std::move(path)) {
    _db = new_library();
    _load();
}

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
    if (!std::filesystem::exists(path_, ec)) return;
    JsonLoad loaded = _safe_load_json(path_);
    if (!loaded.ok || !loaded.value.is_object()) {
        keep_unusable_file_ = true;
        unusable_reason_ = loaded.ok ? std::string("it holds no JSON object") : loaded.error;
        return;
    }
    _db = std::move(loaded.value);
    unknown_.clear();
    note_unknown_parts(_db, unknown_);
    if (!_db.contains("fx") || !_db["fx"].is_object()) {
        // The other keys stay; the unusable "fx" value is kept in the backup.
        keep_unusable_file_ = true;
        unusable_reason_ = "its \"fx\" entry holds no effects (not a JSON object)";
        _db["fx"] = json::object();
    }
}

std::optional<std::string> FXLibrary::take_set_aside_notice() {
    if (!set_aside_) return std::nullopt;
    std::string text = path_to_utf8(path_) + " could not be read: " + unusable_reason_ + "\nIt was kept as " +
                       path_to_utf8(*set_aside_) + "; the library starts again with the built-in effects.";
    set_aside_.reset();
    return text;
}

void FXLibrary::_save() {
    if (held_) {
        held_changes_ = true;
        return;
    }
    FileWriteLock lock(path_);
    if (keep_unusable_file_) {
        std::error_code ec;
        if (std::filesystem::exists(path_, ec)) {
            set_aside_ = backup_file(path_);
            if (!set_aside_)
                throw std::runtime_error("Cannot keep a copy of the unreadable FX library " + path_to_utf8(path_) +
                                         "; it was not overwritten");
        }
        keep_unusable_file_ = false;
    }
    unknown_.keep_before_rewrite(path_, _db);
    write_json_file(path_, _db, 2);
    known_ = {path_, {}, lock.wrote()};
    known_.stamp = FileStamp::of(path_);
    ++writes_;
}

FXLibrary::RecordWritten FXLibrary::write_record_file(const RecordWrite& job) {
    RecordWritten done;
    FileWriteLock lock(job.path);
    UnknownParts unknown = job.unknown;
    bool keep_unusable = job.keep_unusable_file;
    std::error_code ec;
    if (job.known.unchanged(job.path, lock.mark()) || !std::filesystem::exists(job.path, ec)) {
        done.library = *job.memory;
    } else {
        // Another program saved since: the change goes onto its file.
        JsonLoad loaded = _safe_load_json(job.path);
        if (loaded.ok && loaded.value.is_object() && loaded.value.contains("fx") && loaded.value["fx"].is_object()) {
            done.library = std::move(loaded.value);
            unknown.clear();
            note_unknown_parts(done.library, unknown);
            keep_unusable = false;
        } else {
            done.library = *job.memory;
            keep_unusable = true;
        }
    }
    if (keep_unusable && std::filesystem::exists(job.path, ec)) {
        done.set_aside = backup_file(job.path);
        if (!done.set_aside)
            throw std::runtime_error("Cannot keep a copy of the unreadable FX library " + path_to_utf8(job.path) +
                                     "; it was not overwritten");
    }
    json& fx = done.library["fx"];
    if (!fx.is_object()) fx = json::object();
    if (job.record) fx[job.id] = *job.record;
    else fx.erase(job.id);
    unknown.keep_before_rewrite(job.path, done.library);
    write_json_file(job.path, done.library, 2);
    done.known = {job.path, {}, lock.wrote()};
    done.known.stamp = FileStamp::of(job.path);
    done.unknown = std::move(unknown);
    return done;
}

FXLibrary::RecordWrite FXLibrary::record_write(const std::string& id, std::optional<json> record) const {
    return RecordWrite{path_, id, std::move(record), &_db, known_, keep_unusable_file_, unknown_};
}

FXLibrary::RecordWrite FXLibrary::save_fx_write(const json& record) const {
    auto [id, copy] = stored_record(record);
    return record_write(id, std::move(copy));
}

void FXLibrary::write_record(const std::string& id, std::optional<json> record) {
    const RecordWrite job = record_write(id, std::move(record));
    // Throws with the memory as it was: a refused write leaves no record
    // here that the file does not hold.
    take_written(write_record_file(job));
}

void FXLibrary::take_written(RecordWritten done) {
    _db = std::move(done.library);
    known_ = std::move(done.known);
    unknown_ = std::move(done.unknown);
    if (done.set_aside) set_aside_ = std::move(done.set_aside);
    keep_unusable_file_ = false;
    ++writes_;
}

void FXLibrary::HeldWrites::write() {
    if (!library_.held_changes_) return;
    library_.held_ = false;
    struct Hold {
        FXLibrary& l;
        ~Hold() { l.held_ = true; }
    } again{library_};
    library_._save();
    library_.held_changes_ = false;
}

std::string FXLibrary::save_fx(const FXEffect& fx) { return save_fx(fx.to_dict()); }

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

void FXLibrary::put_record(const std::string& id, std::optional<json> record) {
    if (held_) {
        if (record) _db["fx"][id] = std::move(*record);
        else _db["fx"].erase(id);
        held_changes_ = true;
        return;
    }
    write_record(id, std::move(record));
}

json* FXLibrary::get_fx_by_name(const std::string& name) {
    const std::string wanted = fold_case(name);
    for (auto& [id, rec] : _db["fx"].items()) {
        (void)id;
        if (!rec.is_object() || !rec.contains("name") || !rec["name"].is_string()) continue;
        if (fold_case(rec["name"].get<std::string>()) == wanted) return &rec;
    }
    return nullptr;
}

json* FXLibrary::get_fx_by_id(const std::string& fx_id) {
    json& fx = _db["fx"];
    auto it = fx.find(fx_id);
    return it == fx.end() ? nullptr : &*it;
}

std::optional<std::string> FXLibrary::clone_fx(const std::string& fx_id, const std::string& new_name) {
    const json* src = get_fx_by_id(fx_id);
    if (!src || !src->is_object() || src->empty()) return std::nullopt;
    json copy = *src;
    const std::string id = new_fx_uuid();
    copy["fx_id"] = id;
    copy["name"] = new_name;
    put_record(id, std::move(copy));
    return id;
}

bool FXLibrary::delete_fx(const std::string& fx_id) {
    if (!_db["fx"].contains(fx_id)) return false;
    put_record(fx_id, std::nullopt);
    return true;
}

}  // namespace vx::app

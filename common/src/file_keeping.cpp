/*
 * Makes a backup beside a file before a writer replaces contents it could not read or would lose.
 * keep_before_replace looks first at what this process noted in known_files, parses the file only
 * when that does not settle it, and has backup_file copy what does not fit. UnknownParts works by
 * member: parts noted from a document are compared with the document about to be written, and a
 * write that would change one makes a copy first. A needed copy that cannot be made throws, so
 * callers must ask before they write.
 */
#include "vx/file_keeping.hpp"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "known_files.hpp"
#include "vx/file_text.hpp"
#include "vx/json_io.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

namespace vx {

using detail::Seen;
using detail::remember_known;
using detail::stamp_of;

namespace {

// Files this process last saw hold valid JSON, by their size and time stamp,
// with the top-level type they held: a writer about to replace one of them
// need not parse it again (the game database runs to tens of megabytes). A
// file kept by a backup is noted too, so that the write that follows (or the
// next one while nobody touched the file) makes no second copy.
struct KnownJson {
    Seen stamp;
    json::value_t type = json::value_t::null;
    bool kept = false;
};

// Guards known_files alone. The disk is looked at before it is taken, so a slow drive does not
// hold up other threads here.
std::mutex known_mutex;
std::map<fs::path, KnownJson> known_files;

}  // namespace

// No stamp comes back for a missing file, a folder or a device, and such a path is never taken as
// known.
std::optional<Seen> detail::stamp_of(const fs::path& path) {
    std::error_code ec;
    const auto st = fs::symlink_status(path, ec);
    // A link is known by where it leads, so that one kept already is not
    // copied again by the next writer that looks at it.
    if (!ec && st.type() == fs::file_type::symlink) {
        fs::path to = fs::read_symlink(path, ec);
        if (ec || to.empty()) return std::nullopt;
        return Seen{{}, path_to_utf8(to)};
    }
    if (ec || st.type() != fs::file_type::regular) return std::nullopt;
    const FileStamp stamp = FileStamp::of(path);
    // The file can vanish between the two looks at it.
    if (!stamp.exists) return std::nullopt;
    return Seen{stamp, {}};
}

// A path without a stamp loses its note, since the old one would speak for a state that can no
// longer be checked.
void detail::remember_known(const fs::path& path, const std::optional<Seen>& stamp, json::value_t type, bool kept) {
    const std::lock_guard<std::mutex> lock(known_mutex);
    if (stamp) known_files[path] = KnownJson{*stamp, type, kept};
    else known_files.erase(path);
}

namespace {

bool type_fits(json::value_t type, JsonKind need) {
    return need == JsonKind::any || type == (need == JsonKind::object ? json::value_t::object : json::value_t::array);
}

const char* kind_name(JsonKind need) {
    switch (need) {
    case JsonKind::object: return "an object";
    case JsonKind::array: return "a list";
    case JsonKind::any: return "JSON";
    }
    return "JSON";
}

const char* type_name(json::value_t type) {
    switch (type) {
    case json::value_t::object: return "an object";
    case json::value_t::array: return "a list";
    case json::value_t::string: return "a text";
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a switch";
    default: return "a number";
    }
}

// Nothing to keep: known as fitting JSON (or as kept) in its current state.
bool known_fine(const fs::path& path, std::optional<JsonKind> need) {
    const auto now = stamp_of(path);
    if (!now) return false;
    const std::lock_guard<std::mutex> lock(known_mutex);
    const auto it = known_files.find(path);
    if (it == known_files.end() || !(it->second.stamp == *now)) return false;
    // What a link leads to may change without the link: only a kept link is known.
    if (!now->link.empty()) return it->second.kept;
    // A kept file passes whatever is needed, as its contents already stand in a backup. Otherwise
    // the noted type must fit, and a caller without a need accepts any type.
    return it->second.kept || !need || type_fits(it->second.type, *need);
}

}  // namespace

void remember_parseable(const fs::path& path) {
    // Its callers write the game database, an object.
    remember_known(path, stamp_of(path), json::value_t::object, false);
}

std::string backup_timestamp() {
    const std::tm tm = local_tm(std::time(nullptr));
    char buf[32];
    // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so a fixed
    // word stands in.
    if (std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm) == 0) return "backup";
    return buf;
}

std::optional<fs::path> backup_file(const fs::path& path) {
    std::string ignored;
    return backup_file(path, ignored);
}

std::optional<fs::path> backup_file(const fs::path& path, std::string& error) {
    const auto fail = [&](const std::string& why) -> std::optional<fs::path> {
        error = why;
        return std::nullopt;
    };
    std::error_code ec;
    const auto st = fs::symlink_status(path, ec);
    if (ec) return fail(ec.message());
    // A link is backed up as a link; the file it leads to is not copied.
    const bool link = st.type() == fs::file_type::symlink;
    if (!link && st.type() != fs::file_type::regular) {
        if (st.type() == fs::file_type::not_found) return fail("no such file");
        return fail(st.type() == fs::file_type::directory ? "it is a folder" : "it is not a regular file");
    }
    const fs::path first = fs::path(path) += ".bak-" + backup_timestamp();
    fs::path dst = first;
    // A second backup within the same second gets "-2" after its time, the next one "-3".
    // symlink_status makes a link that leads nowhere count as a taken name too.
    for (int n = 2; fs::exists(fs::symlink_status(dst, ec)) && n < 1000; ++n) dst = fs::path(first) += "-" + std::to_string(n);
    if (link) fs::copy_symlink(path, dst, ec);
    else fs::copy_file(path, dst, fs::copy_options::none, ec);
    if (ec) {
        // A copy that failed half-way is not left behind.
        std::error_code ignore;
        if (!link && fs::is_regular_file(fs::symlink_status(dst, ignore))) fs::remove(dst, ignore);
        return fail(ec.message());
    }
    if (!link) {
        // The copy takes over the time stamp of the original. Failing to set it does not fail the
        // backup.
        const auto mtime = fs::last_write_time(path, ec);
        if (!ec) fs::last_write_time(dst, mtime, ec);
    }
    // Nothing was parsed here, hence the discarded type; the kept flag alone lets known_fine pass
    // this state.
    remember_known(path, stamp_of(path), json::value_t::discarded, true);
    return dst;
}

// Returns the path of the copy, or nothing when none was needed: the file is missing, known, or
// fits `need`. Without a `need` it is enough that the file can be read.
std::optional<fs::path> keep_before_replace(const fs::path& path, std::optional<JsonKind> need) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return std::nullopt;
    if (known_fine(path, need)) return std::nullopt;
    std::string why;
    if (need) {
        const JsonLoad loaded = _safe_load_json(path);
        if (loaded.ok && type_fits(loaded.value.type(), *need)) return std::nullopt;
        // By now a copy is certain to be tried; the probe only picks the reason to tell, setting a
        // file that cannot be read apart from one of the wrong type or one that does not parse.
        const FileBytes probe = probe_regular_file(path);
        if (!probe.bytes) why = probe.error;
        else if (loaded.ok)
            why = path_to_utf8(path) + " holds " + type_name(loaded.value.type()) + " where " + kind_name(*need) + " is needed";
        else why = path_to_utf8(path) + " does not parse: " + loaded.error;
    } else {
        const FileBytes probe = probe_regular_file(path);
        if (probe.bytes) return std::nullopt;
        why = probe.error;
    }
    std::string copy_error;
    const auto kept = backup_file(path, copy_error);
    if (!kept)
        throw std::runtime_error(why + "; no copy of it could be made (" + copy_error +
                                 "), so it was left as it is and nothing was written");
    return kept;
}

// Asks nothing first, unlike keep_before_replace: each successful call leaves one more copy, even
// of a file kept before.
fs::path keep_copy(const fs::path& path) {
    std::string copy_error;
    const auto kept = backup_file(path, copy_error);
    if (!kept)
        throw std::runtime_error(path_to_utf8(path) +
                                 " holds what this program would change without understanding it; no copy of it could be "
                                 "made (" + copy_error + "), so it was left as it is and nothing was written");
    return *kept;
}

void UnknownParts::note(const json::json_pointer& where, const json& value) { parts_.emplace_back(where, value); }

std::optional<fs::path> UnknownParts::keep_before_rewrite(const fs::path& path, const json& next) {
    const auto same = [&](const std::pair<json::json_pointer, json>& part) {
        // contains comes first because at throws for a place that is gone; a removed part thus
        // counts as changed.
        return next.contains(part.first) && next.at(part.first) == part.second;
    };
    // Also true when nothing was noted, so such a document is rewritten without a copy.
    if (std::all_of(parts_.begin(), parts_.end(), same)) return std::nullopt;
    std::error_code ec;
    std::optional<fs::path> copy;
    // keep_copy throws before anything is erased below, so after a failure the parts are still
    // noted for the next try. With no file on disk there is nothing to copy, and the changed parts
    // are dropped all the same.
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) copy = keep_copy(path);
    // The copy holds the parts this write changes; only the others are left
    // to look after.
    parts_.erase(std::remove_if(parts_.begin(), parts_.end(), [&](const auto& part) { return !same(part); }),
                 parts_.end());
    return copy;
}

// Parts at /lamps/3/mode and /lamps/4 give "lamps" once; keys come in the order they were first
// noted.
std::vector<std::string> UnknownParts::top_keys() const {
    std::vector<std::string> keys;
    for (const auto& [where, value] : parts_) {
        json::json_pointer top = where;
        // An empty pointer means the whole document, which has no key to name.
        if (top.empty()) continue;
        while (!top.parent_pointer().empty()) top = top.parent_pointer();
        if (std::find(keys.begin(), keys.end(), top.back()) == keys.end()) keys.push_back(top.back());
    }
    return keys;
}

bool json_type_fits(const json& value, JsonType type) {
    switch (type) {
    case JsonType::text: return value.is_string();
    case JsonType::number: return value.is_number();
    // A float without a fraction passes: 3.0 cut to 3 is still equal, while 3.5 cut to 3 is not.
    case JsonType::integer:
        return value.is_number_integer() || value.is_number_unsigned() ||
               (value.is_number_float() && value.get<double>() == static_cast<double>(static_cast<long long>(value.get<double>())));
    case JsonType::boolean: return value.is_boolean();
    case JsonType::object: return value.is_object();
    case JsonType::list: return value.is_array();
    }
    return false;
}

// Example: with only "name" listed as text, {"name": 5, "x": 1} has both members noted when `open`
// is false, but just "name" when it is true, since `open` excuses unlisted members and not wrong
// types.
void note_unknown_members(const json& object, const json::json_pointer& at, std::initializer_list<MemberType> members,
                          bool open, UnknownParts& out) {
    if (!object.is_object()) {
        // Without members to go through, the whole value is noted at its own place.
        out.note(at, object);
        return;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        const MemberType* listed = nullptr;
        for (const MemberType& m : members)
            if (it.key() == m.key) listed = &m;
        // The key is added as one step of the pointer, so a "/" inside it does not split it.
        if (listed ? !json_type_fits(it.value(), listed->type) : !open) out.note(at / it.key(), it.value());
    }
}

// Any top-level type passes here, and as in keep_before_replace a failed copy throws.
std::optional<fs::path> backup_if_unparseable(const fs::path& path) { return keep_before_replace(path, JsonKind::any); }

}  // namespace vx

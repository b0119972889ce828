#include "vx/json_io.hpp"

#include "vx/file_keeping.hpp"
#include "vx/file_stamp.hpp"
#include "vx/file_lock.hpp"
#include "vx/file_text.hpp"
#include "vx/user_path.hpp"
#include "vx/text.hpp"

#include "file_write_steps.hpp"
#include "json_kept_record.hpp"
#include "json_value_builder.hpp"
#include "vx/json_file_form.hpp"
#include "vx/json_parts.hpp"
#include "vx/json_skim.hpp"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace vx {

namespace detail {

bool ValueBuilder::open() {
    if (outer_ + opens_.size() >= static_cast<std::size_t>(MAX_JSON_DEPTH))
        throw std::runtime_error("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    opens_.push_back({values_.size(), keys_.size()});
    return true;
}

void ValueBuilder::add(json&& v) {
    if (opens_.empty()) built_ = std::move(v);
    else values_.push_back(std::move(v));
}

bool ValueBuilder::end_object() {
    const Open o = opens_.back();
    opens_.pop_back();
    json made(json::value_t::object);
    auto& members = made.get_ref<json::object_t&>();
    members.reserve(values_.size() - o.values_from);
    for (std::size_t i = o.values_from, k = o.keys_from; i < values_.size(); ++i, ++k)
        members[std::move(keys_[k])] = std::move(values_[i]);
    keys_.resize(o.keys_from);
    values_.resize(o.values_from);
    return added(std::move(made));
}

bool ValueBuilder::end_array() {
    const auto from = static_cast<std::ptrdiff_t>(opens_.back().values_from);
    opens_.pop_back();
    json::array_t items(std::make_move_iterator(values_.begin() + from), std::make_move_iterator(values_.end()));
    values_.erase(values_.begin() + from, values_.end());
    return added(json(std::move(items)));
}

}  // namespace detail

namespace {

constexpr auto kReplace = json::error_handler_t::replace;

// Files this process last saw hold valid JSON, by their size and time stamp,
// with the top-level type they held: a writer about to replace one of them
// need not parse it again (the game database runs to tens of megabytes). A
// file kept by a backup is noted too, so that the write that follows (or the
// next one while nobody touched the file) makes no second copy.
struct Seen {
    FileStamp stamp;   // a regular file's
    std::string link;  // a symbolic link's target; empty for a regular file
    bool operator==(const Seen&) const = default;
};

struct KnownJson {
    Seen stamp;
    json::value_t type = json::value_t::null;
    bool kept = false;
};

std::optional<Seen> stamp_of(const fs::path& path) {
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
    if (!stamp.exists) return std::nullopt;
    return Seen{stamp, {}};
}

std::mutex known_mutex;
std::map<fs::path, KnownJson> known_files;

void remember_known(const fs::path& path, const std::optional<Seen>& stamp, json::value_t type, bool kept) {
    const std::lock_guard<std::mutex> lock(known_mutex);
    if (stamp) known_files[path] = KnownJson{*stamp, type, kept};
    else known_files.erase(path);
}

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
    return it->second.kept || !need || type_fits(it->second.type, *need);
}

JsonKind kind_of(const json& value) {
    if (value.is_object()) return JsonKind::object;
    if (value.is_array()) return JsonKind::array;
    return JsonKind::any;
}

// The game database's members found by the skim, each value parsed by the
// library on its own, in parts at once where the text is large, with each
// member's text where it is the member's file form one level deep at
// `indent`. False where the library is to read the whole text (for its error
// texts): not an object, an empty one, or anything it refuses.
bool read_object_members(std::string_view body, int indent, const KeptOfMember& kept, json& out,
                         std::vector<std::string_view>& forms) {
    const unsigned parts = part_count(body.size());
    Skim skim = skim_object(TextWindows(body), {}, parts);
    if (skim.stop != Skim::Stop::closed || skim.members.empty()) return false;
    const std::size_t n = skim.members.size();
    std::vector<json> values(n);
    std::vector<std::string_view> texts(n);
    std::atomic<bool> refused{false};
    run_parts(parts, [&](std::size_t part) {
        std::string written;
        try {
            for (std::size_t i = n * part / parts; i < n * (part + 1) / parts && !refused; ++i) {
                const std::string_view text = body.substr(skim.members[i].from, skim.members[i].to - skim.members[i].from);
                // The library skips a byte-order mark at the start of what it
                // reads, which inside a text is no JSON at all.
                if (text.front() == '\xEF') throw std::runtime_error("byte-order mark inside the text");
                if (kept.make) {
                    // Only the parts asked for are built where the text is
                    // kept; a text that is not its file form is read again whole.
                    json parts;
                    if (detail::read_kept_value(text, kept.parts, indent, 1, parts)) {
                        texts[i] = text;
                        values[i] = kept.make(std::move(parts));
                        continue;
                    }
                }
                detail::ValueBuilder builder(1);
                json::sax_parse(text.begin(), text.end(), &builder);
                values[i] = builder.take();
                if (kept.make) continue;
                written.clear();
                append_file_form(written, values[i], indent, 1);
                if (written == text) texts[i] = text;
            }
        } catch (...) {
            refused = true;  // the library says why, or runs out of memory itself
        }
    });
    if (refused) return false;
    json made(json::value_t::object);
    auto& members = made.get_ref<json::object_t&>();
    members.reserve(n);
    forms.clear();
    forms.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A key given again keeps its first place and takes the last value.
        const auto [at, added] = members.emplace(std::move(skim.members[i].key), std::move(values[i]));
        if (!added) at->second = std::move(values[i]);
        forms.resize(members.size());
        forms[static_cast<std::size_t>(at - members.begin())] = texts[i];
    }
    out = std::move(made);
    return true;
}

// The text as the library reads it (one byte-order mark at its start
// skipped), with its error texts. `forms`, when given, gets each member's
// text where the game database's reading keeps it.
JsonLoad parse_body(std::string_view body, std::vector<std::string_view>* forms, int indent,
                    const KeptOfMember& kept = {}) {
    JsonLoad r;
    try {
        // The parser stops at a NUL byte as if the text ended there, so a
        // valid object followed by NUL and junk would pass; JSON never holds one.
        if (const auto nul = body.find('\0'); nul != std::string_view::npos)
            throw std::runtime_error("invalid byte 0x00 at offset " + std::to_string(nul));
        if (!forms || !read_object_members(body, indent, kept, r.value, *forms)) {
            detail::ValueBuilder reader;
            json::sax_parse(body.begin(), body.end(), &reader);
            r.value = reader.take();
            if (forms) forms->assign(r.value.is_object() ? r.value.size() : 0, std::string_view());
        }
        r.ok = true;
    } catch (const std::exception& e) {
        r.ok = false;
        r.value = nullptr;
        r.error = e.what();
        if (forms) forms->clear();
    }
    return r;
}

// Reads the file and hands its bytes to `parse`; a file read whole and valid
// is remembered as such when nothing replaced it while it was read.
template <class Parse>
JsonLoad load_file(const fs::path& path, Parse&& parse) {
    try {
        const auto before = stamp_of(path);
        FileBytes text = read_regular_file(path);
        if (!text.bytes) {
            JsonLoad r;
            r.error = text.error;
            return r;
        }
        JsonLoad r = parse(std::move(*text.bytes));
        if (r.ok && before && before->link.empty() && stamp_of(path) == before) remember_known(path, before, r.value.type(), false);
        return r;
    } catch (const std::exception& e) {
        JsonLoad r;
        r.error = e.what();
        return r;
    }
}

}  // namespace

void remember_parseable(const fs::path& path) {
    // Only JSON writers call this, and they write objects or lists; the type
    // is read back from the cache entry the caller's value left, if any.
    remember_known(path, stamp_of(path), json::value_t::object, false);
}

JsonLoad parse_json_text(const std::string& text) { return parse_body(text, nullptr, 0); }

JsonLoad _safe_load_json(const fs::path& path) {
    return load_file(path, [](std::string bytes) { return parse_json_text(bytes); });
}

JsonObjectFile load_json_object_file(const fs::path& path, int indent, const KeptOfMember& kept) {
    JsonObjectFile file;
    file.load = load_file(path, [&](std::string bytes) {
        auto text = std::make_shared<const std::string>(std::move(bytes));
        JsonLoad r = parse_body(*text, &file.member_forms, indent, kept);
        file.text = std::move(text);
        return r;
    });
    return file;
}

std::string dump_file_form(const json& value, int indent) {
    return value.dump(indent, ' ', true, kReplace);
}

void write_json_file(const fs::path& path, const json& value, int indent, Sharing sharing) {
    const std::string text = dump_file_form(value, indent);
    detail::write_file_atomic(path, {text}, sharing, [&] { keep_before_replace(path, kind_of(value)); },
                              [&] { remember_known(path, stamp_of(path), value.type(), false); });
}

void _safe_write_json(const fs::path& path, const json& value) { write_json_file(path, value, 2); }

std::string backup_timestamp() {
    const std::tm tm = local_tm(std::time(nullptr));
    char buf[32];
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
    const bool link = st.type() == fs::file_type::symlink;
    if (!link && st.type() != fs::file_type::regular) {
        if (st.type() == fs::file_type::not_found) return fail("no such file");
        return fail(st.type() == fs::file_type::directory ? "it is a folder" : "it is not a regular file");
    }
    const fs::path first = fs::path(path) += ".bak-" + backup_timestamp();
    fs::path dst = first;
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
        const auto mtime = fs::last_write_time(path, ec);
        if (!ec) fs::last_write_time(dst, mtime, ec);
    }
    remember_known(path, stamp_of(path), json::value_t::discarded, true);
    return dst;
}

std::optional<fs::path> keep_before_replace(const fs::path& path, std::optional<JsonKind> need) {
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return std::nullopt;
    if (known_fine(path, need)) return std::nullopt;
    std::string why;
    if (need) {
        const JsonLoad loaded = _safe_load_json(path);
        if (loaded.ok && type_fits(loaded.value.type(), *need)) return std::nullopt;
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
        return next.contains(part.first) && next.at(part.first) == part.second;
    };
    if (std::all_of(parts_.begin(), parts_.end(), same)) return std::nullopt;
    std::error_code ec;
    std::optional<fs::path> copy;
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) copy = keep_copy(path);
    // The copy holds the parts this write changes; only the others are left
    // to look after.
    parts_.erase(std::remove_if(parts_.begin(), parts_.end(), [&](const auto& part) { return !same(part); }),
                 parts_.end());
    return copy;
}

std::vector<std::string> UnknownParts::top_keys() const {
    std::vector<std::string> keys;
    for (const auto& [where, value] : parts_) {
        json::json_pointer top = where;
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
    case JsonType::integer:
        return value.is_number_integer() || value.is_number_unsigned() ||
               (value.is_number_float() && value.get<double>() == static_cast<double>(static_cast<long long>(value.get<double>())));
    case JsonType::boolean: return value.is_boolean();
    case JsonType::object: return value.is_object();
    case JsonType::list: return value.is_array();
    }
    return false;
}

void note_unknown_members(const json& object, const json::json_pointer& at, std::initializer_list<MemberType> members,
                          bool open, UnknownParts& out) {
    if (!object.is_object()) {
        out.note(at, object);
        return;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        const MemberType* listed = nullptr;
        for (const MemberType& m : members)
            if (it.key() == m.key) listed = &m;
        if (listed ? !json_type_fits(it.value(), listed->type) : !open) out.note(at / it.key(), it.value());
    }
}

std::optional<fs::path> backup_if_unparseable(const fs::path& path, JsonKind need) {
    return keep_before_replace(path, need);
}

std::optional<fs::path> backup_if_unparseable(const fs::path& path) { return keep_before_replace(path, JsonKind::any); }

void merge_write_json_object(const fs::path& path, const json& updates, int indent) {
    detail::refuse_read_only(path);
    // Another program's merge-write may not fall between this re-read and
    // the rename, or one of the two saves would be lost.
    FileWriteLock lock(path);
    json current = json::object();
    JsonLoad loaded = _safe_load_json(path);
    if (loaded.ok && loaded.value.is_object()) current = std::move(loaded.value);
    // Such a file holds switches, numbers and texts; a list or an object
    // under a key is something this program does not understand, kept in a
    // copy before an update replaces it.
    bool replaces_unknown = false;
    for (auto it = updates.begin(); it != updates.end(); ++it) {
        const auto have = current.find(it.key());
        if (have != current.end() && have->is_structured() && *have != it.value()) replaces_unknown = true;
        current[it.key()] = it.value();
    }
    if (replaces_unknown) keep_copy(path);
    // A file that did not read as an object is kept (or the write refused) here.
    write_json_file(path, current, indent);
    lock.wrote();
}

}  // namespace vx

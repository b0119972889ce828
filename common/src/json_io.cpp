#include "vx/json_io.hpp"

#include "vx/file_lock.hpp"
#include "vx/file_text.hpp"

#include "file_write_steps.hpp"
#include "json_kept_record.hpp"
#include "known_files.hpp"
#include "json_value_builder.hpp"
#include "vx/json_file_form.hpp"
#include "vx/json_parts.hpp"
#include "vx/json_skim.hpp"

#include <atomic>
#include <memory>
#include <stdexcept>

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

using detail::remember_known;
using detail::stamp_of;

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

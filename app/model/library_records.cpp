/*
 * Tracks changes to named records so that a program and a shared file can both change them.
 * `record_edits` compares the last saved copy with the current one, and `apply_record_edits`
 * replays the differences on another document. After a write, `follow_written` brings memory and
 * the saved copy into line with the file's content, while `forget_saved` takes edits back out of
 * the saved copy.
 */
#include "library_records.hpp"

#include <initializer_list>

#include "vx/keyed_records.hpp"

namespace vx::app {

namespace {

// The static object outlives the call, so returning a reference to it is valid.
const json& object_or_empty(const json& v) {
    static const json empty = json::object();
    return v.is_object() ? v : empty;
}

// Nullopt means the name is absent, which differs from a record stored as JSON null.
std::optional<json> member(const json& doc, const std::string& name) {
    const json& obj = object_or_empty(doc);
    const auto it = obj.find(name);
    if (it == obj.end()) return std::nullopt;
    return *it;
}

}  // namespace

// An edit without `before` is an addition, one without `after` a removal. From {a:1, b:2} to {a:1,
// c:3} the edits are: c added, then b removed.
std::vector<RecordEdit> record_edits(const json& saved, const json& now) {
    std::vector<RecordEdit> edits;
    const json& before = object_or_empty(saved);
    const json& after = object_or_empty(now);
    for (auto it = after.begin(); it != after.end(); ++it) {
        const auto was = before.find(it.key());
        if (was != before.end() && *was == it.value()) continue;
        edits.push_back({it.key(), was == before.end() ? std::nullopt : std::optional<json>(*was), it.value()});
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) edits.push_back({it.key(), it.value(), std::nullopt});
    return edits;
}

void apply_record_edits(json& doc, const std::vector<RecordEdit>& edits) {
    if (!doc.is_object()) doc = json::object();
    for (const RecordEdit& e : edits) put_keyed_record(doc, e.name, e.after);
}

void follow_written(json& memory, json& saved, const json& written, const std::set<std::string>& still_saving) {
    if (!memory.is_object()) memory = json::object();
    if (!saved.is_object()) saved = json::object();
    // Names are gathered up front because the loop below changes two of the documents.
    std::set<std::string> names;
    for (const json* doc : std::initializer_list<const json*>{&object_or_empty(written), &memory, &saved})
        for (auto it = doc->begin(); it != doc->end(); ++it) names.insert(it.key());
    for (const std::string& name : names) {
        // Names still being saved keep both their memory and saved values for now.
        if (still_saving.count(name)) continue;
        const std::optional<json> mine = member(memory, name);
        const bool changed_since = mine != member(saved, name);
        const std::optional<json> theirs = member(written, name);
        // A record unchanged since the last save follows the file. With saved 1 and file 3, memory
        // 1 becomes 3, but memory 2 stays 2 and remains a pending edit against the new saved value
        // 3.
        if (!changed_since) put_keyed_record(memory, name, theirs);
        put_keyed_record(saved, name, theirs);
    }
    // The file's order, the program's own new records after it.
    json ordered = json::object();
    for (auto it = object_or_empty(written).begin(); it != object_or_empty(written).end(); ++it)
        if (const auto m = member(memory, it.key())) ordered[it.key()] = *m;
    for (auto it = memory.begin(); it != memory.end(); ++it)
        if (!ordered.contains(it.key())) ordered[it.key()] = it.value();
    memory = std::move(ordered);
}

void forget_saved(json& saved, const std::vector<RecordEdit>& edits) {
    // Goes back only where the saved copy still holds this edit's result; a name that has moved on
    // since is left alone.
    for (const RecordEdit& e : edits)
        if (member(saved, e.name) == e.after) put_keyed_record(saved, e.name, e.before);
}

}  // namespace vx::app

/*
 * Makes, checks and applies field-level edits of a JSON record. change_between and field_set build
 * a change from the loaded values, conflicts_of holds it against the record as the file has it
 * now, settle_conflict rewrites a disputed field by the operator's answer, and apply_change writes
 * the fields in list order. A conflict refers to its field by index, so the list must not be
 * reordered between conflicts_of and settle_conflict.
 */
#include "record_change.hpp"

namespace vx::app {

namespace {

// Takes the pointer by copy and empties it from the end, hence the insert at the front; the root
// gives an empty list.
std::vector<std::string> steps_of(json::json_pointer path) {
    std::vector<std::string> steps;
    for (; !path.empty(); path.pop_back()) steps.insert(steps.begin(), path.back());
    return steps;
}

// The value at `path` of `record`; nothing where a step is missing or not an object.
std::optional<json> value_at(const json& record, const json::json_pointer& path) {
    if (path.empty()) return record;
    const json* at = &record;
    for (const std::string& step : steps_of(path)) {
        if (!at->is_object()) return std::nullopt;
        const auto it = at->find(step);
        if (it == at->end()) return std::nullopt;
        at = &*it;
    }
    return *at;
}

}  // namespace

std::vector<FieldConflict> conflicts_of(const json& record, const RecordChange& change) {
    std::vector<FieldConflict> out;
    for (std::size_t i = 0; i < change.fields.size(); ++i) {
        const FieldChange& f = change.fields[i];
        if (!f.was || f.only_if_absent) continue;
        const std::optional<json> now = value_at(record, f.path);
        // Absent equals absent here, so removing a field that is already gone is no conflict. With
        // was 1 and mine 2, a file holding 1 or 2 passes and a 3 is reported.
        if (now == *f.was || now == f.value) continue;
        out.push_back({i, f.name.empty() ? f.path.to_string() : f.name, f.value.value_or(json()), now.value_or(json())});
    }
    return out;
}

void apply_change(json& record, const RecordChange& change) {
    if (!record.is_object()) record = json::object();
    for (const FieldChange& f : change.fields) {
        if (f.only_if_absent && value_at(record, f.path)) continue;
        if (f.path.empty()) {  // the whole record
            record = f.value && f.value->is_object() ? *f.value : json::object();
            continue;
        }
        json* parent = &record;
        const std::vector<std::string> steps = steps_of(f.path);
        bool there = true;
        // Walks to the object that holds the last step. Setting /a/b on {"a": 5} first turns a
        // into {}, while removing /a/b there stops and leaves the 5.
        for (std::size_t s = 0; there && s + 1 < steps.size(); ++s) {
            const auto it = parent->find(steps[s]);
            if (!f.value) {  // a removal makes no parents
                there = it != parent->end() && it->is_object();
                if (there) parent = &*it;
                continue;
            }
            json& next = (*parent)[steps[s]];
            if (!next.is_object()) next = json::object();
            parent = &next;
        }
        if (!there) continue;
        if (f.value) (*parent)[steps.back()] = *f.value;
        else parent->erase(steps.back());
    }
}

void settle_conflict(RecordChange& change, const FieldConflict& conflict, bool keep_mine) {
    if (conflict.field >= change.fields.size()) return;
    FieldChange& f = change.fields[conflict.field];
    if (keep_mine) {
        f.was.reset();
    } else {
        // The file's value is what the window now keeps: nothing to write.
        f.value = conflict.theirs.is_null() ? std::optional<json>() : std::optional<json>(conflict.theirs);
        f.was.reset();
        // The field keeps its place in the list, so the indexes held by other conflicts stay
        // valid.
        f.only_if_absent = true;
    }
}

namespace {

// Walks both values side by side and adds a field per difference; a null pointer means absent.
// {"a": 1, "b": {"c": 2}} against {"a": 1, "b": {"c": 3}} adds only /b/c.
void add_differences(RecordChange& change, const json::json_pointer& at, const json* before, const json* after,
                     bool compare) {
    if (before && after && *before == *after) return;
    if (before && after && before->is_object() && after->is_object()) {
        for (auto it = after->begin(); it != after->end(); ++it) {
            const auto was = before->find(it.key());
            add_differences(change, at / it.key(), was == before->end() ? nullptr : &*was, &it.value(), compare);
        }
        for (auto it = before->begin(); it != before->end(); ++it)
            if (!after->contains(it.key())) add_differences(change, at / it.key(), &it.value(), nullptr, compare);
        return;
    }
    // An object new here is its members, each a field: what another writer
    // (or an earlier change still being written) put under it stays.
    if (!before && after && after->is_object() && !after->empty() && !at.empty()) {
        for (auto it = after->begin(); it != after->end(); ++it)
            add_differences(change, at / it.key(), nullptr, &it.value(), compare);
        return;
    }
    // Reached by scalars, arrays, changes of type, removals, and a new empty object, which has no
    // members to stand for it.
    FieldChange f;
    f.path = at;
    if (after) f.value = *after;
    // An absent before still sets was, with nothing inside, so a field that another writer adds
    // meanwhile can be reported.
    if (compare) f.was = before ? std::optional<json>(*before) : std::nullopt;
    f.name = at.to_string();
    change.fields.push_back(std::move(f));
}

}  // namespace

// Anything but an object is replaced by {}, so the root is compared by members and no field for
// the whole record comes out.
RecordChange change_between(const std::string& key, const json& before, const json& after, bool compare) {
    RecordChange change{key, {}};
    const json empty = json::object();
    add_differences(change, json::json_pointer(), before.is_object() ? &before : &empty,
                    after.is_object() ? &after : &empty, compare);
    return change;
}

std::string field_conflict_question(const FieldConflict& conflict, const std::string& key) {
    const auto text = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
    return "'" + conflict.name + "' of '" + key + "' was saved elsewhere since it was loaded.\n\nYours: " +
           text(conflict.mine) + "\nSaved elsewhere: " + text(conflict.theirs) +
           "\n\nKeep yours? (No keeps the value saved elsewhere.)";
}

FieldChange field_set(const json& loaded, json::json_pointer path, json value, std::string name) {
    FieldChange f;
    // Has to run before path is moved away on the next line.
    f.was = value_at(loaded, path);
    f.path = std::move(path);
    f.value = std::move(value);
    f.name = std::move(name);
    return f;
}

}  // namespace vx::app

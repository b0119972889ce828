#pragma once
// A change of one game record as a window makes it: the fields it changed,
// each at its place in the record, with the value the window loaded there.
// The catalogue applies it to the record as the file holds it at the time of
// the write, so a field another writer saved meanwhile and this window left
// alone stays as that writer left it.
//
//   {key "sf2", fields [{/vendor "Capcom" was "Capcom Co."}, {/profile/lighting_policy "AUTO"}]}

#include <optional>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

struct FieldChange {
    json::json_pointer path;    // the root: the whole record
    std::optional<json> value;  // nothing: the field is removed
    // The value the window loaded (absent: it was not there); not set: the
    // change is not compared, the operator chose it over any other.
    std::optional<std::optional<json>> was;
    // Written only where the record has nothing at `path` yet.
    bool only_if_absent = false;
    // How the window names the field when it asks about it.
    std::string name;
};

struct RecordChange {
    std::string key;  // any case: the record lands under game_key(key)
    std::vector<FieldChange> fields;
};

// A field this change and another writer both changed, to different values.
struct FieldConflict {
    std::size_t field = 0;  // its place in RecordChange::fields
    std::string name;
    json mine, theirs;      // null where the field is absent
};

// The fields of `change` that `record` holds otherwise than the window
// loaded them and otherwise than the window sets them.
std::vector<FieldConflict> conflicts_of(const json& record, const RecordChange& change);

// The change applied to `record` (made an object when it is not one); the
// other fields stay. Parents that are not objects are made objects.
void apply_change(json& record, const RecordChange& change);

// The operator's answer to one conflict: keep mine writes the field whatever
// the file holds; keep theirs leaves the file's value.
void settle_conflict(RecordChange& change, const FieldConflict& conflict, bool keep_mine);

// The fields in which `after` differs from `before`, as a change of the
// record `key`: objects compared member by member, anything else whole.
// Compared with `before` (asking where another writer changed one too) when
// `compare`.
RecordChange change_between(const std::string& key, const json& before, const json& after, bool compare);

// The question that asks the operator about a conflict of the record `key`;
// Yes keeps the operator's value.
std::string field_conflict_question(const FieldConflict& conflict, const std::string& key);

// A field set to `value`, compared with what the window loaded at `path` of
// `loaded`.
FieldChange field_set(const json& loaded, json::json_pointer path, json value, std::string name = {});

}  // namespace vx::app

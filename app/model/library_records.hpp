#pragma once
// Record-wise saves of a name-keyed library file ({"name": record, ...}) that
// more than one program writes. A save carries only the records the program
// changed since its last save, each with what it held then; under the file's
// writer lock they go onto the file as it is there, so another program's
// records, added or changed meanwhile, stay:
//
//   saved {"Intro": A}, now {"Intro": A, "Outro": B}  -> edits [{Outro: - -> B}]
//   file  {"Intro": A, "Fade": C} + edits           -> {"Intro": A, "Fade": C, "Outro": B}

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

struct RecordEdit {
    std::string name;
    std::optional<json> before;  // nothing: it was not there
    std::optional<json> after;   // nothing: it goes
};

// The records in which `now` differs from `saved` (both name-keyed objects;
// anything else reads as empty), in the order of `now`, then the removed ones.
std::vector<RecordEdit> record_edits(const json& saved, const json& now);

// `edits` applied to `doc` (made an object when it is not one); the other
// records stay where they are, a new one goes last.
void apply_record_edits(json& doc, const std::vector<RecordEdit>& edits);

// A program's library after one of its saves wrote `written`: what the
// program has changed since its last save (where `memory` differs from
// `saved`) and the records of its saves still under way (`still_saving`)
// are kept, everything else is taken from `written`. `saved` follows
// `written` alike, so the changes kept go into the next save.
void follow_written(json& memory, json& saved, const json& written, const std::set<std::string>& still_saving);

// A save that failed: its records are not on disk, so the next save carries
// them again (unless the program has changed them again since).
void forget_saved(json& saved, const std::vector<RecordEdit>& edits);

}  // namespace vx::app

#pragma once
// The kept records of a large object (the game database): whether a
// member's text is its file form, and the parts of it a reader asked for,
// found in one walk over the text in the writer's layout. Only the texts with
// escapes or beyond ASCII, numbers the standard library cannot read, and the
// lists a reader builds go to the library; the bulk of a record is never
// tokenized.

#include <string_view>

#include "vx/json_io.hpp"

namespace vx::detail {

// `text` (a value `level` levels deep) read for the parts `parts` names into
// `built`; false when the text is not the value's file form at `indent` (the
// caller then reads it whole). Throws what the library throws for a value it
// refuses.
bool read_kept_value(std::string_view text, const JsonParts& parts, int indent, int level, json& built);

}  // namespace vx::detail

#pragma once
// The quick reader behind parse_json_text: the text read straight from one
// buffer into the value, without the library's lexer copying every token.
// It takes only what the library's reader takes and builds the same value
// (the same number kinds, a key given twice keeping its first place and its
// last value); on anything else, and on nesting deeper than the readers'
// limit, it gives up and the library's reader reads the text again, so that
// every error keeps its text.
//
// A top-level object can also be read with the text of each member as the
// file holds it, where that text already is the member's file form (as
// append_file_form gives it one level deep): a writer that keeps each
// member's file form then takes it from the file instead of writing it out
// again. A large object written in the file form is read on several threads,
// its members shared out at the lines where members begin.

#include <string_view>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::detail {

// The value of `text`; false when the quick reader gives up.
bool fast_read_json(std::string_view text, json& out);

// The same for a text that holds an object, with each member's file form at
// `indent` (2 or 4) where the text holds it, in the object's member order
// (empty where it does not); false when the text is not an object or the
// reader gives up.
bool fast_read_json_object(std::string_view text, int indent, json& out, std::vector<std::string_view>& forms);

}  // namespace vx::detail

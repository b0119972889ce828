#pragma once
// The JSON file form (indent 2 or 4, ": " after keys, keys in memory order,
// every non-ASCII character escaped as \uXXXX, invalid UTF-8 replaced by
// \ufffd, no trailing newline), written straight into one buffer. Byte for
// byte what the JSON library's own dump gives, several times faster: the
// game database of a large installation is tens of megabytes, and the
// library's dump writes it one character at a time.

#include <string>

#include "vx/json_io.hpp"

namespace vx {

// For a writer that keeps the text of unchanged members between writes: a
// value as it appears `level` levels deep (indent >= 0), and an object key in
// its quoted, escaped form. A byte array (which no parsed file
// holds) throws std::runtime_error.
void append_file_form(std::string& out, const json& value, int indent, int level);
void append_file_form_key(std::string& out, const std::string& key);

}  // namespace vx

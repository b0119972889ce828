#pragma once
// The short forms trace and log lines quote values in, so that one long
// request or reply cannot flood a log.

#include <cstddef>
#include <string>

#include "vx/json_io.hpp"

namespace vx {

// Cuts a text longer than `limit` characters (code points) to its first
// `limit` ones followed by "...(<full length> chars)".
std::string shorten_text(const std::string& text, std::size_t limit);

// Compact JSON with keys sorted by code point, no blanks, non-ASCII kept (bad
// UTF-8 replaced), cut by shorten_text.
std::string _short_json(const json& value, std::size_t limit = 1200);

}  // namespace vx

#pragma once
// UTF-8 text as the programs print and trace it: every line they write is
// valid UTF-8, whatever bytes a request or a file carried.

#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

// Invalid sequences replaced by U+FFFD: a broken sequence once, its longest
// valid beginning included, and decoding resumes at the byte that broke it.
std::string utf8_repaired(std::string_view bytes);

// Invalid sequences dropped (the same sequences utf8_repaired replaces).
std::string utf8_dropped(std::string_view bytes);

// Whether the bytes hold no invalid sequence (utf8_dropped would keep them all).
bool utf8_valid(std::string_view bytes);

// The length of the valid sequence that begins at bytes[i] (not ASCII); 0
// when the sequence there is broken.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i);

// Code points of a UTF-8 text.
std::size_t utf8_length(std::string_view text);

// The first `limit` code points of a UTF-8 text.
std::string utf8_prefix(std::string_view text, std::size_t limit);

}  // namespace vx

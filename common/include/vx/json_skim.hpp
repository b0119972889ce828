#pragma once
// The members of a large JSON object found without building any value: each
// member's key and the bytes of its value. Only the top level is read
// closely; a value is skipped by its brackets and strings alone (64 bytes at
// a time), so a fault inside one goes unnoticed here. A reader that takes a
// member's value parses its bytes with the JSON library, which then refuses
// what it refuses in a whole text. The game database is found so by the
// dispatcher, which wants a few records of it, and by the desktop, which
// keeps each record's text.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vx/json_parts.hpp"

namespace vx {

struct SkimMember {
    std::string key;            // as the library reads it
    std::size_t from = 0;       // the value's bytes in the text: [from, to)
    std::size_t to = 0;
    std::string text;           // those bytes, for a wanted member of a text read through windows
};

struct Skim {
    enum class Stop {
        broken,  // the text is not one JSON object
        cut,     // the text ended inside the object (or held nothing at all)
        closed,  // at the object's closing brace, with nothing but blanks after it
    };
    Stop stop = Stop::broken;
    // In text order; a key given twice is there twice.
    std::vector<SkimMember> members;
};

// The size of the pieces a text that is not at hand is read in: small enough
// to stay in the processor's cache.
inline constexpr std::size_t SKIM_CHUNK = 256 * 1024;

// Which members a skim hands out, with their bytes; without it, every member
// by its place alone (the text must be at hand to read it).
using SkimWanted = std::function<bool(const std::string& key)>;

// The object that `text` holds (one byte-order mark at its start skipped), in
// up to `parts` parts at once (json_parts.hpp); a text at hand is read where
// it lies unless `chunk` is given, else in pieces of `chunk` (0: SKIM_CHUNK).
Skim skim_object(const TextWindows& text, const SkimWanted& wanted, unsigned parts, std::size_t chunk = 0);

// In a text at hand, the end (just past it) of the value whose first byte
// lies at `at`, found as the skim finds a member's value; npos where it does
// not end. `plain`: the value is a text with no escape and no byte beyond
// ASCII, so the bytes between its quotes are the text.
std::size_t skim_value_end(std::string_view text, std::size_t at, bool& plain);

}  // namespace vx

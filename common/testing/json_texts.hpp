#pragma once
// JSON texts for differential tests of the readers against the JSON library:
// random values full of what readers get wrong (escapes, surrogates, UTF-8,
// number edges, keys given twice, deep nesting), laid out in the file form
// and in other ways, and edits of them that may break them. A large object
// in the file form carries traps for a reader that splits it at its member
// lines: members laid out by hand with keys at the split indentation inside
// them, keys given again in later parts, and line ends in CRLF.

#include <random>
#include <string>

#include "vx/json_io.hpp"

namespace vx::testing {

// What the library itself reads, or its error text.
JsonLoad library_read(const std::string& text);

class JsonTexts {
public:
    explicit JsonTexts(unsigned seed) : rng_(seed) {}

    // A value nested up to `depth` levels.
    json value(int depth);
    // A key or a text's content.
    std::string text();
    // The value in one of several layouts: the file form at indent 4 or 2,
    // one line, CRLF line ends, blanks of every kind between tokens.
    std::string layout(const json& v);
    // One edit: a byte removed, inserted or replaced, a piece repeated, or
    // the text cut short. Never a NUL byte.
    std::string mutate(std::string text);
    // An object of about `bytes` bytes in the file form at indent 4, with
    // the traps above, and a member "want" among its last.
    std::string database(std::size_t bytes, bool crlf);

    unsigned pick(unsigned n) { return static_cast<unsigned>(rng_() % n); }

private:
    std::mt19937 rng_;
};

}  // namespace vx::testing

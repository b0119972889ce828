#pragma once
// A large JSON object read in parts at once. Every writer of the suite puts
// each member of the game database's outermost object on a line of its own,
// at one indentation, so a part can begin at such a line: a line break, the
// indentation of the object's first key, and a quote. In a valid text a
// string holds no raw line break and deeper lines are indented further, so
// nothing else looks like it; where a text is not so written (or is broken), a
// part begins at the wrong place, and its reader sees it: a part counts only
// when the one before it ended exactly at the key it began with.

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace vx {

// A part is at least PART_BYTES long, and a text is read in MAX_PARTS parts
// at most, each on a thread of its own but the first.
inline constexpr std::size_t PART_BYTES = std::size_t{4} << 20;
inline constexpr unsigned MAX_PARTS = 4;

// How many parts a text of `size` bytes is read in.
unsigned part_count(std::size_t size);

// Where each part but the first begins (the opening quote of a key of the
// outermost object, in rising order), looked for near each part's share of
// the text; fewer when a share holds no such line, none when the text is
// not split at all.
std::vector<std::size_t> part_starts(std::string_view text, unsigned parts);

// Runs work(i) for every i below `count`: the first here, the others on
// threads of their own, all joined before it returns; a part for which no
// thread can be had runs here too. `work` must not let an exception out.
void run_parts(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace vx

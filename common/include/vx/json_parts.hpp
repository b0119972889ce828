#pragma once
// A large JSON object read in parts at once. Every writer of the suite puts
// each member of the game database's outermost object on a line of its own,
// at one indentation, so a part can begin at such a line: a line break, the
// indentation of the object's first key, and a quote. In a valid text a
// string holds no raw line break and deeper lines are indented further, so
// nothing else looks like it; where a text is not so written (or is broken), a
// part begins at the wrong place, and its reader sees it: a part counts only
// when the one before it ended exactly at the key it began with.
//
// The text is looked at through windows: where it lies (a text in memory, a
// mapped file), or read into a buffer (a file read with `pread`).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class TextWindows {
public:
    // Reads up to `max` bytes of the text from `offset` on into `dst`; 0 at its end.
    using ReadAt = std::function<std::size_t(char* dst, std::size_t max, std::size_t offset)>;

    // A text at hand; it must outlive the windows.
    explicit TextWindows(std::string_view text) : text_(text), size_(text.size()) {}
    // A text of `size` bytes read by `read_at`.
    TextWindows(ReadAt read_at, std::size_t size) : read_at_(std::move(read_at)), size_(size) {}

    std::size_t size() const { return size_; }
    bool at_hand() const { return !read_at_; }
    // The whole text, when it is at hand.
    std::string_view text() const { return text_; }

    // Up to `max` bytes from `offset` on into `dst`; 0 at the end.
    std::size_t read(char* dst, std::size_t max, std::size_t offset) const;
    // Up to `max` bytes from `offset` on: where they lie, or read into `buffer`.
    std::string_view window(std::size_t offset, std::size_t max, std::string& buffer) const;

private:
    std::string_view text_;
    ReadAt read_at_;
    std::size_t size_ = 0;
};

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
std::vector<std::size_t> part_starts(const TextWindows& text, unsigned parts);

// Runs work(i) for every i below `count`: the first here, the others on
// threads of their own, all joined before it returns; a part for which no
// thread can be had runs here too. `work` must not let an exception out.
void run_parts(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace vx

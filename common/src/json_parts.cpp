/*
 * Finds places where a large JSON object can be cut so that its parts are read at the same time,
 * and runs the work on them. The text lies in memory or comes through a read callback, and the
 * same calls serve both. The cuts are guessed from the layout alone, so skim_object checks that
 * each part ends where the next begins.
 */
#include "vx/json_parts.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "vx/owned_threads.hpp"

namespace vx {

std::size_t TextWindows::read(char* dst, std::size_t max, std::size_t offset) const {
    if (read_at_) return read_at_(dst, max, offset);
    if (offset >= size_) return 0;
    const std::size_t n = std::min(max, size_ - offset);
    std::memcpy(dst, text_.data() + offset, n);
    return n;
}

std::string_view TextWindows::window(std::size_t offset, std::size_t max, std::string& buffer) const {
    if (!read_at_) return offset >= size_ ? std::string_view() : text_.substr(offset, max);
    // The view returned points into `buffer` here, so the next call with the same buffer ends it.
    buffer.resize(max);
    buffer.resize(read_at_(buffer.data(), max, offset));
    return buffer;
}

unsigned part_count(std::size_t size) {
    return static_cast<unsigned>(std::clamp<std::size_t>(size / PART_BYTES, 1, MAX_PARTS));
}

std::vector<std::size_t> part_starts(const TextWindows& text, unsigned parts) {
    std::vector<std::size_t> starts;
    if (parts < 2) return starts;
    std::string buffer;
    const std::string_view head = text.window(0, 4096, buffer);
    // "{", a line break, then the indentation of the first key and its quote.
    const std::size_t brace = head.find('{');
    const std::size_t line = brace == std::string_view::npos ? brace : head.find('\n', brace);
    if (line == std::string_view::npos) return starts;
    const std::size_t key = head.find_first_not_of(" \t", line + 1);
    if (key == std::string_view::npos || key == line + 1 || head[key] != '"') return starts;
    // Copied, since the windows below reuse `buffer`. Deeper keys have more blanks before the
    // quote and do not match.
    const std::string mark(head.substr(line, key - line + 1));
    constexpr std::size_t WINDOW = 64 * 1024;
    for (unsigned i = 1; i < parts; ++i) {
        const std::size_t near = text.size() / parts * i;
        const std::size_t at = text.window(near, WINDOW, buffer).find(mark);
        if (at == std::string_view::npos) continue;
        // The key's quote, the mark's last byte: near 1000, at 20 and a mark of 4 bytes give 1023.
        const std::size_t start = near + at + mark.size() - 1;
        // Keeps the starts strictly ascending when two windows find the same key.
        if (start > (starts.empty() ? key : starts.back())) starts.push_back(start);
    }
    return starts;
}

void run_parts(std::size_t count, const std::function<void(std::size_t)>& work) {
    OwnedThreads threads;
    for (std::size_t i = 1; i < count; ++i) {
        try {
            threads.start([&work, i] { work(i); });
        } catch (const std::system_error&) {
            work(i);
        }
    }
    if (count > 0) work(0);
    // The threads hold `work` by reference, so they must end before this returns.
    threads.join_all();
}

}  // namespace vx

#include "cuevane/game_records.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "nested_skip.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vx::cuevane {

namespace {

// The database is read on every front-end event, and a large one is tens of
// megabytes. It is scanned where the file system keeps it, mapped; where it
// cannot be mapped it is read in chunks into one small buffer that stays in
// the processor's cache, as loading it whole into fresh memory costs more
// than the scan itself.
constexpr size_t CHUNK = 256 * 1024;

class Source {
public:
    using Fill = std::function<size_t(char*, size_t)>;  // bytes read; 0 at the end

    // `start`: where in the whole text the first byte filled lies.
    Source(Fill fill, size_t chunk, size_t start = 0)
        : fill_(std::move(fill)), chunk_(chunk ? chunk : CHUNK), buf_(new char[chunk_ + 128]), base_(start) {
        data_ = buf_.get();
    }
    // The whole text at hand, read from `start` on; it must outlive the scan.
    Source(std::string_view whole, size_t start) : data_(whole.data()), pos_(start), end_(whole.size()), eof_(true) {}

    // The place of the next byte in the whole text.
    size_t offset() const { return base_ + pos_; }

    // The next byte, or -1 at the end.
    int peek() {
        if (pos_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(data_[pos_]);
    }
    void advance() { ++pos_; }

    void start_capture() {
        capturing_ = true;
        captured_.clear();
        capture_from_ = pos_;
    }
    std::string end_capture() {
        captured_.append(data_ + capture_from_, pos_ - capture_from_);
        capturing_ = false;
        return std::move(captured_);
    }

    // At a "{" or "[": moves just past the matching bracket.
    bool skip_nested() {
        detail::NestedScan st;
        for (;;) {
            if (detail::scan_blocks(data_, end_, pos_, st)) return true;
            if (!refill()) break;
        }
        // The last bytes, fewer than a block, padded with blanks to a whole one.
        const size_t left = end_ - pos_;
        char tail[64];
        std::memcpy(tail, data_ + pos_, left);
        std::memset(tail + left, ' ', sizeof tail - left);
        size_t p = 0;
        if (!detail::scan_blocks(tail, sizeof tail, p, st) || p > left) return false;
        pos_ += p;
        return true;
    }

private:
    // Keeps the bytes not yet consumed and reads more after them.
    bool refill() {
        if (eof_) return false;
        if (capturing_) {
            captured_.append(data_ + capture_from_, pos_ - capture_from_);
            capture_from_ = 0;
        }
        const size_t keep = end_ - pos_;
        std::memmove(buf_.get(), buf_.get() + pos_, keep);
        base_ += pos_;
        pos_ = 0;
        end_ = keep;
        const size_t n = fill_(buf_.get() + end_, chunk_);
        if (n == 0) eof_ = true;
        end_ += n;
        return n > 0;
    }

    Fill fill_;
    size_t chunk_ = 0;
    std::unique_ptr<char[]> buf_;  // not cleared: only what was read is looked at
    const char* data_ = nullptr;   // buf_, or the whole text
    size_t base_ = 0;              // where data_[0] lies in the whole text
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool capturing_ = false;
    size_t capture_from_ = 0;
    std::string captured_;
};

inline bool is_ws(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

using RawRecords = std::map<std::string, std::string>;

GameRecords parsed_records(const RawRecords& raw) {
    GameRecords out;
    for (const auto& [key, text] : raw) {
        JsonLoad parsed = parse_json_text(text);
        if (!parsed.ok) return GameRecords{};  // a broken record breaks the file
        out.found[key] = std::move(parsed.value);
    }
    out.readable = true;
    return out;
}

// How a reading of members stopped.
enum class Stop {
    Broken,    // the text is not one JSON object
    Closed,    // at the object's closing brace, with nothing but blanks after it
    Boundary,  // at the first member whose key starts at or after the boundary
};

constexpr size_t NO_BOUNDARY = static_cast<size_t>(-1);

class Scanner {
public:
    Scanner(Source& src, const std::vector<std::string>& keys) : src_(src), keys_(keys) {}

    size_t offset() const { return src_.offset(); }

    // The whole object from the text's start, or up to the boundary.
    Stop object(RawRecords& raw, size_t boundary = NO_BOUNDARY) {
        // Editors on Windows may start the file with a byte-order mark.
        if (src_.peek() == 0xEF) {
            for (const int b : {0xEF, 0xBB, 0xBF}) {
                if (src_.peek() != b) return Stop::Broken;
                src_.advance();
            }
        }
        if (skip_ws() != '{') return Stop::Broken;
        src_.advance();
        if (skip_ws() == '}') {
            src_.advance();
            return skip_ws() < 0 ? Stop::Closed : Stop::Broken;
        }
        return members(raw, boundary);
    }

    // Members from a key's opening quote on (blanks before it skipped);
    // `first_key` tells where that quote lies.
    Stop members(RawRecords& raw, size_t boundary, size_t* first_key = nullptr) {
        for (bool first = true;; first = false) {
            if (skip_ws() != '"') return Stop::Broken;
            if (first && first_key) *first_key = src_.offset();
            if (!first && src_.offset() >= boundary) return Stop::Boundary;
            if (!member(raw)) return Stop::Broken;
            const int next = skip_ws();
            if (next < 0) return Stop::Broken;
            src_.advance();
            if (next == ',') continue;
            if (next == '}') return skip_ws() < 0 ? Stop::Closed : Stop::Broken;
            return Stop::Broken;
        }
    }

private:
    int skip_ws() {
        int c = src_.peek();
        while (is_ws(c)) {
            src_.advance();
            c = src_.peek();
        }
        return c;
    }

    // At an opening quote; moves past the closing one.
    bool string_end(bool& has_escape) {
        has_escape = false;
        src_.advance();
        for (;;) {
            const int c = src_.peek();
            if (c < 0x20) return false;  // the end, or a raw control character
            src_.advance();
            if (c == '"') return true;
            if (c == '\\') {
                has_escape = true;
                if (src_.peek() < 0) return false;
                src_.advance();
            }
        }
    }

    bool scalar_end() {
        bool any = false;
        for (int c = src_.peek(); c >= 0 && !is_ws(c) && !std::strchr(",}]\"{[:", c); c = src_.peek()) {
            src_.advance();
            any = true;
        }
        return any;
    }

    // At a key's opening quote: one "key": value, the value kept when wanted.
    bool member(RawRecords& raw) {
        src_.start_capture();
        bool escaped = false;
        if (!string_end(escaped)) return false;
        std::string key = src_.end_capture();
        if (escaped) {
            const JsonLoad k = parse_json_text(key);
            if (!k.ok || !k.value.is_string()) return false;
            key = k.value.get<std::string>();
        } else {
            key = key.substr(1, key.size() - 2);
        }
        if (skip_ws() != ':') return false;
        src_.advance();
        const int c = skip_ws();
        if (c < 0) return false;
        const bool wanted = std::find(keys_.begin(), keys_.end(), key) != keys_.end();
        if (wanted) src_.start_capture();
        bool ok;
        if (c == '{' || c == '[') {
            ok = src_.skip_nested();
        } else if (c == '"') {
            bool e = false;
            ok = string_end(e);
        } else {
            ok = scalar_end();
        }
        if (!ok) return false;
        if (wanted) raw[key] = src_.end_capture();  // a repeated key: the last one counts
        return true;
    }

    Source& src_;
    const std::vector<std::string>& keys_;
};

// Reads up to `max` bytes of the whole text from `offset` on; 0 at its end.
using ReadAt = std::function<size_t(char* dst, size_t max, size_t offset)>;

// Reading in chunks of `chunk` bytes.
auto chunks_of(const ReadAt& read_at, size_t chunk) {
    return [&read_at, chunk](size_t from) {
        return Source([&read_at, at = from](char* dst, size_t max) mutable {
            const size_t n = read_at(dst, max, at);
            at += n;
            return n;
        }, chunk, from);
    };
}

// A source of the whole text from a place in it on.
using SourceAt = std::function<Source(size_t from)>;

GameRecords scan_from_start(const SourceAt& source_at, const std::vector<std::string>& keys) {
    Source src = source_at(0);
    RawRecords raw;
    if (Scanner(src, keys).object(raw) != Stop::Closed) return GameRecords{};
    return parsed_records(raw);
}

// A large database is read by several threads at once. Each but the first
// begins at a line that holds a key of the outermost object, found by the
// indentation of the file's first key, as the desktop application writes the
// file; each reads members until the first one at or after where the next
// one began. The parts count only when each ended exactly at the key the next
// one began with: each then read what one reading from the start would have.
// Otherwise the file is read again from its start.
struct Part {
    size_t from = 0;       // where its reading begins
    size_t first_key = 0;  // where its first key lies
    size_t stopped = 0;    // where it stopped
    Stop stop = Stop::Broken;
    RawRecords raw;
};

// Where each part but the first begins, searched for near its share of the text.
std::vector<size_t> later_part_starts(const ReadAt& read_at, size_t size, unsigned parts) {
    std::vector<size_t> starts;
    constexpr size_t WINDOW = 64 * 1024;
    std::string window(WINDOW, '\0');
    window.resize(read_at(window.data(), 4096, 0));
    // "{", a line break, then the indentation of the first key.
    const size_t brace = window.find('{');
    const size_t line = brace == std::string::npos ? brace : window.find('\n', brace);
    if (line == std::string::npos) return starts;
    const size_t key = window.find_first_not_of(" \t", line + 1);
    if (key == std::string::npos || key == line + 1 || window[key] != '"') return starts;
    // The break, the indentation and the quote.
    const std::string mark = window.substr(line, key - line + 1);
    for (unsigned i = 1; i < parts; ++i) {
        const size_t near = size / parts * i;
        window.resize(WINDOW);
        window.resize(read_at(window.data(), WINDOW, near));
        const size_t at = window.find(mark);
        if (at == std::string::npos) continue;
        const size_t start = near + at + 1;
        if (starts.empty() ? start > key : start > starts.back()) starts.push_back(start);
    }
    return starts;
}

GameRecords scan_in_parts(const ReadAt& read_at, const SourceAt& source_at, size_t size,
                          const std::vector<std::string>& keys, unsigned parts) {
    const std::vector<size_t> later = parts > 1 ? later_part_starts(read_at, size, parts) : std::vector<size_t>{};
    if (later.empty()) return scan_from_start(source_at, keys);
    std::vector<Part> part(later.size() + 1);
    for (size_t i = 0; i < later.size(); ++i) part[i + 1].from = later[i];
    auto work = [&](size_t i) {
        Part& p = part[i];
        Source src = source_at(p.from);
        Scanner scan(src, keys);
        const size_t boundary = i + 1 < part.size() ? part[i + 1].from : NO_BOUNDARY;
        p.stop = i == 0 ? scan.object(p.raw, boundary) : scan.members(p.raw, boundary, &p.first_key);
        p.stopped = scan.offset();
    };
    std::vector<std::thread> helpers;
    helpers.reserve(part.size() - 1);
    for (size_t i = 1; i < part.size(); ++i) {
        try {
            helpers.emplace_back(work, i);
        } catch (const std::system_error&) {
            work(i);  // no thread to be had: read here
        }
    }
    work(0);
    for (std::thread& t : helpers) t.join();
    for (size_t i = 0; i < part.size(); ++i) {
        const bool last = i + 1 == part.size();
        const bool joined = last ? part[i].stop == Stop::Closed
                                 : part[i].stop == Stop::Boundary && part[i].stopped == part[i + 1].first_key;
        if (!joined) return scan_from_start(source_at, keys);
    }
    RawRecords raw;
    for (Part& p : part) {
        for (auto& [key, text] : p.raw) raw[key] = std::move(text);  // a repeated key: the last one counts
    }
    return parsed_records(raw);
}

// Parts of at least SPLIT_BYTES each, up to four.
constexpr size_t SPLIT_BYTES = 4 * 1024 * 1024;

[[maybe_unused]] unsigned parts_for(size_t size) {
    const size_t cpus = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    return static_cast<unsigned>(std::clamp<size_t>(size / SPLIT_BYTES, 1, cpus));
}

ReadAt text_reader(std::string_view text) {
    return [text](char* dst, size_t max, size_t offset) {
        if (offset >= text.size()) return size_t{0};
        const size_t n = std::min(max, text.size() - offset);
        std::memcpy(dst, text.data() + offset, n);
        return n;
    };
}

// Reading the text where it lies.
SourceAt whole(std::string_view text) {
    return [text](size_t from) { return Source(text, from); };
}

#ifdef __linux__
// The file scanned where it lies, under a read lease: a program that opens it
// for writing or truncates it waits until the lease is given back (or, if it
// would not wait, is told to try again), so no page of the mapping can vanish
// under the scan. No answer when the lease or the mapping cannot be had (the
// file is open for writing elsewhere, belongs to another user, or lies on a
// file system without leases).
std::optional<GameRecords> read_mapped(int fd, const std::vector<std::string>& keys) {
    // A lease being broken is told by SIGIO, which would end the process.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGIO, &ignore, &before) != 0) return std::nullopt;
    std::optional<GameRecords> out;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0) {
            const auto size = static_cast<size_t>(st.st_size);
            // The pages are mapped at once rather than one fault at a time.
            void* map = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
            if (map != MAP_FAILED) {
                const std::string_view text(static_cast<const char*>(map), size);
                out = scan_in_parts(text_reader(text), whole(text), size, keys, parts_for(size));
                if (map) munmap(map, size);
            }
        }
        fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    sigaction(SIGIO, &before, nullptr);
    return out;
}
#endif

}  // namespace

GameRecords scan_game_records(std::string_view text, const std::vector<std::string>& keys, size_t chunk) {
    const ReadAt read_at = text_reader(text);
    return scan_from_start(chunks_of(read_at, chunk), keys);
}

GameRecords detail::scan_game_records_in_parts(std::string_view text, const std::vector<std::string>& keys,
                                               unsigned parts, std::size_t chunk) {
    const ReadAt read_at = text_reader(text);
    if (chunk == 0) return scan_in_parts(read_at, whole(text), text.size(), keys, parts);
    return scan_in_parts(read_at, chunks_of(read_at, chunk), text.size(), keys, parts);
}

GameRecords read_game_records(const fs::path& path, const std::vector<std::string>& keys) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    std::atomic<bool> failed{false};
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return {};
    std::setvbuf(f, nullptr, _IONBF, 0);  // straight into the scan buffer
    // Read from the start to the end only, so the offsets follow each other.
    const ReadAt read_at = [&](char* dst, size_t max, size_t) {
        const size_t n = std::fread(dst, 1, max, f);
        if (n == 0 && std::ferror(f)) failed = true;
        return n;
    };
    GameRecords out = scan_from_start(chunks_of(read_at, CHUNK), keys);
    std::fclose(f);
#else
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
#ifdef __linux__
    if (std::optional<GameRecords> mapped = read_mapped(fd, keys)) {
        close(fd);
        return std::move(*mapped);
    }
#endif
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return {};
    }
    const ReadAt read_at = [&](char* dst, size_t max, size_t offset) {
        for (;;) {
            const ssize_t n = pread(fd, dst, max, static_cast<off_t>(offset));
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR) {
                failed = true;
                return size_t{0};
            }
        }
    };
    const auto size = static_cast<size_t>(st.st_size);
    GameRecords out = scan_in_parts(read_at, chunks_of(read_at, CHUNK), size, keys, parts_for(size));
    close(fd);
#endif
    return failed ? GameRecords{} : out;
}

}  // namespace vx::cuevane

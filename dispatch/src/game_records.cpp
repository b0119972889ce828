#include "cuevane/game_records.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "nested_skip.hpp"
#include "vx/json_parts.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vx::cuevane {

namespace {

// The database is read on every front-end event, and a large one is tens of
// megabytes. It is read with pread in chunks into one small buffer a part
// that stays in the processor's cache, as loading it whole into fresh memory
// costs more than the scan itself; a mapping of the file costs more still
// (setting up and tearing down its page tables took twice the time of the
// reads).
constexpr size_t CHUNK = 256 * 1024;

class Source {
public:
    // The text from `from` on: where it lies when it is at hand and `chunk`
    // is 0, else read in chunks of `chunk` bytes (0: CHUNK).
    Source(const TextWindows& text, size_t from, size_t chunk) : text_(text) {
        if (text.at_hand() && chunk == 0) {
            data_ = text.text().data();
            pos_ = from;
            end_ = text.size();
            eof_ = true;
            return;
        }
        chunk_ = chunk ? chunk : CHUNK;
        buf_.reset(new char[chunk_ + 128]);
        data_ = buf_.get();
        base_ = from;
    }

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
        if (!detail::scan_blocks(tail, sizeof tail, p, st) || p > left) {
            pos_ = end_;  // the value runs to the end of the text
            return false;
        }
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
        const size_t n = text_.read(buf_.get() + end_, chunk_, base_ + end_);
        if (n == 0) eof_ = true;
        end_ += n;
        return n > 0;
    }

    const TextWindows& text_;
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
    Short,     // the text ended inside the object (or held nothing at all)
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
        if (skip_ws() != '{') return broken();
        src_.advance();
        if (skip_ws() == '}') {
            src_.advance();
            return skip_ws() < 0 ? Stop::Closed : Stop::Broken;
        }
        return members(raw, boundary);
    }

    // Members from a key's opening quote on (blanks before it skipped).
    Stop members(RawRecords& raw, size_t boundary) {
        for (bool first = true;; first = false) {
            if (skip_ws() != '"') return broken();
            if (!first && src_.offset() >= boundary) return Stop::Boundary;
            if (!member(raw)) return broken();
            const int next = skip_ws();
            if (next < 0) return Stop::Short;
            src_.advance();
            if (next == ',') continue;
            if (next == '}') return skip_ws() < 0 ? Stop::Closed : Stop::Broken;
            return Stop::Broken;
        }
    }

private:
    Stop broken() { return src_.peek() < 0 ? Stop::Short : Stop::Broken; }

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

// What one reading gave, and whether the text ended inside its object: a
// file caught in the middle of a rewrite in place looks so.
struct Scan {
    GameRecords records;
    bool cut_short = false;
};

Scan scan_from_start(const TextWindows& text, size_t chunk, const std::vector<std::string>& keys) {
    Source src(text, 0, chunk);
    RawRecords raw;
    const Stop stop = Scanner(src, keys).object(raw);
    if (stop != Stop::Closed) return {GameRecords{}, stop == Stop::Short};
    return {parsed_records(raw)};
}

// A large database is read in parts at once (see json_parts.hpp); each part
// reads members until the first one at or after where the next one began.
// The parts count only when each ended exactly at the key the next one began
// with: each then read what one reading from the start would have.
// Otherwise the file is read again from its start.
struct Part {
    size_t from = 0;     // where its first key lies
    size_t stopped = 0;  // where it stopped
    Stop stop = Stop::Broken;
    RawRecords raw;
};

Scan scan_in_parts(const TextWindows& text, size_t chunk, const std::vector<std::string>& keys, unsigned parts) {
    const std::vector<size_t> later = part_starts(text, parts);
    if (later.empty()) return scan_from_start(text, chunk, keys);
    std::vector<Part> part(later.size() + 1);
    for (size_t i = 0; i < later.size(); ++i) part[i + 1].from = later[i];
    run_parts(part.size(), [&](size_t i) {
        Part& p = part[i];
        try {
            Source src(text, p.from, chunk);
            Scanner scan(src, keys);
            const size_t boundary = i + 1 < part.size() ? part[i + 1].from : NO_BOUNDARY;
            p.stop = i == 0 ? scan.object(p.raw, boundary) : scan.members(p.raw, boundary);
            p.stopped = scan.offset();
        } catch (const std::exception&) {
            p.stop = Stop::Broken;  // out of memory: read again from the start
        }
    });
    for (size_t i = 0; i < part.size(); ++i) {
        const bool last = i + 1 == part.size();
        const bool joined = last ? part[i].stop == Stop::Closed
                                 : part[i].stop == Stop::Boundary && part[i].stopped == part[i + 1].from;
        if (!joined) return scan_from_start(text, chunk, keys);
    }
    RawRecords raw;
    for (Part& p : part) {
        for (auto& [key, text] : p.raw) raw[key] = std::move(text);  // a repeated key: the last one counts
    }
    return {parsed_records(raw)};
}


// One reading of the file.
Scan read_once(const fs::path& path, const std::vector<std::string>& keys) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    std::atomic<bool> failed{false};
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return {};
    std::setvbuf(f, nullptr, _IONBF, 0);  // straight into the scan buffer
    const TextWindows text([&](char* dst, size_t max, size_t) {  // from the start to the end only
        const size_t n = std::fread(dst, 1, max, f);
        if (n == 0 && std::ferror(f)) failed = true;
        return n;
    }, 0);
    Scan out = scan_from_start(text, CHUNK, keys);
    std::fclose(f);
#else
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return {};
    }
    const TextWindows text([&](char* dst, size_t max, size_t offset) {
        for (;;) {
            const ssize_t n = pread(fd, dst, max, static_cast<off_t>(offset));
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR) {
                failed = true;
                return size_t{0};
            }
        }
    }, static_cast<size_t>(st.st_size));
    Scan out = scan_in_parts(text, CHUNK, keys, part_count(text.size()));
    close(fd);
#endif
    return failed ? Scan{} : out;
}

}  // namespace

GameRecords scan_game_records(std::string_view text, const std::vector<std::string>& keys, size_t chunk) {
    return scan_from_start(TextWindows(text), chunk ? chunk : CHUNK, keys).records;
}

GameRecords detail::scan_game_records_in_parts(std::string_view text, const std::vector<std::string>& keys,
                                               unsigned parts, std::size_t chunk) {
    return scan_in_parts(TextWindows(text), chunk, keys, parts).records;
}

GameRecords read_game_records(const fs::path& path, const std::vector<std::string>& keys,
                              const std::function<void(std::chrono::milliseconds)>& pause) {
    // Empty or cut short: perhaps caught while another program rewrites it in
    // place, which may start again at once; read again until one reading is
    // whole, within REREAD_BOUND of pauses.
    Scan scan = read_once(path, keys);
    auto next = REREAD_PAUSE;
    for (auto paused = std::chrono::milliseconds(0); scan.cut_short && paused < REREAD_BOUND;) {
        const auto step = std::min(next, REREAD_BOUND - paused);
        if (pause) pause(step);
        else std::this_thread::sleep_for(step);
        paused += step;
        next = std::min(next * 2, REREAD_BOUND / 8);
        scan = read_once(path, keys);
    }
    return std::move(scan.records);
}

}  // namespace vx::cuevane

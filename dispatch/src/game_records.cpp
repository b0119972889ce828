#include "cuevane/game_records.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "nested_skip.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vx::cuevane {

namespace {

// The database is read on every front-end event, and a large one is tens of
// megabytes. It is read as `cat` reads a file: in chunks, one after the other,
// into one small buffer that stays in the processor's cache. Mapping it
// instead cost up to twice the CPU time of the reading itself (the page-table
// set-up and tear-down on a virtualised machine), and scanning it on several
// threads gained nothing once it was read this way.
constexpr size_t CHUNK = 256 * 1024;

// Reads up to `max` more bytes into `dst`; 0 at the end.
using ReadMore = std::function<size_t(char* dst, size_t max)>;

class Source {
public:
    Source(ReadMore read, size_t chunk) : read_(std::move(read)), chunk_(chunk), buf_(new char[chunk + 128]) {}

    // The next byte, or -1 at the end.
    int peek() {
        if (pos_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(buf_[pos_]);
    }
    void advance() { ++pos_; }

    void start_capture() {
        capturing_ = true;
        captured_.clear();
        capture_from_ = pos_;
    }
    std::string end_capture() {
        captured_.append(buf_.get() + capture_from_, pos_ - capture_from_);
        capturing_ = false;
        return std::move(captured_);
    }

    // At a "{" or "[": moves just past the matching bracket.
    bool skip_nested() {
        detail::NestedScan st;
        for (;;) {
            if (detail::scan_blocks(buf_.get(), end_, pos_, st)) return true;
            if (!refill()) break;
        }
        // The last bytes, fewer than a block, padded with blanks to a whole one.
        const size_t left = end_ - pos_;
        char tail[64];
        std::memcpy(tail, buf_.get() + pos_, left);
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
            captured_.append(buf_.get() + capture_from_, pos_ - capture_from_);
            capture_from_ = 0;
        }
        const size_t keep = end_ - pos_;
        std::memmove(buf_.get(), buf_.get() + pos_, keep);
        pos_ = 0;
        end_ = keep;
        const size_t n = read_(buf_.get() + end_, chunk_);
        if (n == 0) eof_ = true;
        end_ += n;
        return n > 0;
    }

    ReadMore read_;
    size_t chunk_;
    std::unique_ptr<char[]> buf_;  // not cleared: only what was read is looked at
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

// How a reading stopped.
enum class Stop {
    Broken,  // the text is not one JSON object
    Short,   // the text ended inside the object (or held nothing at all)
    Closed,  // at the object's closing brace, with nothing but blanks after it
};

class Scanner {
public:
    Scanner(Source& src, const std::vector<std::string>& keys) : src_(src), keys_(keys) {}

    Stop object(RawRecords& raw) {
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
        for (;;) {
            if (skip_ws() != '"' || !member(raw)) return broken();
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

Scan scan(ReadMore read, size_t chunk, const std::vector<std::string>& keys) {
    Source src(std::move(read), chunk);
    RawRecords raw;
    const Stop stop = Scanner(src, keys).object(raw);
    if (stop != Stop::Closed) return {GameRecords{}, stop == Stop::Short};
    return {parsed_records(raw)};
}

// One reading of the file.
Scan read_once(const fs::path& path, const std::vector<std::string>& keys) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    bool failed = false;
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return {};
    std::setvbuf(f, nullptr, _IONBF, 0);  // straight into the scan buffer
    const auto read_some = [&](char* dst, size_t max) {
        const size_t n = std::fread(dst, 1, max, f);
        if (n == 0 && std::ferror(f)) failed = true;
        return n;
    };
#else
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const auto read_some = [&](char* dst, size_t max) {
        ssize_t n;
        do n = ::read(fd, dst, max);
        while (n < 0 && errno == EINTR);
        if (n < 0) failed = true;
        return n > 0 ? static_cast<size_t>(n) : size_t{0};
    };
#endif
    bool first = true;
    Scan out = scan([&](char* dst, size_t max) {
        const size_t n = read_some(dst, max);
        if (std::exchange(first, false) && detail::after_first_chunk) detail::after_first_chunk();
        return n;
    }, CHUNK, keys);
#ifdef _WIN32
    std::fclose(f);
#else
    close(fd);
#endif
    return failed ? Scan{} : out;
}

}  // namespace

std::function<void()> detail::after_first_chunk;

GameRecords scan_game_records(std::string_view text, const std::vector<std::string>& keys, size_t chunk) {
    return scan([&text](char* dst, size_t max) {
        const size_t n = std::min(max, text.size());
        std::memcpy(dst, text.data(), n);
        text.remove_prefix(n);
        return n;
    }, chunk ? chunk : CHUNK, keys).records;
}

GameRecords read_game_records(const fs::path& path, const std::vector<std::string>& keys,
                              const std::function<void(std::chrono::milliseconds)>& pause) {
    Scan scan = read_once(path, keys);
    if (!scan.cut_short) return std::move(scan.records);
    // Empty or cut short: perhaps caught while another program rewrote it in place.
    if (pause) pause(REREAD_PAUSE);
    else std::this_thread::sleep_for(REREAD_PAUSE);
    return read_once(path, keys).records;
}

}  // namespace vx::cuevane

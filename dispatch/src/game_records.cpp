#include "cuevane/game_records.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>

#include "nested_skip.hpp"

namespace vx::cuevane {

namespace {

// The database is read on every front-end event, and a large one is tens of
// megabytes. It is read in chunks into one small buffer that stays in the
// processor's cache: mapping or loading the whole file into fresh memory costs
// more than the scan itself.
constexpr size_t CHUNK = 256 * 1024;

class Source {
public:
    using Fill = std::function<size_t(char*, size_t)>;  // bytes read; 0 at the end

    Source(Fill fill, size_t chunk)
        : fill_(std::move(fill)), chunk_(chunk ? chunk : CHUNK), buf_(new char[chunk_ + 128]) {}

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
        // The last bytes, padded with blanks to a whole block.
        const size_t left = end_ - pos_;
        std::memset(buf_.get() + end_, ' ', 64 - left);
        size_t p = pos_;
        if (!detail::scan_blocks(buf_.get(), pos_ + 64, p, st) || p > end_) return false;
        pos_ = p;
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
        const size_t n = fill_(buf_.get() + end_, chunk_);
        if (n == 0) eof_ = true;
        end_ += n;
        return n > 0;
    }

    Fill fill_;
    size_t chunk_;
    std::unique_ptr<char[]> buf_;  // not cleared: only what was read is looked at
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool capturing_ = false;
    size_t capture_from_ = 0;
    std::string captured_;
};

inline bool is_ws(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

class Scanner {
public:
    Scanner(Source& src, const std::vector<std::string>& keys) : src_(src), keys_(keys) {}

    GameRecords run() {
        GameRecords out;
        std::map<std::string, std::string> raw;
        if (!top_level(raw)) return out;
        for (auto& [key, text] : raw) {
            JsonLoad parsed = parse_json_text(text);
            if (!parsed.ok) return GameRecords{};  // a broken record breaks the file
            out.found[key] = std::move(parsed.value);
        }
        out.readable = true;
        return out;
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

    bool top_level(std::map<std::string, std::string>& raw) {
        // Editors on Windows may start the file with a byte-order mark.
        if (src_.peek() == 0xEF) {
            for (const int b : {0xEF, 0xBB, 0xBF}) {
                if (src_.peek() != b) return false;
                src_.advance();
            }
        }
        if (skip_ws() != '{') return false;
        src_.advance();
        if (skip_ws() == '}') {
            src_.advance();
            return skip_ws() < 0;
        }
        for (;;) {
            if (skip_ws() != '"') return false;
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
            const int next = skip_ws();
            if (next < 0) return false;
            src_.advance();
            if (next == ',') continue;
            if (next == '}') return skip_ws() < 0;
            return false;
        }
    }

    Source& src_;
    const std::vector<std::string>& keys_;
};

}  // namespace

GameRecords scan_game_records(std::string_view text, const std::vector<std::string>& keys, size_t chunk) {
    size_t offset = 0;
    Source src([&](char* dst, size_t max) {
        const size_t n = std::min(max, text.size() - offset);
        std::memcpy(dst, text.data() + offset, n);
        offset += n;
        return n;
    }, chunk);
    return Scanner(src, keys).run();
}

GameRecords read_game_records(const fs::path& path, const std::vector<std::string>& keys) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (!f) return {};
    std::setvbuf(f, nullptr, _IONBF, 0);  // straight into the scan buffer
    bool failed = false;
    Source src([&](char* dst, size_t max) {
        const size_t n = std::fread(dst, 1, max, f);
        if (n == 0 && std::ferror(f)) failed = true;
        return n;
    }, CHUNK);
    GameRecords out = Scanner(src, keys).run();
    std::fclose(f);
    return failed ? GameRecords{} : out;
}

}  // namespace vx::cuevane

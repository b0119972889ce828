#include "vx/json_skim.hpp"

#include <cstring>
#include <memory>

#include "nested_skip.hpp"
#include "vx/json_io.hpp"

namespace vx {

namespace {

class Source {
public:
    // The text from `from` on: where it lies when it is at hand and `chunk`
    // is 0, else read in chunks of `chunk` bytes (0: SKIM_CHUNK).
    Source(const TextWindows& text, std::size_t from, std::size_t chunk) : text_(text) {
        if (text.at_hand() && chunk == 0) {
            data_ = text.text().data();
            pos_ = from;
            end_ = text.size();
            eof_ = true;
            return;
        }
        chunk_ = chunk ? chunk : SKIM_CHUNK;
        buf_.reset(new char[chunk_ + 128]);
        data_ = buf_.get();
        base_ = from;
    }

    // The place of the next byte in the whole text.
    std::size_t offset() const { return base_ + pos_; }

    // The next byte, or -1 at the end.
    int peek() {
        if (pos_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(data_[pos_]);
    }
    void advance() { ++pos_; }
    // Moves past the bytes already read that `keep` takes (a tight loop over
    // the bytes where peek() would check for the end at each one).
    template <class Keep>
    void skip_while(Keep keep) {
        while (pos_ < end_ && keep(static_cast<unsigned char>(data_[pos_]))) ++pos_;
    }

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
        const std::size_t left = end_ - pos_;
        char tail[64];
        std::memcpy(tail, data_ + pos_, left);
        std::memset(tail + left, ' ', sizeof tail - left);
        std::size_t p = 0;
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
        const std::size_t keep = end_ - pos_;
        std::memmove(buf_.get(), buf_.get() + pos_, keep);
        base_ += pos_;
        pos_ = 0;
        end_ = keep;
        const std::size_t n = text_.read(buf_.get() + end_, chunk_, base_ + end_);
        if (n == 0) eof_ = true;
        end_ += n;
        return n > 0;
    }

    const TextWindows& text_;
    std::size_t chunk_ = 0;
    std::unique_ptr<char[]> buf_;  // not cleared: only what was read is looked at
    const char* data_ = nullptr;   // buf_, or the whole text
    std::size_t base_ = 0;         // where data_[0] lies in the whole text
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool capturing_ = false;
    std::size_t capture_from_ = 0;
    std::string captured_;
};

inline bool is_ws(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

using Stop = Skim::Stop;
// A part of the text read in parts also stops at the first member whose key
// starts at or after where the next part began.
constexpr int AT_BOUNDARY = -1;
constexpr std::size_t NO_BOUNDARY = static_cast<std::size_t>(-1);

class Scanner {
public:
    Scanner(Source& src, const SkimWanted& wanted, std::vector<SkimMember>& out)
        : src_(src), wanted_(wanted), out_(out) {}

    std::size_t offset() const { return src_.offset(); }

    // The whole object from the text's start, or up to the boundary.
    int object(std::size_t boundary = NO_BOUNDARY) {
        // Editors on Windows may start the file with a byte-order mark.
        if (src_.peek() == 0xEF) {
            for (const int b : {0xEF, 0xBB, 0xBF}) {
                if (src_.peek() != b) return stop(Stop::broken);
                src_.advance();
            }
        }
        if (skip_ws() != '{') return broken();
        src_.advance();
        if (skip_ws() == '}') {
            src_.advance();
            return stop(skip_ws() < 0 ? Stop::closed : Stop::broken);
        }
        return members(boundary);
    }

    // Members from a key's opening quote on (blanks before it skipped).
    int members(std::size_t boundary) {
        for (bool first = true;; first = false) {
            if (skip_ws() != '"') return broken();
            if (!first && src_.offset() >= boundary) return AT_BOUNDARY;
            if (!member()) return broken();
            const int next = skip_ws();
            if (next < 0) return stop(Stop::cut);
            src_.advance();
            if (next == ',') continue;
            if (next == '}') return stop(skip_ws() < 0 ? Stop::closed : Stop::broken);
            return stop(Stop::broken);
        }
    }

private:
    static int stop(Stop s) { return static_cast<int>(s); }
    int broken() { return stop(src_.peek() < 0 ? Stop::cut : Stop::broken); }

    int skip_ws() {
        for (;;) {
            src_.skip_while(is_ws);
            const int c = src_.peek();
            if (!is_ws(c)) return c;
        }
    }

    // At an opening quote; moves past the closing one. `plain`: no escape
    // and no byte beyond ASCII, so the bytes between the quotes are the text.
    bool string_end(bool& plain) {
        plain = true;
        src_.advance();
        for (;;) {
            src_.skip_while([](unsigned char b) { return b >= 0x20 && b < 0x80 && b != '"' && b != '\\'; });
            const int c = src_.peek();
            if (c < 0x20) return false;  // the end, or a raw control character
            src_.advance();
            if (c == '"') return true;
            if (c >= 0x80) plain = false;
            if (c == '\\') {
                plain = false;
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

public:
    // At a value's first byte: moves past its last. `plain` as string_end's,
    // for a text.
    bool value_end(bool& plain) {
        const int c = src_.peek();
        if (c == '{' || c == '[') return src_.skip_nested();
        if (c == '"') return string_end(plain);
        return scalar_end();
    }

private:
    // At a key's opening quote: one "key": value.
    bool member() {
        src_.start_capture();
        bool plain = true;
        if (!string_end(plain)) return false;
        std::string key = src_.end_capture();
        if (plain) {
            key = key.substr(1, key.size() - 2);
        } else {
            // Escapes and the validity of UTF-8 are the library's to judge.
            const JsonLoad k = parse_json_text(key);
            if (!k.ok || !k.value.is_string()) return false;
            key = k.value.get<std::string>();
        }
        if (skip_ws() != ':') return false;
        src_.advance();
        const int c = skip_ws();
        if (c < 0) return false;
        const bool wanted = !wanted_ || wanted_(key);
        const std::size_t from = src_.offset();
        if (wanted && wanted_) src_.start_capture();
        bool plain_text = true;
        if (!value_end(plain_text)) return false;
        if (wanted) out_.push_back({std::move(key), from, src_.offset(), wanted_ ? src_.end_capture() : std::string()});
        return true;
    }

    Source& src_;
    const SkimWanted& wanted_;
    std::vector<SkimMember>& out_;
};

}  // namespace

std::size_t skim_value_end(std::string_view text, std::size_t at, bool& plain) {
    plain = true;
    const TextWindows windows(text);
    Source src(windows, at, 0);
    const SkimWanted none;
    std::vector<SkimMember> unused;
    if (!Scanner(src, none, unused).value_end(plain)) return std::string_view::npos;
    return src.offset();
}

namespace {

Skim from_start(const TextWindows& text, const SkimWanted& wanted, std::size_t chunk) {
    Skim skim;
    Source src(text, 0, chunk);
    skim.stop = static_cast<Stop>(Scanner(src, wanted, skim.members).object());
    return skim;
}

// Each part reads members until the first one at or after where the next one
// began. The parts count only when each ended exactly at the key the next one
// began with: each then read what one reading from the start would have.
// Otherwise the text is read again from its start.
struct Part {
    std::size_t from = 0;     // where its first key lies
    std::size_t stopped = 0;  // where it stopped
    int stop = static_cast<int>(Stop::broken);
    std::vector<SkimMember> members;
};

}  // namespace

Skim skim_object(const TextWindows& text, const SkimWanted& wanted, unsigned parts, std::size_t chunk) {
    const std::vector<std::size_t> later = part_starts(text, parts);
    if (later.empty()) return from_start(text, wanted, chunk);
    std::vector<Part> part(later.size() + 1);
    for (std::size_t i = 0; i < later.size(); ++i) part[i + 1].from = later[i];
    run_parts(part.size(), [&](std::size_t i) {
        Part& p = part[i];
        try {
            Source src(text, p.from, chunk);
            Scanner scan(src, wanted, p.members);
            const std::size_t boundary = i + 1 < part.size() ? part[i + 1].from : NO_BOUNDARY;
            p.stop = i == 0 ? scan.object(boundary) : scan.members(boundary);
            p.stopped = scan.offset();
        } catch (const std::exception&) {
            p.stop = static_cast<int>(Stop::broken);  // out of memory: read again from the start
        }
    });
    for (std::size_t i = 0; i < part.size(); ++i) {
        const bool last = i + 1 == part.size();
        const bool joined = last ? part[i].stop == static_cast<int>(Stop::closed)
                                 : part[i].stop == AT_BOUNDARY && part[i].stopped == part[i + 1].from;
        if (!joined) return from_start(text, wanted, chunk);
    }
    Skim skim;
    skim.stop = Stop::closed;
    std::size_t n = 0;
    for (const Part& p : part) n += p.members.size();
    skim.members.reserve(n);
    for (Part& p : part) std::move(p.members.begin(), p.members.end(), std::back_inserter(skim.members));
    return skim;
}

}  // namespace vx

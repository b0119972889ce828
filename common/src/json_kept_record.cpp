#include "json_kept_record.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "json_value_builder.hpp"
#include "vx/json_file_form.hpp"
#include "vx/json_skim.hpp"

namespace vx::detail {

namespace {

constexpr std::size_t FAILS = std::string_view::npos;

// What is built of a value: nothing, all of it, the members `members` names,
// or (first_key) its first key alone.
struct Ask {
    enum class How { skip, whole, parts, first_key } how = How::skip;
    const std::vector<JsonParts::Member>* members = nullptr;
};

Ask ask_of(const JsonParts::Member& m) {
    switch (m.build) {
    case JsonParts::Build::whole: return {Ask::How::whole};
    case JsonParts::Build::parts: return {Ask::How::parts, &m.members};
    case JsonParts::Build::first_key: return {Ask::How::first_key};
    }
    return {};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A text the skim finds plain (no escape, nothing beyond ASCII) is its own
// file form unless it holds a DEL, which the writer escapes.
bool writes_as_is(std::string_view plain_inner) { return plain_inner.find('\x7F') == std::string_view::npos; }

// An integer the library reads as one (it fits int64 or uint64) and writes
// back byte for byte: no leading zero, no "-0". `built` gets it as the library
// would, signed below zero and unsigned above.
bool own_integer(std::string_view t, json* built) {
    const bool minus = !t.empty() && t.front() == '-';
    const std::string_view digits = t.substr(minus ? 1 : 0);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return false;
    if (digits.front() == '0' && (digits.size() > 1 || minus)) return false;
    const char* const end = t.data() + t.size();
    if (minus) {
        std::int64_t v = 0;
        const auto r = std::from_chars(t.data(), end, v);
        if (r.ec != std::errc{} || r.ptr != end) return false;
        if (built) *built = v;
    } else {
        std::uint64_t v = 0;
        const auto r = std::from_chars(t.data(), end, v);
        if (r.ec != std::errc{} || r.ptr != end) return false;
        if (built) *built = v;
    }
    return true;
}

// A fraction or an exponent whose bytes are what the writer writes for the
// double they read as. The standard library reads it as the library's parser
// does (both round correctly), so only the writer's form is compared; a text
// that does not read here (out of range, not a number) goes to the library.
enum class Fraction { own, other, unread };
Fraction own_fraction(std::string_view t, int indent, int level, std::string& written, json* built) {
    double v = 0;
    const char* const end = t.data() + t.size();
    const auto r = std::from_chars(t.data(), end, v);
    if (r.ec != std::errc{} || r.ptr != end || !std::isfinite(v)) return Fraction::unread;
    written.clear();
    append_file_form(written, json(v), indent, level);
    if (written != t) return Fraction::other;
    if (built) *built = v;
    return Fraction::own;
}

bool own_literal(std::string_view t, json* built) {
    json v;
    if (t == "true") v = true;
    else if (t == "false") v = false;
    else if (t == "null") v = nullptr;
    else return false;
    if (built) *built = std::move(v);
    return true;
}

// The buffers of one thread's reads, kept from record to record.
struct Buffers {
    int indent = -1;
    std::vector<std::string> lines;                    // "\n" and the blanks of each level
    std::string written;                               // a value's file form, to compare
    std::vector<std::vector<std::string_view>> keys;   // each open object's keys, per level
    std::deque<std::string> decoded;                   // keys with escapes, as the library reads them (a
                                                       // deque: the views of earlier ones stay valid)
};

// Reads a value in the writer's layout from its first byte to just past its
// last, judging alone what is its file form by its bytes (the layout, plain
// texts and keys, integers, true/false/null) and handing the rest to the
// library. Any other byte where the writer puts one fails the read: the
// caller then reads the record whole, which also finds what the library
// refuses.
class KeptReader {
public:
    KeptReader(std::string_view text, int indent, Buffers& b) : text_(text), indent_(indent), b_(b) {
        if (b_.indent != indent) {
            b_.indent = indent;
            b_.lines.clear();
        }
        b_.decoded.clear();
    }

    std::size_t value(std::size_t at, int level, Ask ask, json* built) {
        if (at >= text_.size()) return FAILS;
        if (ask.how == Ask::How::skip) built = nullptr;
        const char c = text_[at];
        if (c == '{' && ask.how != Ask::How::whole) return object(at, level, ask, built);
        if (c == '[' && !built) return list(at, level);
        bool plain = true;
        const std::size_t end = skim_value_end(text_, at, plain);
        if (end == FAILS) return FAILS;
        const std::string_view t = text_.substr(at, end - at);
        if (c == '"' && plain && writes_as_is(t.substr(1, t.size() - 2))) {
            if (built) *built = std::string(t.substr(1, t.size() - 2));
            return end;
        }
        if (c != '"' && c != '{' && c != '[') {
            if (own_integer(t, built) || own_literal(t, built)) return end;
            if (c == '-' || is_digit(c)) {
                const Fraction f = own_fraction(t, indent_, level, b_.written, built);
                if (f == Fraction::own) return end;
                if (f == Fraction::other) return FAILS;
            }
        }
        // Escaped texts, numbers out of range and the values built whole.
        ValueBuilder builder(level);
        json::sax_parse(t.begin(), t.end(), &builder);
        json read = builder.take();
        b_.written.clear();
        append_file_form(b_.written, read, indent_, level);
        if (built) *built = std::move(read);
        return b_.written == t ? end : FAILS;
    }

private:
    // "\n" and the blanks that start a line `level` levels deep.
    const std::string& line(int level) {
        const auto l = static_cast<std::size_t>(level);
        while (b_.lines.size() <= l)
            b_.lines.push_back("\n" + std::string(b_.lines.size() * static_cast<std::size_t>(indent_), ' '));
        return b_.lines[l];
    }

    bool stands(std::size_t& at, std::string_view what) {
        if (text_.compare(at, what.size(), what) != 0) return false;
        at += what.size();
        return true;
    }

    // At a key's opening quote: the key as the library reads it, when its
    // text is the writer's and ": " follows (`at` then moved past them).
    bool key(std::size_t& at, std::string_view& key) {
        if (at >= text_.size() || text_[at] != '"') return false;
        bool plain = true;
        const std::size_t end = skim_value_end(text_, at, plain);
        if (end == FAILS) return false;
        if (plain && writes_as_is(text_.substr(at + 1, end - at - 2))) {
            key = text_.substr(at + 1, end - at - 2);
        } else {
            const JsonLoad k = parse_json_text(std::string(text_.substr(at, end - at)));
            if (!k.ok || !k.value.is_string()) return false;
            b_.decoded.push_back(k.value.get<std::string>());
            b_.written.clear();
            append_file_form_key(b_.written, b_.decoded.back());
            if (b_.written != text_.substr(at, end - at)) return false;
            key = b_.decoded.back();
        }
        at = end;
        return stands(at, ": ");
    }

    // A key given twice is read as one member, so such a text is not the
    // file form. Few keys are compared pairwise; many, sorted.
    static bool unique(std::vector<std::string_view>& keys) {
        if (keys.size() <= 16) {
            for (std::size_t i = 1; i < keys.size(); ++i)
                if (std::find(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i), keys[i]) !=
                    keys.begin() + static_cast<std::ptrdiff_t>(i))
                    return false;
            return true;
        }
        std::sort(keys.begin(), keys.end());
        return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
    }

    std::size_t object(std::size_t at, int level, Ask ask, json* built) {
        // Deeper than the builder goes: the whole read refuses it.
        if (level >= MAX_JSON_DEPTH) return FAILS;
        if (built) *built = json::object();
        if (text_.compare(at, 2, "{}") == 0) return at + 2;
        ++at;
        const auto l = static_cast<std::size_t>(level);
        if (b_.keys.size() <= l) b_.keys.resize(l + 1);
        b_.keys[l].clear();
        for (bool first = true;; first = false) {
            std::string_view k;
            if (!stands(at, line(level + 1)) || !key(at, k)) return FAILS;
            b_.keys[l].push_back(k);
            Ask inside;
            if (ask.how == Ask::How::parts)
                for (const JsonParts::Member& listed : *ask.members)
                    if (listed.key == k) inside = ask_of(listed);
            if (built && first && ask.how == Ask::How::first_key) (*built)[std::string(k)] = nullptr;
            json* into = built && inside.how != Ask::How::skip ? &(*built)[std::string(k)] : nullptr;
            at = value(at, level + 1, inside, into);
            if (at == FAILS) return FAILS;
            if (text_.compare(at, 1, ",") == 0) {
                ++at;
                continue;
            }
            if (!stands(at, line(level)) || !stands(at, "}") || !unique(b_.keys[l])) return FAILS;
            return at;
        }
    }

    // A list nobody asked to build: its layout and each element judged.
    std::size_t list(std::size_t at, int level) {
        if (level >= MAX_JSON_DEPTH) return FAILS;
        if (text_.compare(at, 2, "[]") == 0) return at + 2;
        ++at;
        for (;;) {
            if (!stands(at, line(level + 1))) return FAILS;
            at = value(at, level + 1, {}, nullptr);
            if (at == FAILS) return FAILS;
            if (text_.compare(at, 1, ",") == 0) {
                ++at;
                continue;
            }
            if (!stands(at, line(level)) || !stands(at, "]")) return FAILS;
            return at;
        }
    }

    std::string_view text_;
    int indent_;
    Buffers& b_;
};

}  // namespace

bool read_kept_value(std::string_view text, const JsonParts& parts, int indent, int level, json& built) {
    thread_local Buffers buffers;
    KeptReader reader(text, indent, buffers);
    return reader.value(0, level, {Ask::How::parts, &parts.members}, &built) == text.size();
}

}  // namespace vx::detail

#include "json_fast_read.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "vx/json_file_form.hpp"
#include "vx/json_parts.hpp"

namespace vx::detail {

bool ValueBuilder::open() {
    if (outer_ + opens_.size() >= static_cast<std::size_t>(MAX_JSON_DEPTH))
        throw std::runtime_error("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    opens_.push_back({values_.size(), keys_.size()});
    return true;
}

void ValueBuilder::add(json&& v) {
    if (opens_.empty()) built_ = std::move(v);
    else values_.push_back(std::move(v));
}

bool ValueBuilder::end_object() {
    const Open o = opens_.back();
    opens_.pop_back();
    json made(json::value_t::object);
    auto& members = made.get_ref<json::object_t&>();
    members.reserve(values_.size() - o.values_from);
    for (std::size_t i = o.values_from, k = o.keys_from; i < values_.size(); ++i, ++k)
        members[std::move(keys_[k])] = std::move(values_[i]);
    keys_.resize(o.keys_from);
    values_.resize(o.values_from);
    return added(std::move(made));
}

bool ValueBuilder::end_array() {
    const auto from = static_cast<std::ptrdiff_t>(opens_.back().values_from);
    opens_.pop_back();
    json::array_t items(std::make_move_iterator(values_.begin() + from), std::make_move_iterator(values_.end()));
    values_.erase(values_.begin() + from, values_.end());
    return added(json(std::move(items)));
}

namespace {

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp <= 0x7FF) {
        out.push_back(static_cast<char>(0xC0u | (cp >> 6)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    } else if (cp <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0u | (cp >> 12)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    } else {
        out.push_back(static_cast<char>(0xF0u | (cp >> 18)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 12) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    }
}

// One reader over [p, end), taking only what the library's reader takes:
// false on anything else.
class Reader {
public:
    Reader(const char* p, const char* end) : p_(p), end_(end) {}

    const char* p_;
    const char* end_;
    ValueBuilder values{1};  // inside the outermost object

    void ws() {
        while (p_ < end_ && is_ws(*p_)) ++p_;
    }

    // One value into `values`.
    bool value() {
        if (p_ >= end_) return false;
        switch (*p_) {
            case '{': return object();
            case '[': return array();
            case '"': {
                std::string s;
                return string(s) && values.string(s);
            }
            case 't': return literal("true", json(true));
            case 'f': return literal("false", json(false));
            case 'n': return literal("null", json(nullptr));
            default: return number();
        }
    }

    // A string at p_ (its opening quote) into `out`.
    bool string(std::string& out) {
        ++p_;
        out.clear();
        while (p_ < end_) {
            // A run of plain ASCII at once, then one escape or UTF-8 sequence.
            const char* run = p_;
            while (p_ < end_ && plain(*p_)) ++p_;
            out.append(run, p_);
            if (p_ >= end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20 || !(c == '\\' ? escape(out) : utf8(out))) return false;
        }
        return false;
    }

    // A key at p_ and the colon after it, the blanks around the colon skipped.
    bool member_key(std::string& out) {
        if (p_ >= end_ || *p_ != '"' || !string(out)) return false;
        ws();
        if (p_ >= end_ || *p_ != ':') return false;
        ++p_;
        ws();
        return true;
    }

private:
    static bool plain(char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c != '"' && c != '\\' && c >= 0x20 && c < 0x80;
    }

    bool literal(std::string_view word, json made) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        values.add(std::move(made));
        return true;
    }

    bool digits() {
        if (p_ >= end_ || !is_digit(*p_)) return false;
        while (p_ < end_ && is_digit(*p_)) ++p_;
        return true;
    }

    bool number() {
        const char* s = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ < end_ && *p_ == '0') ++p_;
        else if (!digits()) return false;
        bool whole = true;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (!digits()) return false;
            whole = false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (!digits()) return false;
            whole = false;
        }
        // As the library reads them: a whole number that fits is unsigned, or
        // signed when negative; anything else is a double.
        if (whole && (negative ? integer<std::int64_t>(s) : integer<std::uint64_t>(s))) return true;
        double d = 0;
        const auto r = std::from_chars(s, p_, d);
        if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(d)) return false;
        values.add(json(d));
        return true;
    }

    // The whole number from `s` to p_, when it fits an Int.
    template <class Int>
    bool integer(const char* s) {
        Int v = 0;
        const auto r = std::from_chars(s, p_, v);
        if (r.ec != std::errc() || r.ptr != p_) return false;
        values.add(json(v));
        return true;
    }

    bool escape(std::string& out) {
        ++p_;
        if (p_ >= end_) return false;
        static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
        const char e = *p_++;
        if (e != 'u') {
            const std::size_t at = from.find(e);
            if (at == std::string_view::npos) return false;
            out.push_back(to[at]);
            return true;
        }
        int cp = code_unit();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            const int low = code_unit();
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = ((cp - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        if (cp < 0) return false;
        put_utf8(out, static_cast<unsigned>(cp));
        return true;
    }

    // Four hexadecimal digits at p_; -1 when they are not there.
    int code_unit() {
        if (end_ - p_ < 4) return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex_value(p_[i]);
            if (h < 0) return -1;
            v = (v << 4) | h;
        }
        p_ += 4;
        return v;
    }

    // One well-formed UTF-8 sequence at p_, as the library's reader checks it.
    bool utf8(std::string& out) {
        const auto c = static_cast<unsigned char>(*p_);
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) more = 1;
        else if (c == 0xE0) more = 2, lo = 0xA0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) more = 2;
        else if (c == 0xED) more = 2, hi = 0x9F;
        else if (c == 0xF0) more = 3, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) more = 3;
        else if (c == 0xF4) more = 3, hi = 0x8F;
        else return false;
        if (end_ - p_ <= more) return false;
        for (int i = 1; i <= more; ++i) {
            const auto d = static_cast<unsigned char>(p_[i]);
            if (d < lo || d > hi) return false;
            lo = 0x80;
            hi = 0xBF;
        }
        out.append(p_, static_cast<std::size_t>(more + 1));
        p_ += more + 1;
        return true;
    }

    // The members of an object or an array from its opening bracket to
    // `close`, each read by `member`.
    template <class Member>
    bool members_of(char close, Member&& member) {
        ++p_;
        ws();
        if (p_ < end_ && *p_ == close) {
            ++p_;
            return true;
        }
        for (;;) {
            if (!member()) return false;
            ws();
            if (p_ >= end_) return false;
            if (*p_ == ',') {
                ++p_;
                ws();
                continue;
            }
            if (*p_ != close) return false;
            ++p_;
            return true;
        }
    }

    bool object() {
        values.start_object();
        const auto member = [&] {
            std::string key;
            if (!member_key(key)) return false;
            values.key(key);
            return value();
        };
        return members_of('}', member) && values.end_object();
    }

    bool array() {
        values.start_array();
        return members_of(']', [&] { return value(); }) && values.end_array();
    }
};

// Members of the outermost object read from one place of the text.
struct Members {
    std::vector<std::string> keys;
    std::vector<json> values;
    std::vector<std::string_view> forms;
    bool ok = false;
};

// Reads members from r.p_ (a key's opening quote) on: up to `stop`, which
// must be where a member begins after a comma, or with stop == nullptr to the
// object's end and the end of the text. A member's text is kept when the
// writer would write its value so.
void read_members(Reader& r, const char* stop, int indent, const KeptOfMember& kept, Members& out) {
    std::string written;
    for (;;) {
        std::string key;
        if (!r.member_key(key)) return;
        const char* from = r.p_;
        if (!r.value()) return;
        const std::string_view text(from, static_cast<std::size_t>(r.p_ - from));
        out.keys.push_back(std::move(key));
        out.values.push_back(r.values.take());
        written.clear();
        append_file_form(written, out.values.back(), indent, 1);
        const bool in_file_form = written == text;
        out.forms.push_back(in_file_form ? text : std::string_view());
        if (in_file_form && kept) out.values.back() = kept(std::move(out.values.back()));
        r.ws();
        if (r.p_ >= r.end_) return;
        if (*r.p_ == ',') {
            ++r.p_;
            r.ws();
            if (stop && r.p_ >= stop) {
                out.ok = r.p_ == stop;
                return;
            }
            continue;
        }
        if (*r.p_ != '}' || stop) return;
        ++r.p_;
        r.ws();
        out.ok = r.p_ == r.end_;
        return;
    }
}

// The members from `first` (the first key) on, in parts where the text is
// large; false unless every part ended where the next began.
bool read_object_members(std::string_view text, const char* first, int indent, const KeptOfMember& kept,
                         std::vector<Members>& parts) {
    const char* end = text.data() + text.size();
    std::vector<const char*> from{first};
    for (const std::size_t s : part_starts(TextWindows(text), part_count(text.size())))
        if (text.data() + s > from.back()) from.push_back(text.data() + s);
    const auto read = [&] {
        parts.assign(from.size(), Members{});
        run_parts(parts.size(), [&](std::size_t i) {
            try {
                Reader r(from[i], end);
                read_members(r, i + 1 < from.size() ? from[i + 1] : nullptr, indent, kept, parts[i]);
            } catch (...) {
                parts[i].ok = false;  // nested too deep, or out of memory: the library says which
            }
        });
        return std::all_of(parts.begin(), parts.end(), [](const Members& m) { return m.ok; });
    };
    if (read()) return true;
    if (from.size() == 1) return false;
    // A line that only looked like a member's start: the text in one piece.
    from.resize(1);
    return read();
}

}  // namespace

bool fast_read_json_object(std::string_view text, int indent, json& out, std::vector<std::string_view>& forms,
                           const KeptOfMember& kept) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Reader head(text.data(), text.data() + text.size());
    head.ws();
    if (head.p_ >= head.end_ || *head.p_ != '{') return false;
    ++head.p_;
    head.ws();
    forms.clear();
    // An empty object, with no member to begin at, is left to the library.
    std::vector<Members> parts;
    if (!read_object_members(text, head.p_, indent, kept, parts)) return false;
    std::size_t total = 0;
    for (const Members& m : parts) total += m.keys.size();
    json made(json::value_t::object);
    auto& members = made.get_ref<json::object_t&>();
    members.reserve(total);
    forms.reserve(total);
    for (Members& part : parts) {
        for (std::size_t i = 0; i < part.keys.size(); ++i) {
            // A key given again keeps its first place and takes the last value.
            const auto [at, added] = members.emplace(std::move(part.keys[i]), std::move(part.values[i]));
            if (!added) at->second = std::move(part.values[i]);
            forms.resize(members.size());
            forms[static_cast<std::size_t>(at - members.begin())] = part.forms[i];
        }
        part = Members{};
    }
    out = std::move(made);
    return true;
}

}  // namespace vx::detail

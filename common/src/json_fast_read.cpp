#include "json_fast_read.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/detail/conversions/to_chars.hpp>

namespace vx::detail {

namespace {

// The library path refuses nesting from this depth on; here the quick reader
// gives up before it, so the refusal keeps its own text.
constexpr int MAX_DEPTH = 999;

// A line break and the indentation of the file form, for levels up to
// MAX_DEPTH at indent 4.
const std::string& breaks() {
    static const std::string text = "\n" + std::string(4 * (MAX_DEPTH + 1), ' ');
    return text;
}

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c, bool& upper) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') {
        upper = true;
        return c - 'A' + 10;
    }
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

// One reader over [p, end). Values wait on two stacks shared by every level
// and each object and array is made once its last member is read, at its
// final size. With `indent` above 0 it also follows whether the text read
// since `form` was last set is exactly the file form at that indent.
class Reader {
public:
    Reader(const char* p, const char* end, int indent) : p_(p), end_(end), indent_(indent) {}

    const char* p_;
    const char* end_;
    const int indent_;
    bool form = true;
    int depth = 0;
    std::vector<json> values;
    std::vector<std::string> keys;

    std::string_view ws() {
        const char* s = p_;
        while (p_ < end_ && is_ws(*p_)) ++p_;
        return {s, static_cast<std::size_t>(p_ - s)};
    }

    // Pushes one value.
    bool value(int level) {
        if (p_ >= end_) return false;
        switch (*p_) {
            case '{': return object(level);
            case '[': return array(level);
            case '"': {
                std::string s;
                if (!string(s)) return false;
                values.emplace_back(std::move(s));
                return true;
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
        const char* s = p_;
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.assign(s, p_);
                ++p_;
                return true;
            }
            if (c == '\\' || c < 0x20 || c >= 0x7F) break;
            ++p_;
        }
        out.assign(s, p_);
        while (p_ < end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escape(out)) return false;
            } else if (c >= 0x7F) {
                // The file form escapes DEL and everything beyond ASCII.
                form = false;
                if (c == 0x7F) {
                    out.push_back('\x7F');
                    ++p_;
                } else if (!utf8(out)) {
                    return false;
                }
            } else {
                const char* run = p_;
                while (p_ < end_) {
                    const auto d = static_cast<unsigned char>(*p_);
                    if (d == '"' || d == '\\' || d < 0x20 || d >= 0x7F) break;
                    ++p_;
                }
                out.append(run, p_);
            }
        }
        return false;
    }

private:
    void expect_break(std::string_view w, int level) {
        if (!form) return;
        const std::size_t n = static_cast<std::size_t>(level) * static_cast<std::size_t>(indent_) + 1;
        if (w.size() != n || n > breaks().size() || std::memcmp(w.data(), breaks().data(), n) != 0) form = false;
    }
    void expect_none(std::string_view w) {
        if (!w.empty()) form = false;
    }

    bool literal(std::string_view word, json made) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
            return false;
        p_ += word.size();
        values.push_back(std::move(made));
        return true;
    }

    bool number() {
        const char* s = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ >= end_) return false;
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && is_digit(*p_)) ++p_;
        } else {
            return false;
        }
        bool fraction_or_exponent = false;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            if (p_ >= end_ || !is_digit(*p_)) return false;
            while (p_ < end_ && is_digit(*p_)) ++p_;
            fraction_or_exponent = true;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= end_ || !is_digit(*p_)) return false;
            while (p_ < end_ && is_digit(*p_)) ++p_;
            fraction_or_exponent = true;
        }
        // As the library reads them: a whole number that fits is unsigned, or
        // signed when negative; anything else is a double.
        if (!fraction_or_exponent) {
            if (!negative) {
                std::uint64_t v = 0;
                const auto r = std::from_chars(s, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) {
                    values.emplace_back(v);
                    return true;
                }
            } else {
                std::int64_t v = 0;
                const auto r = std::from_chars(s, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) {
                    if (v == 0) form = false;  // "-0" is written "0"
                    values.emplace_back(v);
                    return true;
                }
            }
        }
        double d = 0;
        const auto r = std::from_chars(s, p_, d);
        if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(d)) return false;
        if (form && indent_ > 0) {
            char buf[64];
            const char* e = nlohmann::detail::to_chars(buf, buf + sizeof buf, d);
            if (std::string_view(buf, static_cast<std::size_t>(e - buf)) != std::string_view(s, static_cast<std::size_t>(p_ - s)))
                form = false;
        }
        values.emplace_back(d);
        return true;
    }

    bool escape(std::string& out) {
        ++p_;
        if (p_ >= end_) return false;
        const char e = *p_++;
        switch (e) {
            case '"': out.push_back('"'); return true;
            case '\\': out.push_back('\\'); return true;
            case '/':
                form = false;
                out.push_back('/');
                return true;
            case 'b': out.push_back('\b'); return true;
            case 'f': out.push_back('\f'); return true;
            case 'n': out.push_back('\n'); return true;
            case 'r': out.push_back('\r'); return true;
            case 't': out.push_back('\t'); return true;
            case 'u': break;
            default: return false;
        }
        bool upper = false;
        int cp = code_unit(upper);
        if (cp < 0) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            const int low = code_unit(upper);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = ((cp - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        // The file form writes \u (in small letters) only for control
        // characters without a short escape, DEL and what lies beyond ASCII.
        const bool short_escape = cp == '\b' || cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r';
        if (upper || (cp >= 0x20 && cp < 0x7F) || short_escape) form = false;
        put_utf8(out, static_cast<unsigned>(cp));
        return true;
    }

    // Four hexadecimal digits at p_; -1 when they are not there.
    int code_unit(bool& upper) {
        if (end_ - p_ < 4) return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex_value(p_[i], upper);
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

    // The members of an object or an array at p_, from its opening bracket to
    // `close`, each read by `member`, with the separators of the file form
    // followed.
    template <class Member>
    bool members_of(int level, char close, Member&& member) {
        ++p_;
        if (++depth > MAX_DEPTH) return false;
        const std::string_view first = ws();
        if (p_ < end_ && *p_ == close) {
            expect_none(first);
            ++p_;
            --depth;
            return true;
        }
        expect_break(first, level + 1);
        for (;;) {
            if (!member()) return false;
            const std::string_view after = ws();
            if (p_ >= end_) return false;
            if (*p_ == ',') {
                expect_none(after);
                ++p_;
                expect_break(ws(), level + 1);
                continue;
            }
            if (*p_ != close) return false;
            expect_break(after, level);
            ++p_;
            --depth;
            return true;
        }
    }

    bool object(int level) {
        const std::size_t values_from = values.size(), keys_from = keys.size();
        const bool read = members_of(level, '}', [&] {
            if (p_ >= end_ || *p_ != '"') return false;
            keys.emplace_back();
            if (!string(keys.back())) return false;
            expect_none(ws());
            if (p_ >= end_ || *p_ != ':') return false;
            ++p_;
            const std::string_view gap = ws();
            if (gap.size() != 1 || gap[0] != ' ') form = false;
            return value(level + 1);
        });
        if (!read) return false;
        const std::size_t count = values.size() - values_from;
        json made(json::value_t::object);
        auto& members = made.get_ref<json::object_t&>();
        members.reserve(count);
        for (std::size_t i = values_from, k = keys_from; i < values.size(); ++i, ++k)
            members[std::move(keys[k])] = std::move(values[i]);
        // A key given twice is written once.
        if (members.size() != count) form = false;
        keys.resize(keys_from);
        values.resize(values_from);
        values.push_back(std::move(made));
        return true;
    }

    bool array(int level) {
        const std::size_t values_from = values.size();
        if (!members_of(level, ']', [&] { return value(level + 1); })) return false;
        json made(json::value_t::array);
        auto& items = made.get_ref<json::array_t&>();
        items.reserve(values.size() - values_from);
        for (std::size_t i = values_from; i < values.size(); ++i) items.push_back(std::move(values[i]));
        values.resize(values_from);
        values.push_back(std::move(made));
        return true;
    }
};

// Members of the top-level object read from one place of the text.
struct Members {
    std::vector<std::string> keys;
    std::vector<json> values;
    std::vector<std::string_view> forms;
    bool ok = false;
};

// Reads members from r.p_ (a key's opening quote) on: up to `stop`, which
// must be where a member begins after a comma, or with stop == nullptr to the
// object's end and the end of the text.
void read_members(Reader& r, const char* stop, Members& out) {
    r.depth = 1;  // inside the top-level object
    for (;;) {
        if (r.p_ >= r.end_ || *r.p_ != '"') return;
        std::string key;
        if (!r.string(key)) return;
        r.ws();
        if (r.p_ >= r.end_ || *r.p_ != ':') return;
        ++r.p_;
        r.ws();
        r.form = r.indent_ > 0;
        const char* from = r.p_;
        if (!r.value(1)) return;
        out.keys.push_back(std::move(key));
        out.values.push_back(std::move(r.values.back()));
        r.values.pop_back();
        out.forms.push_back(r.form ? std::string_view(from, static_cast<std::size_t>(r.p_ - from)) : std::string_view());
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

// Where members begin in a text written in the file form at `indent`: a line
// break, the indentation of one level and a quote. Inside a string a line
// break is escaped and deeper lines are indented further, so in such a text
// nothing else looks like it; in any other text a wrong place makes the
// member before it fail to end there, and the object is read in one piece.
std::vector<const char*> member_starts(const char* from, const char* end, int indent, std::size_t parts) {
    std::string pattern = "\n" + std::string(static_cast<std::size_t>(indent), ' ') + "\"";
    const std::string_view text(from, static_cast<std::size_t>(end - from));
    std::vector<const char*> starts;
    std::size_t last = 0;
    for (std::size_t i = 1; i < parts; ++i) {
        const std::size_t at = std::max(last, text.size() / parts * i);
        const std::size_t hit = text.find(pattern, at);
        if (hit == std::string_view::npos) break;
        last = hit + pattern.size();
        starts.push_back(from + hit + pattern.size() - 1);
    }
    return starts;
}

constexpr std::size_t PART_BYTES = 4u << 20;

bool read_in_parts(Reader& head, int indent, std::vector<Members>& parts) {
    const std::size_t size = static_cast<std::size_t>(head.end_ - head.p_);
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t count = std::min(threads, size / PART_BYTES);
    if (count < 2) return false;
    const std::vector<const char*> starts = member_starts(head.p_, head.end_, indent, count);
    if (starts.empty()) return false;
    parts.assign(starts.size() + 1, Members{});
    std::vector<std::thread> workers;
    std::vector<std::exception_ptr> failures(parts.size());
    const auto work = [&](std::size_t i) {
        try {
            Reader r(i == 0 ? head.p_ : starts[i - 1], head.end_, indent);
            read_members(r, i < starts.size() ? starts[i] : nullptr, parts[i]);
        } catch (...) {
            parts[i].ok = false;
        }
    };
    try {
        for (std::size_t i = 1; i < parts.size(); ++i) workers.emplace_back(work, i);
    } catch (...) {
        for (auto& w : workers) w.join();
        return false;
    }
    work(0);
    for (auto& w : workers) w.join();
    return std::all_of(parts.begin(), parts.end(), [](const Members& m) { return m.ok; });
}

}  // namespace

bool fast_read_json(std::string_view text, json& out) {
    Reader r(text.data(), text.data() + text.size(), 0);
    r.form = false;
    r.ws();
    if (!r.value(0)) return false;
    r.ws();
    if (r.p_ != r.end_) return false;
    out = std::move(r.values.back());
    return true;
}

bool fast_read_json_object(std::string_view text, int indent, json& out, std::vector<std::string_view>& forms) {
    Reader head(text.data(), text.data() + text.size(), indent);
    head.ws();
    if (head.p_ >= head.end_ || *head.p_ != '{') return false;
    ++head.p_;
    head.ws();
    forms.clear();
    if (head.p_ < head.end_ && *head.p_ == '}') {
        ++head.p_;
        head.ws();
        if (head.p_ != head.end_) return false;
        out = json::object();
        return true;
    }
    std::vector<Members> parts;
    if (!read_in_parts(head, indent, parts)) {
        parts.assign(1, Members{});
        read_members(head, nullptr, parts[0]);
        if (!parts[0].ok) return false;
    }
    std::size_t total = 0;
    for (const Members& m : parts) total += m.keys.size();
    json made(json::value_t::object);
    auto& members = made.get_ref<json::object_t&>();
    members.reserve(total);
    forms.reserve(total);
    for (Members& part : parts) {
        for (std::size_t i = 0; i < part.keys.size(); ++i) {
            // A key given again keeps its first place and takes the last value.
            const auto known = members.find(part.keys[i]);
            if (known != members.end()) {
                known->second = std::move(part.values[i]);
                forms[static_cast<std::size_t>(known - members.begin())] = part.forms[i];
                continue;
            }
            members.emplace(std::move(part.keys[i]), std::move(part.values[i]));
            forms.push_back(part.forms[i]);
        }
        part = Members{};
    }
    out = std::move(made);
    return true;
}

}  // namespace vx::detail

/*
 * Turns JSON values into ASCII text, walking them recursively and appending to one string. A
 * single routine serves two layouts: the indented file form, and a one-line wire form chosen by a
 * negative indent. Strings pass through a quick escaper first and go to the library's dump only
 * when they are not valid UTF-8. The tight form is left to the library altogether.
 */
#include "vx/json_file_form.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include <nlohmann/detail/conversions/to_chars.hpp>

#include "vx/utf8.hpp"

namespace vx {

namespace {

constexpr auto kReplace = json::error_handler_t::replace;
constexpr char HEX[] = "0123456789abcdef";

// Holds one 16-bit unit: higher bits are dropped, so a code point above 0xFFFF must be split
// before it comes here.
void put_u16(std::string& out, unsigned v) {
    const char buf[6] = {'\\', 'u', HEX[(v >> 12) & 15], HEX[(v >> 8) & 15], HEX[(v >> 4) & 15], HEX[v & 15]};
    out.append(buf, 6);
}

// Appends the quoted, escaped text; false (and nothing appended) when the
// text is not valid UTF-8, which the library's own replacement rules handle.
bool put_valid_string(std::string& out, std::string_view s) {
    const std::size_t start = out.size();
    const auto invalid = [&] {
        // Drops the opening quote and whatever was already escaped, so the caller can append the
        // library's version from a clean start.
        out.resize(start);
        return false;
    };
    out.push_back('"');
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        std::size_t j = i;
        while (j < n) {
            const auto c = static_cast<unsigned char>(s[j]);
            // Printable ASCII is copied in whole runs; the scan halts at whatever needs an escape
            // or starts a multi-byte sequence.
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x7F) break;
            ++j;
        }
        out.append(s.data() + i, j - i);
        i = j;
        if (i >= n) break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
                case '\b': out += "\\b"; break;
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\f': out += "\\f"; break;
                case '\r': out += "\\r"; break;
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                default: put_u16(out, c);  // other control characters and DEL
            }
            ++i;
            continue;
        }
        const std::size_t len = utf8_sequence_length(s, i);
        if (len == 0) return invalid();
        unsigned cp = c & (0xFFu >> (len + 1));
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (cp <= 0xFFFF) {
            put_u16(out, cp);
        } else {
            // Above 0xFFFF a surrogate pair is needed. 0xD7C0 is 0xD800 less 0x40, which takes off
            // the 0x10000 offset in the same addition: 0x1F600 gives 0xD83D, then 0xDC00 + 0x200 =
            // 0xDE00.
            put_u16(out, 0xD7C0u + (cp >> 10));
            put_u16(out, 0xDC00u + (cp & 0x3FF));
        }
        i += len;
    }
    out.push_back('"');
    return true;
}

void put_string(std::string& out, const std::string& s) {
    // The library puts U+FFFD in place of malformed bytes instead of throwing.
    if (!put_valid_string(out, s)) out += json(s).dump(-1, ' ', true, kReplace);
}

template <class Int>
void put_int(std::string& out, Int v) {
    // The longest 64-bit integers take 20 characters, sign included, so the conversion cannot run
    // out of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The file form at `indent` (>= 0), or the wire form's one line (indent < 0).
void put(std::string& out, const json& v, int indent, int level) {
    // Starts a new line indented for the given level, and does nothing in the wire form. Level 2
    // at indent 2 gives four spaces.
    const auto line = [&](int at) {
        if (indent < 0) return;
        out.push_back('\n');
        out.append(static_cast<std::size_t>(at * indent), ' ');
    };
    const char* const between = indent < 0 ? ", " : ",";
    switch (v.type()) {
        case json::value_t::object:
        case json::value_t::array: {
            const bool object = v.is_object();
            // Without this early return an empty container would get a line break between its
            // brackets in the file form.
            if (v.empty()) {
                out += object ? "{}" : "[]";
                return;
            }
            out.push_back(object ? '{' : '[');
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (it != v.begin()) out += between;
                line(level + 1);
                if (object) {
                    put_string(out, it.key());
                    out += ": ";
                }
                put(out, *it, indent, level + 1);
            }
            line(level);
            out.push_back(object ? '}' : ']');
            return;
        }
        case json::value_t::string: put_string(out, v.get_ref<const std::string&>()); return;
        case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case json::value_t::number_integer: put_int(out, v.get<std::int64_t>()); return;
        case json::value_t::number_unsigned: put_int(out, v.get<std::uint64_t>()); return;
        case json::value_t::number_float: {
            const double x = v.get<double>();
            if (!std::isfinite(x)) {
                out += "null";
                return;
            }
            char buf[64];
            // The library's own conversion keeps a whole number recognisable as a float: 1.0 stays
            // "1.0", where std::to_chars would write "1" and it would read back as an integer. It
            // adds no terminating NUL, hence the end pointer.
            char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, x);
            out.append(buf, end);
            return;
        }
        case json::value_t::null: out += "null"; return;
        case json::value_t::discarded: out += "<discarded>"; return;
        // Byte arrays never come from a parsed file, nor go into a message.
        case json::value_t::binary: throw std::runtime_error("a byte array has no file form");
    }
}

}  // namespace

void append_file_form(std::string& out, const json& value, int indent, int level) {
    // A negative indent would select the wire form, so it is raised to 0, which still breaks
    // lines. The level affects only the lines after the first: the caller places the opening
    // bracket. Readers compare this text byte for byte with a file's own, so it has to match what
    // the library's indented dump writes.
    put(out, value, indent < 0 ? 0 : indent, level);
}

void append_file_form_key(std::string& out, const std::string& key) { put_string(out, key); }

std::string dump_wire(const json& value) {
    std::string out;
    put(out, value, -1, 0);
    return out;
}

// No space follows a comma or colon here, unlike in the wire form.
std::string dump_tight(const json& value) { return value.dump(-1, ' ', true, kReplace); }

}  // namespace vx

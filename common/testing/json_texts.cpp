/*
 * Makes random JSON texts, well-formed and damaged, for testing a JSON reader, and reads a text
 * with the JSON library in the same result type for comparison. Content is built from small tables
 * of awkward pieces and numbers, then written in varying layouts or changed by a single edit. The
 * choices come from pick, whose result serves as an index and so has to stay below its argument.
 */
#include "json_texts.hpp"

#include "vx/json_file_form.hpp"

namespace vx::testing {

namespace {

const char* const TEXT_PIECES[] = {
    "a", "Z", " ", "\"", "\\", "/", "\b", "\f", "\n", "\r", "\t", "\x01", "\x1f", "\x7f", "{", "}", "[", "]", ",",
    ":", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\n    \"", "\\u00e9",
};

// Values on both sides of the integer limits: 18446744073709551615 still fits 64 unsigned bits,
// while 18446744073709551616 is read as floating point.
const char* const NUMBERS[] = {
    "0", "-0", "7", "-7", "0.0", "-0.0", "1.5", "1e2", "1E+2", "2.5e-3", "1e308", "4.9e-324", "18446744073709551615",
    "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890",
    "0.1000000000000000055511151231257827", "1.7976931348623157e308",
};

// Bytes an edit puts in: structure, string and number characters, UTF-8
// lead and continuation bytes, a byte-order mark's first byte.
const char EDIT_BYTES[] = {'"', '\\', '{', '}', '[', ']', ',', ':', '\n', '\r', ' ', 'u', 'e', '-', '.', '0', '9',
                           't', 'n', '\x01', '\x7f', '\x80', '\xBF', '\xC3', '\xED', '\xEF', '\xF4', '\xFF'};

}  // namespace

JsonLoad library_read(const std::string& text) {
    JsonLoad r;
    try {
        r.value = json::parse(text);
        r.ok = true;
    } catch (const std::exception& e) {
        r.value = nullptr;
        r.error = e.what();
    }
    return r;
}

std::string JsonTexts::text() {
    std::string s;
    for (unsigned n = pick(12); n > 0; --n) s += TEXT_PIECES[pick(std::size(TEXT_PIECES))];
    return s;
}

json JsonTexts::value(int depth) {
    // At depth 0 only the first four cases, which hold no other values, can come up; this ends the
    // recursion.
    switch (pick(depth > 0 ? 8 : 4)) {
        case 0: return text();
        case 1: return json::parse(NUMBERS[pick(std::size(NUMBERS))]);
        case 2: return pick(3) == 0 ? json(nullptr) : json(pick(2) == 0);
        case 3: return static_cast<int>(pick(2000)) - 1000;
        case 4:
        case 5: {
            json a = json::array();
            for (unsigned n = pick(5); n > 0; --n) a.push_back(value(depth - 1));
            return a;
        }
        default: {
            json o = json::object();
            // Keys often come from a few short names, and a repeated one overwrites its member, so
            // the object may hold fewer members than were drawn.
            for (unsigned n = pick(6); n > 0; --n) o[pick(4) == 0 ? text() : "k" + std::to_string(pick(8))] = value(depth - 1);
            return o;
        }
    }
}

std::string JsonTexts::layout(const json& v) {
    std::string out;
    switch (pick(5)) {
        case 0: return dump_file_form(v, 4);
        case 1: return dump_file_form(v, 2);
        case 2: return v.dump();
        case 3:
            for (const char c : dump_file_form(v, 4)) {
                if (c == '\n') out += '\r';
                out += c;
            }
            return out;
        default:
            // Blanks of every kind after each structural character outside strings.
            for (const char c : v.dump()) {
                out += c;
                // Strings are not told apart from structure here: the value "a,b" can come out as
                // "a, b", so the text need not read back as v.
                if (c == ',' || c == ':' || c == '[' || c == '{') out += " \t\r\n"[pick(4)];
            }
            return out;  // inside a string, a blank but the space breaks the text
    }
}

std::string JsonTexts::mutate(std::string s) {
    const std::size_t at = s.empty() ? 0 : pick(static_cast<unsigned>(s.size()));
    const char byte = EDIT_BYTES[pick(std::size(EDIT_BYTES))];
    switch (pick(5)) {
        case 0:
            if (!s.empty()) s.erase(at, 1);
            break;
        case 1: s.insert(at, 1, byte); break;
        case 2:
            if (!s.empty()) s[at] = byte;
            break;
        // Repeats up to 39 characters in place: two characters at 1 in "abcd" give "abcbcd".
        case 3: s.insert(at, s.substr(at, pick(40))); break;
        default: s.resize(at); break;
    }
    return s;
}

std::string JsonTexts::database(std::size_t bytes, bool crlf) {
    std::string out = "{\n";
    std::string member;
    // The size is checked before each record, so the text grows past the wanted bytes; with 0 it
    // holds just the closing member.
    for (int i = 0; out.size() < bytes; ++i) {
        member.clear();
        // Now and then the number is drawn from 0 to i, which can repeat an earlier key. The outer
        // object is put together as text because a json object would keep one member per key.
        const std::string key = pick(50) == 0 ? "game" + std::to_string(pick(i + 1)) : "game" + std::to_string(i);
        json record = json::object();
        record["title"] = text();
        record["controls"] = value(2);
        record["list"] = value(3);
        if (pick(40) == 0) {
            // Laid out by hand: its own keys at the indentation of the outermost ones.
            member = "{\n    \"inner\": " + record["title"].dump() + ",\n    \"more\": [1,\n    2]\n    }";
        } else {
            append_file_form(member, record, 4, 1);
        }
        out += "    " + json(key).dump() + ": " + member + ",\n";
    }
    // The records end with a comma, so one more member without a comma has to close the object.
    out += "    \"want\": " + dump_file_form(value(3), 4) + "\n}";
    if (!crlf) return out;
    std::string with_cr;
    with_cr.reserve(out.size() + out.size() / 16);
    for (const char c : out) {
        if (c == '\n') with_cr += '\r';
        with_cr += c;
    }
    return with_cr;
}

}  // namespace vx::testing

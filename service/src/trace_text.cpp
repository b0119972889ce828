/*
 * Turns JSON values, flags and colours into Python-style text for trace lines. text_form hands a
 * top-level string back bare and sends other values to literal_form, which recurses through arrays
 * and objects and quotes strings and keys with text_literal. No state is kept between calls, so
 * they can be made in whatever order suits.
 */
#include "lumora/trace_text.hpp"

#include "vx/text.hpp"

namespace vx::lumora {

namespace {

// Python's repr of a text, which the trace lines follow.
std::string text_literal(const std::string& s) {
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    // Double quotes are used when the text has a single quote and no double quote: it's becomes
    // "it's". With both kinds present, single quotes stay outside and the inner ones get a
    // backslash.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    for (const char ch : s) {
        // Where plain char is signed, UTF-8 bytes from 0x80 up would be negative, pass the < 0x20
        // test and index hex out of range.
        const auto c = static_cast<unsigned char>(ch);
        if (ch == quote || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += quote;
    return out;
}

}  // namespace

std::string _ts() { return local_time_text(); }

std::string literal_form(const json& value) {
    switch (value.type()) {
    case json::value_t::null:
        return "None";
    case json::value_t::boolean:
        return value.get<bool>() ? "True" : "False";
    case json::value_t::string:
        return text_literal(value.get_ref<const std::string&>());
    case json::value_t::array: {
        std::string out = "[";
        bool first = true;
        for (const auto& e : value) {
            if (!first) out += ", ";
            first = false;
            out += literal_form(e);
        }
        return out + "]";
    }
    case json::value_t::object: {
        std::string out = "{";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            out += text_literal(it.key()) + ": " + literal_form(it.value());
        }
        return out + "}";
    }
    // Numbers take JSON's own spelling.
    default:
        return value.dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

std::string text_form(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    return literal_form(value);
}

const char* bool_word(bool b) { return b ? "True" : "False"; }

std::string colour_text(const Rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

}  // namespace vx::lumora

#include "lumora/trace_text.hpp"

#include "vx/text.hpp"
#include "vx/utf8.hpp"

namespace vx::lumora {

namespace {

// Python's repr of a text, which the trace lines follow.
std::string text_literal(const std::string& s) {
    const bool has_single = s.find('\'') != std::string::npos;
    const bool has_double = s.find('"') != std::string::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    for (const char ch : s) {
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

nlohmann::json sorted_copy(const json& v) {
    switch (v.type()) {
    case json::value_t::object: {
        nlohmann::json o = nlohmann::json::object();
        for (auto it = v.begin(); it != v.end(); ++it) o[it.key()] = sorted_copy(it.value());
        return o;
    }
    case json::value_t::array: {
        nlohmann::json a = nlohmann::json::array();
        for (const auto& e : v) a.push_back(sorted_copy(e));
        return a;
    }
    default:
        return nlohmann::json::parse(v.dump());
    }
}

}  // namespace

std::string _ts() { return local_time_text(); }

std::string shorten_text(const std::string& text, std::size_t limit) {
    const std::size_t n = utf8_length(text);
    if (n <= limit) return text;
    return utf8_prefix(text, limit) + "...(" + std::to_string(n) + " chars)";
}

std::string _short_json(const json& value, std::size_t limit) {
    std::string s;
    try {
        s = sorted_copy(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        try {
            s = text_form(value);
        } catch (const std::exception&) {
            s = "<unprintable>";
        }
    }
    return shorten_text(s, limit);
}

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

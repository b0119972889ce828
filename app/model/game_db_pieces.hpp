#pragma once
// The game database file as the pieces a write puts one after the other: the
// records' texts where they are kept, and only the text around them (braces,
// separators, keys) put together in `heads`, a buffer that may stay
// allocated between writes. A large database is then never joined in memory.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vx/json_file_form.hpp"

namespace vx::app {

// `text_of(key, record)` gives the text written for a record, or nothing to
// leave it out, and `written_key(key)` the key it is written under.
// `appended` is one more member (key, text) after the others.
template <class Records, class TextOf, class KeyOf>
std::vector<std::string_view> records_file_pieces(
    Records& records, std::string& heads, TextOf&& text_of, KeyOf&& written_key,
    std::optional<std::pair<std::string, std::string_view>> appended = std::nullopt) {
    heads.clear();
    std::vector<std::pair<std::size_t, std::string_view>> parts;  // end of the head in `heads`, record text
    parts.reserve(records.size() + 1);
    heads += "{\n";
    const auto add = [&](const std::string& key, std::string_view text) {
        if (!parts.empty()) heads += ",\n";
        heads.append(4, ' ');
        append_file_form_key(heads, key);
        heads += ": ";
        parts.emplace_back(heads.size(), text);
    };
    for (auto& [key, record] : records)
        if (const std::optional<std::string_view> text = text_of(key, record)) add(written_key(key), *text);
    if (appended) add(appended->first, appended->second);
    if (parts.empty()) return {"{}"};
    heads += "\n}";
    std::vector<std::string_view> pieces;
    pieces.reserve(2 * parts.size() + 1);
    const std::string_view all(heads);
    std::size_t from = 0;
    for (const auto& [head_end, text] : parts) {
        pieces.push_back(all.substr(from, head_end - from));
        pieces.push_back(text);
        from = head_end;
    }
    pieces.push_back(all.substr(from));
    return pieces;
}

}  // namespace vx::app

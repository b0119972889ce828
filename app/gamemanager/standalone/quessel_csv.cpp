#include "quessel_csv.hpp"

#include <array>
#include <fstream>
#include <optional>
#include <sstream>

namespace vx::app::vxgm {

std::string drop_invalid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        unsigned min = 0;
        if (c < 0x80) len = 1;
        else if (c >= 0xC2 && c <= 0xDF) len = 2, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, min = 0x10000;
        if (len == 0 || i + len > s.size()) {
            ++i;
            continue;
        }
        unsigned cp = len == 1 ? c : (c & (0xFF >> (len + 1)));
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF do not decode.
        if (!ok || (len > 1 && cp < min) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            ++i;
            continue;
        }
        out.append(s.substr(i, len));
        i += len;
    }
    return out;
}

namespace {

// Hands each record of the text to `take` as soon as it is read; `take` may
// move the fields out.
template <class Take>
void each_csv_record(std::string_view text, Take&& take) {
    std::vector<std::string> record;
    std::string field;
    bool in_quotes = false;
    bool field_started = false;  // the record has at least one field so far
    auto end_field = [&] {
        record.push_back(std::move(field));
        field.clear();
    };
    auto end_record = [&] {
        if (field_started || !field.empty()) end_field();
        if (!record.empty()) take(record);
        record.clear();
        field_started = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            c = '\n';
        }
        if (in_quotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field.push_back('"');
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                field.push_back(c);
            }
            continue;
        }
        switch (c) {
            case '"':
                // A quote opens a quoted part only at the start of a field;
                // elsewhere it is an ordinary character.
                if (field.empty()) in_quotes = true;
                else field.push_back(c);
                field_started = true;
                break;
            case ',':
                end_field();
                field_started = true;
                break;
            case '\n':
                end_record();
                break;
            default:
                field.push_back(c);
                field_started = true;
        }
    }
    end_record();
}

}  // namespace

std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    each_csv_record(text, [&](std::vector<std::string>& record) { records.push_back(std::move(record)); });
    return records;
}

ColMap _build_col_map(const std::vector<std::string>& headers) {
    static const std::array<std::pair<const char*, std::vector<const char*>>, 7> candidates = {{
        {"title", {"Game Name", "Title", "Game", "Name"}},
        {"developer", {"Developer", "Manufacturer", "Vendor", "Publisher"}},
        {"year", {"Year", "Release Year", "Released"}},
        {"platforms", {"Platforms", "Platform", "System", "Emulator"}},
        {"genres", {"Genres", "Genre", "Category"}},
        {"rec_platform", {"Recommended Platform", "Recommended", "Best Platform"}},
        {"rank", {"Rank", "Ranking"}},
    }};
    ColMap map;
    for (const auto& [logical, names] : candidates) {
        for (const char* name : names) {
            bool found = false;
            for (const auto& h : headers)
                if (h == name) found = true;
            if (found) {
                map[logical] = name;
                break;
            }
        }
    }
    return map;
}

Catalog load_catalog(const std::filesystem::path& path) {
    Catalog catalog;
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) return catalog;
        std::ifstream in(path, std::ios::binary);
        if (!in) return catalog;
        std::ostringstream buf;
        buf << in.rdbuf();
        if (in.bad()) return catalog;
        // Each row is made as its record is read, at its final size: a
        // catalogue with a column per game held every field twice and grew
        // every row member by member. Every row is a copy of one row of the
        // headers, each header once in the place it first has, so all rows
        // share that row's index of the headers.
        std::optional<std::vector<std::string>> headers;
        json header_row = json::object();
        std::vector<std::size_t> place;  // each column's member in a row
        each_csv_record(drop_invalid_utf8(std::move(buf).str()), [&](std::vector<std::string>& record) {
            if (!headers) {
                headers = std::move(record);
                auto& members = header_row.get_ref<json::object_t&>();
                members.reserve(headers->size());
                place.reserve(headers->size());
                for (const std::string& h : *headers)
                    place.push_back(static_cast<std::size_t>(members.emplace(h, json()).first - members.begin()));
                return;
            }
            json row = header_row;
            auto& members = row.get_ref<json::object_t&>();
            // Of a header given twice the later field stands in the first one's place.
            for (std::size_t c = 0; c < headers->size(); ++c)
                members.begin()[place[c]].second = c < record.size() ? std::move(record[c]) : std::string();
            catalog.rows.push_back(std::move(row));
        });
        if (!headers) return catalog;
        catalog.col_map = _build_col_map(*headers);
    } catch (const std::exception&) {
        return Catalog{};
    }
    return catalog;
}

}  // namespace vx::app::vxgm

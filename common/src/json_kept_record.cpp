#include "json_kept_record.hpp"

#include <algorithm>
#include <string>

#include "json_value_builder.hpp"
#include "vx/json_file_form.hpp"
#include "vx/json_skim.hpp"

namespace vx::detail {

namespace {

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

// The bytes between a text's quotes are its file form when the writer
// escapes none of them.
bool writes_as_is(std::string_view inner) {
    return std::all_of(inner.begin(), inner.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    });
}

class KeptReader {
public:
    explicit KeptReader(int indent) : indent_(static_cast<std::size_t>(indent)) {}

    // `text`, `level` levels deep: its file form or not; `built` (when not
    // null) gets what `ask` asks of it.
    bool value(std::string_view text, int level, Ask ask, json* built) {
        if (ask.how == Ask::How::skip) built = nullptr;
        if (text.front() == '{' && ask.how != Ask::How::whole) return object(text, level, ask, built);
        const std::string_view inner = text.substr(1, text.size() - 2);
        if (text.front() == '"' && writes_as_is(inner)) {
            if (built) *built = std::string(inner);
            return true;
        }
        ValueBuilder builder(level);
        json::sax_parse(text.begin(), text.end(), &builder);
        json read = builder.take();
        written_.clear();
        append_file_form(written_, read, static_cast<int>(indent_), level);
        if (built) *built = std::move(read);
        return written_ == text;
    }

private:
    // Whether the key's file form and ": " stand at `at` (moved past them).
    bool key_as_written(std::string_view text, std::size_t& at, const std::string& key) {
        if (writes_as_is(key)) {
            // Most keys: no copy of them is written to compare.
            if (text.size() < at + key.size() + 4 || text[at] != '"' || text.compare(at + 1, key.size(), key) != 0 ||
                text.compare(at + 1 + key.size(), 3, "\": ") != 0)
                return false;
            at += key.size() + 4;
            return true;
        }
        written_.clear();
        append_file_form_key(written_, key);
        written_ += ": ";
        if (text.compare(at, written_.size(), written_) != 0) return false;
        at += written_.size();
        return true;
    }

    bool object(std::string_view text, int level, Ask ask, json* built) {
        // Deeper than the builder goes: the whole read refuses it.
        if (level >= MAX_JSON_DEPTH) return false;
        if (built) *built = json::object();
        if (text == "{}") return true;
        const Skim skim = skim_object(TextWindows(text), {}, 1);
        const std::vector<SkimMember>& members = skim.members;
        if (skim.stop != Skim::Stop::closed || members.empty()) return false;
        // The writer's layout around the members, and each key as it is
        // written; a key given twice is read as one member, so its text is
        // not the file form.
        const std::string inner = "\n" + std::string((static_cast<std::size_t>(level) + 1) * indent_, ' ');
        std::size_t at = 1;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const SkimMember& m = members[i];
            if (text.compare(at, inner.size(), inner) != 0) return false;
            at += inner.size();
            if (!key_as_written(text, at, m.key) || at != m.from) return false;
            for (std::size_t j = 0; j < i; ++j)
                if (members[j].key == m.key) return false;
            at = m.to;
            if (i + 1 < members.size() && text[at++] != ',') return false;
        }
        if (text.substr(at) != "\n" + std::string(static_cast<std::size_t>(level) * indent_, ' ') + "}") return false;
        if (built && ask.how == Ask::How::first_key) (*built)[members.front().key] = nullptr;
        for (const SkimMember& m : members) {
            Ask inside;
            if (ask.how == Ask::How::parts)
                for (const JsonParts::Member& listed : *ask.members)
                    if (listed.key == m.key) inside = ask_of(listed);
            json* into = built && inside.how != Ask::How::skip ? &(*built)[m.key] : nullptr;
            // A text that is not its file form is read again whole, which
            // also finds what the library refuses in the rest.
            if (!value(text.substr(m.from, m.to - m.from), level + 1, inside, into)) return false;
        }
        return true;
    }

    std::size_t indent_;
    std::string written_;
};

}  // namespace

bool read_kept_value(std::string_view text, const JsonParts& parts, int indent, int level, json& built) {
    KeptReader reader(indent);
    return reader.value(text, level, {Ask::How::parts, &parts.members}, &built);
}

}  // namespace vx::detail

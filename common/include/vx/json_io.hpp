#pragma once
// JSON file and wire helpers shared by every program.
//
// File form: indent 2 or 4, keys in memory order, every non-ASCII character
// escaped as \uXXXX, no trailing newline. Files are written to a temporary
// file beside the target and renamed over it, so a reader in another process
// never sees half a file.
//
// Wire form: the one-line form the service and its senders exchange,
// ", " between members and ": " after keys, ASCII-escaped, e.g.
//   {"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "255,0,0"}}
// Tight form: no blanks at all, used by the viewer datagram, e.g.
//   {"pixels":[[255,0,0],[0,0,0]]}

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vx/file_keeping.hpp"
#include "vx/file_write.hpp"
#include "vx/json_object_map.hpp"

namespace vx {

struct JsonLoad {
    bool ok = false;
    json value;          // null unless ok
    std::string error;   // empty when ok
};

// Reads and parses a JSON file (UTF-8). Never throws.
JsonLoad _safe_load_json(const fs::path& path);

// Parses JSON text. Never throws.
JsonLoad parse_json_text(const std::string& text);

// A file that holds an object (read as _safe_load_json reads it), with the
// text each member's value has in the file where that text already is its
// file form one level deep at `indent` (what append_file_form(out, value,
// indent, 1) writes), else an empty view: one view per member, in member
// order, pointing into `text`. A writer that keeps each member's file form
// takes it from here instead of writing every member out again.
struct JsonObjectFile {
    JsonLoad load;
    std::shared_ptr<const std::string> text;         // the bytes read; null when none were
    std::vector<std::string_view> member_forms;      // empty unless load.value is an object
};
// The parts of a value to build: each member named is built whole, or only
// as its own parts, or (first_key) as an object of its first key alone, with
// null; nothing else of the value is built. A value that is not an object is
// built whole wherever it stands.
struct JsonParts {
    enum class Build { whole, parts, first_key };
    struct Member {
        std::string key;
        Build build = Build::whole;
        std::vector<Member> members;  // of Build::parts
    };
    std::vector<Member> members;
};
// What load.value holds of a member whose file form member_forms holds: only
// `parts` of its value are built, as the library reads the text, and `make`
// turns them into what is kept, so that a reader that keeps the text (the game
// database keeps each record's text and a few of its fields) builds nothing
// else. A member whose text is not its file form is built whole. `make` is
// called from several threads at once; without it the whole value is kept.
struct KeptOfMember {
    JsonParts parts;
    std::function<json(json&& parts)> make;
};
JsonObjectFile load_json_object_file(const fs::path& path, int indent, const KeptOfMember& kept = {});

// File form of a value; indent is 2 or 4.
std::string dump_file_form(const json& value, int indent);

// One-line forms.
std::string dump_wire(const json& value);
std::string dump_tight(const json& value);

// Writes a JSON value in file form (atomic). Throws on failure.
void write_json_file(const fs::path& path, const json& value, int indent, Sharing sharing = Sharing::shared);

// Writes a JSON value with 2-space indentation (atomic). Throws on failure.
void _safe_write_json(const fs::path& path, const json& value);

// Merge-write of a settings-like JSON object: reads the file (an unreadable or
// non-object file counts as empty, after a backup of it), sets the given keys
// in place (new keys at the end) and writes the whole object back.
void merge_write_json_object(const fs::path& path, const json& updates, int indent);

}  // namespace vx

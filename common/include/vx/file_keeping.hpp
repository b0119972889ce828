#pragma once
// The rule every writer of an operator's file follows, through the writers of
// json_io.hpp (write_file_atomic, write_json_file, merge_write_json_object)
// and backup_if_unparseable, which all apply it.
//
// Before a file is replaced: when something stands at the path that cannot be
// read (no permission, not a regular file, a link out of the data folder), or,
// for a JSON file, does not parse or is not of the type its reader needs, it
// is copied beside itself as "<path>.bak-<local time>" first. When that copy
// cannot be made, nothing is written and the writer throws
// std::runtime_error naming the file and why, for the caller to show.
// "Cannot read" is never taken for "empty".

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vx/json_object_map.hpp"

namespace vx {

namespace fs = std::filesystem;

// Local time stamp "%Y%m%d-%H%M%S" ("backup" when the time cannot be formatted).
std::string backup_timestamp();

// Copies a file to "<path>.bak-<timestamp>", keeping its file times.
// Returns the backup path, or nothing when the copy failed.
std::optional<fs::path> backup_file(const fs::path& path);

// Before a writer replaces a file that exists but does not parse as JSON,
// keeps a backup of it so that nothing unreadable is silently lost.
// Returns the backup path when one was made.
// A file read or written as JSON by this process is not parsed again while
// its size and time stamp stay as they were then.
std::optional<fs::path> backup_if_unparseable(const fs::path& path);

// Notes that the file as it stands now holds valid JSON (for a writer that
// wrote JSON text itself through write_file_atomic).
void remember_parseable(const fs::path& path);

// The top-level type a reader of a file needs.
enum class JsonKind { any, object, array };

// The rule itself, for a writer that writes in its own way: with a JSON
// `need`, what does not parse or is of another type is kept too; without one
// (a text file) only what cannot be read. Returns the backup made, if any;
// throws when one was needed and could not be made. A file read or written
// as fitting JSON by this process, or kept already, is not looked at again
// while its size and time stamp stay as they were then.
std::optional<fs::path> keep_before_replace(const fs::path& path, std::optional<JsonKind> need);

// backup_file with the reason when no copy was made. A symbolic link is
// copied as the link itself, never as the file it leads to; a folder, FIFO
// or device is not copied. A backup name already taken gets "-2", "-3", ...
std::optional<fs::path> backup_file(const fs::path& path, std::string& error);

// Copies `path` beside itself as a ".bak-" copy and returns the copy's path;
// throws std::runtime_error naming the file when no copy could be made.
fs::path keep_copy(const fs::path& path);

// What a writer did not understand of a file it read: values of a type its
// reader does not take, keys it does not know, at their places in the file.
// A rewrite keeps them where it can; before one changes or drops any of
// them, the file is copied beside itself, so nothing it did not read is lost.
class UnknownParts {
public:
    void note(const json::json_pointer& where, const json& value);
    bool empty() const { return parts_.empty(); }
    void clear() { parts_.clear(); }
    // Before `next` is written over `path`: when it changes any noted part,
    // keeps a copy of the file (throws when none can be made) and forgets the
    // parts it changes, which the copy now holds. Returns the copy, if made.
    std::optional<fs::path> keep_before_rewrite(const fs::path& path, const json& next);
    // The top-level keys the noted parts lie under, so that a writer that
    // does not hold its whole value parsed can give keep_before_rewrite just
    // those members.
    std::vector<std::string> top_keys() const;

private:
    std::vector<std::pair<json::json_pointer, json>> parts_;
};

// The JSON types a reader takes for a member.
enum class JsonType { text, number, integer, boolean, object, list };

// Whether `value` is of `type` (integer: a number without a fraction).
bool json_type_fits(const json& value, JsonType type);

struct MemberType {
    const char* key;
    JsonType type;
};

// Notes each member of `object` (a JSON object at `at`) whose key is listed
// with another type, and, unless `open`, each member that is not listed.
// Anything other than an object is noted whole.
void note_unknown_members(const json& object, const json::json_pointer& at, std::initializer_list<MemberType> members,
                          bool open, UnknownParts& out);

}  // namespace vx

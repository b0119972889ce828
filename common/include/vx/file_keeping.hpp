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

#include <optional>
#include <string>

#include "vx/json_io.hpp"

namespace vx {

// The top-level type a reader of a file needs.
enum class JsonKind { any, object, array };

// The rule itself, for a writer that writes in its own way: with a JSON
// `need`, what does not parse or is of another type is kept too; without one
// (a text file) only what cannot be read. Returns the backup made, if any;
// throws when one was needed and could not be made. A file read or written
// as fitting JSON by this process, or kept already, is not looked at again
// while its size and time stamp stay as they were then.
std::optional<fs::path> keep_before_replace(const fs::path& path, std::optional<JsonKind> need);

// backup_if_unparseable for a reader that needs `need`.
std::optional<fs::path> backup_if_unparseable(const fs::path& path, JsonKind need);

// backup_file with the reason when no copy was made. A symbolic link is
// copied as the link itself, never as the file it leads to; a folder, FIFO
// or device is not copied. A backup name already taken gets "-2", "-3", ...
std::optional<fs::path> backup_file(const fs::path& path, std::string& error);

}  // namespace vx

#pragma once
// File handling for edits of files that belong to other programs (the
// front-end's attract.cfg and its plug-in script): byte-exact reads, backups
// that never overwrite an earlier one, and replacement that keeps the file's
// permissions and a symbolic link in place.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vx/user_path.hpp"  // path_from_utf8, path_to_utf8: paths travel as UTF-8 text

namespace vx::app {

namespace fs = std::filesystem;

// The whole file as bytes. Throws std::runtime_error when it cannot be read.
std::string read_file_bytes(const fs::path& path);

// Copies the access and modification times of `from` onto `to`; false on failure.
bool copy_file_times(const fs::path& from, const fs::path& to);

// Copies `path` to "<path>.bak-%Y%m%d-%H%M%S" keeping its times. When that
// name is already taken (two backups within one second) the copy gets "-2",
// "-3", ... appended, so an earlier backup is never overwritten. Nothing when
// the copy failed.
std::optional<fs::path> backup_file_unique(const fs::path& path);

// Replaces the content of `path` through a temporary file and a rename. The
// file keeps its permissions; when `path` is a symbolic link the file it
// points to is replaced and the link stays. Throws std::runtime_error.
void replace_file_bytes(const fs::path& path, const std::string& bytes);

}  // namespace vx::app

#pragma once
// Whole files read in one go, as bytes.
//
// Only regular files are read: a FIFO would block the reader for good, a
// device may never end, and a folder has no bytes. A path that lies inside
// the data folder must also resolve inside it, so a symbolic link there
// cannot hand an outside file to a program that later writes it back.

#include <filesystem>
#include <optional>
#include <string>

namespace vx {

struct FileBytes {
    std::optional<std::string> bytes;  // nothing when the file was not read
    std::string error;                 // why not, naming the file; empty when read
    bool missing = false;              // nothing exists at the path (no link either)
};

// Reads a regular file whole. Never throws.
FileBytes read_regular_file(const std::filesystem::path& path);

// Opens the file as read_regular_file does without reading it: bytes empty
// when it would read, else the same error.
FileBytes probe_regular_file(const std::filesystem::path& path);

// The file's bytes; nothing when it cannot be opened or read. Never throws.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

// Why a read of `path` would leave the data folder (a path inside it that
// resolves outside it); empty when it would not.
std::string data_folder_escape(const std::filesystem::path& path);

}  // namespace vx

#pragma once
// Whole files read in one go, as bytes.

#include <filesystem>
#include <optional>
#include <string>

namespace vx {

// The file's bytes; nothing when it cannot be opened or read. Never throws.
std::optional<std::string> read_file_text(const std::filesystem::path& path);

}  // namespace vx

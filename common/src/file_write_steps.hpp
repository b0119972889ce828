#pragma once
// The steps of write_file_atomic, for the JSON writers of json_io.cpp.

#include <functional>

#include "vx/file_write.hpp"

namespace vx::detail {

// Throws std::runtime_error when the file at `path` is read-only.
void refuse_read_only(const std::filesystem::path& path);
// write_file_atomic with its keeping step given: `keep` runs under the writer
// lock before the file is replaced, `wrote` (when given) once it is.
void write_file_atomic(const std::filesystem::path& path, const std::vector<std::string_view>& pieces, Sharing sharing,
                       const std::function<void()>& keep, const std::function<void()>& wrote);

}  // namespace vx::detail

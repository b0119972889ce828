#pragma once
// The durable write of a file (file_write.cpp): the bytes go to a temporary
// file beside the target, reach the disk, and are renamed over it, so that a
// reader in another process never sees half a file and a power cut leaves the
// old file or the new one. Its steps, for the JSON writers of json_io.cpp.

#include <functional>

#include "vx/json_io.hpp"

namespace vx::detail {

// Throws std::runtime_error when the file at `path` is read-only.
void refuse_read_only(const std::filesystem::path& path);
// write_file_atomic with its keeping step given: `keep` runs under the writer
// lock before the file is replaced, `wrote` (when given) once it is.
void write_file_atomic(const std::filesystem::path& path, const std::vector<std::string_view>& pieces, Sharing sharing,
                       const std::function<void()>& keep, const std::function<void()>& wrote);

}  // namespace vx::detail

/*
 * Snapshots a file's existence, modification time and size, leaving the stamp at its defaults for
 * anything but a regular file.
 */
#include "vx/file_stamp.hpp"

namespace vx {

FileStamp FileStamp::of(const std::filesystem::path& path) {
    FileStamp s;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return s;
    s.exists = true;
    s.mtime = std::filesystem::last_write_time(path, ec);
    s.size = std::filesystem::file_size(path, ec);
    return s;
}

}  // namespace vx

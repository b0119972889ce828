#pragma once
// Writing a file whole so that a reader in another process never sees half of
// it: the bytes go to a temporary file beside the target, reach the disk, and
// are renamed over it (file_write.cpp). Every writer keeps what it replaces as
// file_keeping.hpp says.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

namespace fs = std::filesystem;

// Whether other programs of the suite write a file too. Every file of the
// data folder is shared: its writes hold the file's writer lock
// (file_lock.hpp) from the look at what they replace through the rename, and
// leave a new write mark. A file only this write puts there (an export to a
// place the operator picked, a front-end's own file) takes no lock, so that
// no lock file is left beside it.
enum class Sharing { shared, unshared };

// Writes bytes atomically: temporary file beside the target, then rename.
// Creates the parent folder when missing. Throws std::runtime_error on failure.
// A caller that re-reads a shared file and merges into it takes the writer
// lock itself before the re-read; the write below takes it again for free.
void write_file_atomic(const fs::path& path, const std::string& bytes, Sharing sharing = Sharing::shared);
// The same for a file made of pieces, written one after the other, so that a
// large file need not be joined in memory first.
void write_file_atomic(const fs::path& path, const std::vector<std::string_view>& pieces,
                       Sharing sharing = Sharing::shared);

// Writes bytes as write_file_atomic does, but only when nothing stands at
// `path` at the moment the new file gets its name: a file made meanwhile by
// another program is never replaced. Whether it wrote; throws on failure.
bool create_file_atomic(const fs::path& path, const std::string& bytes);

// Renames `src` to `dst` unless something stands at `dst` at that moment;
// whether it moved. Across volumes it copies (never over anything) and keeps
// the original as "<src>.bak-<timestamp>". Throws on failure.
bool move_no_replace(const fs::path& src, const fs::path& dst);

}  // namespace vx

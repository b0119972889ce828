#pragma once
// The durable write of a file: the bytes go to a temporary file beside the
// target, reach the disk, and are renamed over it, so that a reader in
// another process never sees half a file and a power cut leaves the old file
// or the new one, never an empty or partial one. A file the operator made
// read-only is refused, and what stands at the path is kept first where the
// rule of file_keeping.hpp asks for it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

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
void write_file_atomic(const std::filesystem::path& path, const std::string& bytes, Sharing sharing = Sharing::shared);
// The same for a file made of pieces, written one after the other, so that a
// large file need not be joined in memory first.
void write_file_atomic(const std::filesystem::path& path, const std::vector<std::string_view>& pieces,
                       Sharing sharing = Sharing::shared);

}  // namespace vx

#pragma once
// What a writer remembers of a shared file as it last read or wrote it: with
// the writer lock's write mark (file_lock.hpp), a stamp that changed tells it
// that another program saved since, so it reads the file again before it
// applies its change.

#include <cstdint>
#include <filesystem>

namespace vx {

struct FileStamp {
    bool exists = false;
    std::filesystem::file_time_type mtime{};
    std::uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
    // A regular file's stamp; not `exists` for anything else.
    static FileStamp of(const std::filesystem::path& path);
};

// A file as a writer last saw it.
struct KnownFile {
    std::filesystem::path path;  // empty: not seen
    FileStamp stamp;
    std::uint64_t mark = 0;
    // Whether `path` still stands as then, judged under its writer lock with
    // the mark the lock found.
    bool unchanged(const std::filesystem::path& now_path, std::uint64_t lock_mark) const {
        return !path.empty() && now_path == path && FileStamp::of(path) == stamp && lock_mark == mark;
    }
};

}  // namespace vx

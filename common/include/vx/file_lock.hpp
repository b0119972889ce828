#pragma once
// One writer at a time per shared file, across every program of the suite.
//
// A writer that re-reads a file, merges its own changes and renames the
// result over it holds the file's writer lock from the re-read through the
// rename, so that a second program cannot put its rename between them and
// have its save overwritten. The lock is an advisory lock on a small file of
// its own (flock on POSIX, LockFileEx on Windows): the target itself is
// replaced at every write, so a lock on it would not outlive the first
// rename. Readers never take it and never wait for it.
//
// Where that file lies is one rule for every program, so that they meet on
// the same lock: for a file inside the data folder, under the hidden folder
// "data/.locks" at the file's own place below data/ ("data/.locks/config/
// vx_settings.json.lock"), out of the folders the operator browses and backs
// up; for a file elsewhere, beside it under a hidden name (".<name>.lock").
// The lock file is opened without following a link, so that a link put in
// its place never makes a writer write or create something elsewhere.
//
// The lock file also holds a write mark: a random number that each writer
// sets after its rename. A writer that remembers the mark it last saw knows
// that another program saved in the meantime even when the file's size and
// time stamp came out the same (time stamps are coarse, inode numbers are
// reused).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vx {

// While alive, every writer lock taken on this thread is tried once, never
// waited for: a thread that must not wait (the GUI thread) tries a save this
// way and hands it to a worker when it meets a lock. A lock found held makes
// the write throw std::runtime_error as usual (a writer that turns its
// failures into a message still does), and busy() then names the file.
class NoLockWait {
public:
    NoLockWait();
    ~NoLockWait();
    NoLockWait(const NoLockWait&) = delete;
    NoLockWait& operator=(const NoLockWait&) = delete;
    const std::optional<std::filesystem::path>& busy() const { return busy_; }

private:
    friend class FileWriteLock;
    NoLockWait* outer_ = nullptr;
    std::optional<std::filesystem::path> busy_;
};

class FileWriteLock {
public:
    // Takes the writer lock of `path`, waiting at most file_lock_wait().
    // Throws std::runtime_error naming the file when it cannot be taken (held
    // by another writer all that time, the lock file is a link, or it cannot
    // be made, with the system's reason); under a NoLockWait at once.
    explicit FileWriteLock(const std::filesystem::path& path);
    FileWriteLock(const std::filesystem::path& path, std::chrono::milliseconds wait);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

    // The write mark as it stood when the lock was taken (0 when none was set).
    std::uint64_t mark() const { return mark_; }
    // Sets a new write mark; call after the rename. Returns it.
    std::uint64_t wrote();

private:
    std::filesystem::path lock_path_;
    std::uint64_t mark_ = 0;
    bool nested_ = false;  // this thread held the lock already
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// The lock file that guards `path` (the rule above).
std::filesystem::path write_lock_path(const std::filesystem::path& path);

// The write mark of `path` as it stands, without waiting for the lock (0 when
// none was ever set or it cannot be read).
std::uint64_t read_write_mark(const std::filesystem::path& path);

// How long a writer waits for the lock before it gives up (10 s unless set;
// tests shorten it).
std::chrono::milliseconds file_lock_wait();
void set_file_lock_wait(std::chrono::milliseconds wait);

}  // namespace vx

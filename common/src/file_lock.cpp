#include "vx/file_lock.hpp"
#include "vx/lock_give_up.hpp"
#include "vx/app_paths.hpp"
#include "vx/user_path.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vx {

namespace fs = std::filesystem;

namespace {

std::atomic<long long> wait_ms{10000};
// Set from a signal handler: only a lock-free store is safe there.
std::atomic<bool> waits_given_up{false};
static_assert(std::atomic<bool>::is_always_lock_free);
thread_local NoLockWait* no_wait = nullptr;

#ifdef _WIN32
// The toolchain keeps thread-locals under the threads library's keys, whose
// lock that library sets up on first use, and not safely when two threads
// first use it at once (a worker ending while another thread reads its first
// thread-local): the first use is made here, while the program loads and no
// thread of ours runs yet.
[[maybe_unused]] const bool thread_locals_ready = no_wait == nullptr;
#endif

constexpr const char* LOCK_FOLDER = ".locks";

// Locks this process holds, so that a writer already holding one (a caller
// of a helper that locks too) is not made to wait for itself.
struct Held {
    std::thread::id owner;
    int depth = 0;
#ifdef _WIN32
    void* handle = nullptr;
#else
    int fd = -1;
#endif
};
std::mutex held_mutex;
std::map<fs::path, Held> held;

std::uint64_t new_mark() {
    static thread_local std::mt19937_64 rng{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                            std::random_device{}()};
    std::uint64_t m = 0;
    while (m == 0) m = rng();
    return m;
}

// The mark is written as 16 lower-case hex digits; a cut-short or foreign
// text reads as far as it holds digits, and none as no mark.
std::uint64_t parse_mark(const char* text, std::size_t n) {
    std::uint64_t m = 0;
    (void)std::from_chars(text, text + n, m, 16);
    return m;
}

std::string held_too_long(const fs::path& lock, std::chrono::milliseconds wait) {
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.1f", static_cast<double>(wait.count()) / 1000.0);
    return "another program is writing it (it held " + path_to_utf8(lock) + " all of " + secs + " s)";
}

std::string mark_text(std::uint64_t m) {
    // Zero-padded to a fixed width, so that a shorter mark never leaves the
    // tail of a longer one behind it in the file.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, m, 16).ptr;
    std::string s(16 - static_cast<std::size_t>(end - digits), '0');
    s.append(digits, end);
    return s;
}

#ifdef _WIN32
// The lock covers one byte far beyond the mark, so that a reader of the mark
// is never refused by the lock (Windows locks are mandatory for other handles).
constexpr DWORD LOCK_OFFSET_HIGH = 0x40000000;

std::uint64_t read_mark(HANDLE h) {
    char buf[16];
    DWORD got = 0;
    OVERLAPPED ov{};
    if (!ReadFile(h, buf, sizeof buf, &got, &ov)) return 0;
    return parse_mark(buf, got);
}

void write_mark(HANDLE h, std::uint64_t m) {
    const std::string s = mark_text(m);
    DWORD put = 0;
    OVERLAPPED ov{};
    WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &put, &ov);
}
#else
std::uint64_t read_mark(int fd) {
    char buf[16];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    return n > 0 ? parse_mark(buf, static_cast<std::size_t>(n)) : 0;
}

void write_mark(int fd, std::uint64_t m) {
    const std::string s = mark_text(m);
    // A failed write leaves an older mark: the next writer then goes by the
    // file's size and time stamp alone, as it does for a writer without a lock.
    if (::pwrite(fd, s.data(), s.size(), 0) < 0) return;
}
#endif

}  // namespace

NoLockWait::NoLockWait() : outer_(no_wait) { no_wait = this; }
NoLockWait::~NoLockWait() { no_wait = outer_; }

namespace {

fs::path data_folder() {
    std::error_code ec;
    fs::path data = fs::absolute(app_dirs().DATA_DIR, ec);
    if (ec) data = app_dirs().DATA_DIR;
    return data.lexically_normal();
}

}  // namespace

fs::path write_lock_path(const fs::path& path) {
    std::error_code ec;
    fs::path file = fs::absolute(path, ec);
    if (ec) file = path;
    file = file.lexically_normal();
    const fs::path data = data_folder();
    const fs::path below = file.lexically_relative(data);
    if (!below.empty() && *below.begin() != ".." && below != "." && *below.begin() != LOCK_FOLDER) {
        fs::path p = data / LOCK_FOLDER / below;
        p += ".lock";
        return p;
    }
    fs::path name = ".";
    name += file.filename().native();
    name += ".lock";
    return file.parent_path() / name;
}

std::chrono::milliseconds file_lock_wait() { return std::chrono::milliseconds(wait_ms.load()); }
void set_file_lock_wait(std::chrono::milliseconds wait) { wait_ms.store(wait.count()); }

void give_up_lock_waits(bool give_up) noexcept { waits_given_up.store(give_up); }
bool lock_waits_given_up() noexcept { return waits_given_up.load(); }

FileWriteLock::FileWriteLock(const fs::path& path) : FileWriteLock(path, file_lock_wait()) {}

FileWriteLock::FileWriteLock(const fs::path& path, std::chrono::milliseconds wait) : lock_path_(write_lock_path(path)) {
    {
        const std::lock_guard<std::mutex> g(held_mutex);
        const auto it = held.find(lock_path_);
        if (it != held.end() && it->second.owner == std::this_thread::get_id()) {
            ++it->second.depth;
            nested_ = true;
#ifdef _WIN32
            handle_ = it->second.handle;
            mark_ = read_mark(static_cast<HANDLE>(handle_));
#else
            fd_ = it->second.fd;
            mark_ = read_mark(fd_);
#endif
            return;
        }
    }
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("cannot save " + path_to_utf8(path) + ": " + why + "; nothing was written");
    };
    const std::string lock_name = path_to_utf8(lock_path_);
    const auto busy = [&] {
        if (no_wait) {
            if (!no_wait->busy_) no_wait->busy_ = path;
            fail("another program is writing it (it holds " + lock_name + ")");
        }
        if (waits_given_up) fail("the program is closing and no longer waits for another program's lock " + lock_name);
        fail(held_too_long(lock_path_, wait));
    };
    // The writer creates the file's folder when missing; its lock goes there first.
    if (const fs::path parent = lock_path_.parent_path(); !parent.empty()) {
        std::error_code ec;
        (void)fs::create_directories(parent, ec);
        if (ec) fail("its lock folder " + path_to_utf8(parent) + " cannot be made: " + ec.message());
#ifdef _WIN32
        // A dot does not hide a name on Windows; the attribute does. The
        // folder to hide is the data folder's lock folder, which the locks of
        // files in data/'s subfolders lie below, not the lock's own folder;
        // one made before it was hidden is hidden at its next lock.
        const fs::path folder = data_folder() / LOCK_FOLDER;
        const fs::path below = lock_path_.lexically_relative(folder);
        if (!below.empty() && *below.begin() != "..") {
            const DWORD attributes = GetFileAttributesW(folder.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_HIDDEN))
                SetFileAttributesW(folder.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
        }
#endif
    }
    if (no_wait) wait = std::chrono::milliseconds(0);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
#ifdef _WIN32
    // The path is the caller's; fs::path already holds it as UTF-16 here. A
    // link (a reparse point) is opened as itself, never followed, and refused.
    HANDLE h = CreateFileW(lock_path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        fail("its lock file " + lock_name + " cannot be opened: " + std::system_category().message(static_cast<int>(err)));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        CloseHandle(h);
        fail("its lock file " + lock_name + " is a link or a folder, which is not followed");
    }
    for (;;) {
        OVERLAPPED ov{};
        ov.OffsetHigh = LOCK_OFFSET_HIGH;
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) break;
        if (std::chrono::steady_clock::now() >= deadline || waits_given_up) {
            CloseHandle(h);
            busy();
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    handle_ = h;
    mark_ = read_mark(h);
#else
    int fd = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    int err = fd < 0 ? errno : 0;
    // A lock file another user made may be read-only to us; a lock needs no
    // write access, only the mark does. When there is none to open read-only,
    // the first reason (a folder we may not write in) is the one to tell.
    if (fd < 0 && err == EACCES) {
        fd = ::open(lock_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno != ENOENT) err = errno;
    }
    if (fd < 0 && err == ELOOP) fail("its lock file " + lock_name + " is a symbolic link, which is not followed");
    if (fd < 0) fail("its lock file " + lock_name + " cannot be opened: " + std::strerror(err));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail("its lock file " + lock_name + " is not a regular file");
    }
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        const int lock_err = errno;
        if (lock_err == EINTR) continue;
        if (lock_err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline || waits_given_up) {
            ::close(fd);
            if (lock_err != EWOULDBLOCK) fail("its lock file " + lock_name + " cannot be locked: " + std::strerror(lock_err));
            busy();
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    fd_ = fd;
    mark_ = read_mark(fd);
#endif
    const std::lock_guard<std::mutex> g(held_mutex);
    Held& h_ = held[lock_path_];
    h_.owner = std::this_thread::get_id();
    h_.depth = 1;
#ifdef _WIN32
    h_.handle = handle_;
#else
    h_.fd = fd_;
#endif
}

FileWriteLock::~FileWriteLock() {
    const std::lock_guard<std::mutex> g(held_mutex);
    const auto it = held.find(lock_path_);
    if (it != held.end() && --it->second.depth > 0) return;
    if (it != held.end()) held.erase(it);
#ifdef _WIN32
    if (handle_) {
        OVERLAPPED ov{};
        ov.OffsetHigh = LOCK_OFFSET_HIGH;
        UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &ov);
        CloseHandle(static_cast<HANDLE>(handle_));
    }
#else
    if (fd_ >= 0) ::close(fd_);  // releases the lock
#endif
}

std::uint64_t FileWriteLock::wrote() {
    mark_ = new_mark();
#ifdef _WIN32
    write_mark(static_cast<HANDLE>(handle_), mark_);
#else
    write_mark(fd_, mark_);
#endif
    return mark_;
}

std::uint64_t read_write_mark(const fs::path& path) {
    const fs::path lock = write_lock_path(path);
#ifdef _WIN32
    HANDLE h = CreateFileW(lock.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    const std::uint64_t m = read_mark(h);
    CloseHandle(h);
    return m;
#else
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return 0;
    const std::uint64_t m = read_mark(fd);
    ::close(fd);
    return m;
#endif
}

}  // namespace vx

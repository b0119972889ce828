#include "file_write_steps.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "vx/file_keeping.hpp"
#include "vx/file_lock.hpp"
#include "vx/user_path.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vx {

namespace {

#ifdef _WIN32
std::string win_error(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}
#endif

}  // namespace

// A file the operator made read-only is theirs to keep as it is: renaming
// over it would replace it all the same (and, run as root, write bits do not
// even stop a write), so its permission bits are read and the write refused.
void detail::refuse_read_only(const fs::path& path) {
    std::error_code ec;
    const auto st = fs::symlink_status(path, ec);
    if (ec || st.type() != fs::file_type::regular) return;
    constexpr auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    bool read_only = (st.permissions() & writable) == fs::perms::none;
#ifndef _WIN32
    if (!read_only && ::access(path.c_str(), W_OK) != 0 && errno == EACCES) read_only = true;
#endif
    if (read_only)
        throw std::runtime_error(path_to_utf8(path) + " is read-only, so it was left as it is and nothing was written");
}

namespace {

// A temporary file beside the target, made exclusively (never one another
// writer made or is writing), with the target's permission bits. A writer
// holding the file's lock is the only one writing it, so it takes the one
// name kept for that and first removes what a writer killed mid-save left
// there under it; without the lock the name is drawn at random.
fs::path temporary_beside(const fs::path& path, int attempt, bool locked) {
    static thread_local std::mt19937_64 rng{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                            std::random_device{}()};
    fs::path tmp = path;
    if (locked && attempt == 0) {
        tmp += ".tmp-0";
        std::error_code ec;
        fs::remove(tmp, ec);  // a folder in its way stays, and a drawn name is taken
        return tmp;
    }
    tmp += ".tmp-" + std::to_string(1 + rng() % 999999999ULL);
    return tmp;
}

// Writes the pieces through a buffer of its own, so that many small pieces
// cost few system calls.
template <class Put>
bool write_pieces(const std::vector<std::string_view>& pieces, Put&& put) {
    constexpr std::size_t BUFFER = std::size_t{1} << 20;
    std::string buffer;
    if (pieces.size() > 1) buffer.reserve(BUFFER);
    for (const std::string_view piece : pieces) {
        if (pieces.size() == 1 || piece.size() >= BUFFER) {
            if (!buffer.empty() && !put(buffer.data(), buffer.size())) return false;
            buffer.clear();
            if (!put(piece.data(), piece.size())) return false;
            continue;
        }
        if (buffer.size() + piece.size() > BUFFER) {
            if (!put(buffer.data(), buffer.size())) return false;
            buffer.clear();
        }
        buffer.append(piece);
    }
    return buffer.empty() || put(buffer.data(), buffer.size());
}

// The write itself, with no check of what it replaces. The new bytes reach
// the disk before the rename, and the rename before this returns: a power cut
// at any point leaves the old file or the new one, never an empty or partial
// one.
enum class Placing { replace, only_new };

#ifndef _WIN32
// Gives `from` the name `to` as well, unless something stands at `to` at that
// moment; whether it did. The caller removes `from`.
bool place_new(const fs::path& from, const fs::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return true;
    const int err = errno;
    if (err == EEXIST) return false;
    // A file system without hard links still renames without replacing.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    throw std::runtime_error("cannot create " + path_to_utf8(to) + ": " + std::strerror(err));
}
#endif

// Returns false only for Placing::only_new when something stood at `path`.
bool replace_file(const fs::path& path, const std::vector<std::string_view>& pieces, bool locked,
                  Placing placing = Placing::replace) {
    std::error_code ec;
    const fs::path parent = path.parent_path();
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec)
            throw std::runtime_error("cannot write " + path_to_utf8(path) + ": cannot create folder " + path_to_utf8(parent) + ": " +
                                     ec.message());
    }
    fs::path tmp;
#ifdef _WIN32
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        tmp = temporary_beside(path, attempt, locked);
        h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path_to_utf8(path) + ": " + win_error(GetLastError()));
    DWORD failure = 0;
    const bool written = write_pieces(pieces, [&](const char* data, std::size_t size) {
        while (size > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            DWORD put = 0;
            if (!WriteFile(h, data, chunk, &put, nullptr)) {
                failure = GetLastError();
                return false;
            }
            data += put;
            size -= put;
        }
        return true;
    });
    if (written && !FlushFileBuffers(h)) failure = GetLastError();
    CloseHandle(h);
    if (!written || failure) {
        fs::remove(tmp, ec);
        throw std::runtime_error("cannot write " + path_to_utf8(path) + ": " + win_error(failure));
    }
    // Write-through: the call returns once the new name is on the disk.
    const DWORD how = MOVEFILE_WRITE_THROUGH | (placing == Placing::replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(tmp.c_str(), path.c_str(), how)) {
        const DWORD err = GetLastError();
        fs::remove(tmp, ec);
        if (placing == Placing::only_new && (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)) return false;
        throw std::runtime_error("cannot replace " + path_to_utf8(path) + ": " + win_error(err));
    }
    return true;
#else
    struct stat old {};
    const bool had = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = had ? (old.st_mode & 07777) : 0666;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = temporary_beside(path, attempt, locked);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, had ? (mode & 0777) : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw std::runtime_error("cannot write " + path_to_utf8(path) + ": " + std::strerror(errno));
    int failure = 0;
    const bool written = write_pieces(pieces, [&](const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failure = n < 0 ? errno : EIO;
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    });
    // The old file's mode is kept exactly (open's mode passes the umask).
    if (written && had) (void)::fchmod(fd, mode & 07777);
    if (written && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && !failure && written) failure = errno;
    if (!written || failure) {
        fs::remove(tmp, ec);
        throw std::runtime_error("cannot write " + path_to_utf8(path) + ": " + std::strerror(failure ? failure : EIO));
    }
    if (placing == Placing::only_new) {
        const bool placed = place_new(tmp, path);
        fs::remove(tmp, ec);
        if (!placed) return false;
    } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        fs::remove(tmp, ec);
        throw std::runtime_error("cannot replace " + path_to_utf8(path) + ": " + std::strerror(err));
    }
    // The rename is an entry of the folder, which has its own pages to flush.
    // Some file systems cannot flush a folder; the file itself is safe then.
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
#endif
}

}  // namespace

void detail::write_file_atomic(const fs::path& path, const std::vector<std::string_view>& pieces, Sharing sharing,
                               const std::function<void()>& keep, const std::function<void()>& wrote) {
    refuse_read_only(path);
    std::optional<FileWriteLock> lock;
    if (sharing == Sharing::shared) lock.emplace(path);
    keep();
    replace_file(path, pieces, lock.has_value());
    if (wrote) wrote();
    if (lock) lock->wrote();
}

bool create_file_atomic(const fs::path& path, const std::string& bytes) {
    return replace_file(path, {bytes}, false, Placing::only_new);
}

bool move_no_replace(const fs::path& src, const fs::path& dst) {
#ifdef _WIN32
    if (MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) return false;
    if (err != ERROR_NOT_SAME_DEVICE)
        throw std::runtime_error("cannot move " + path_to_utf8(src) + " to " + path_to_utf8(dst) + ": " + win_error(err));
#else
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EEXIST) return false;
    // A file system that cannot rename without replacing still links.
    if (err == EINVAL || err == ENOSYS) {
        struct stat st {};
        if (::lstat(src.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::link(src.c_str(), dst.c_str()) == 0) {
                ::unlink(src.c_str());
                return true;
            }
            err = errno;
            if (err == EEXIST) return false;
        }
    }
    if (err != EXDEV)
        throw std::runtime_error("cannot move " + path_to_utf8(src) + " to " + path_to_utf8(dst) + ": " + std::strerror(err));
#endif
    // Another volume: a copy that never replaces, and the original kept
    // beside itself as a ".bak-" copy rather than deleted, so that a copy
    // cut short loses nothing.
    std::error_code ec;
    fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        if (ec == std::errc::file_exists) return false;
        throw std::runtime_error("cannot move " + path_to_utf8(src) + " to " + path_to_utf8(dst) + ": " + ec.message());
    }
    fs::path kept = src;
    kept += ".bak-" + backup_timestamp();
    fs::rename(src, kept, ec);
    if (ec) fs::remove_all(src, ec);
    return true;
}

void write_file_atomic(const fs::path& path, const std::string& bytes, Sharing sharing) {
    write_file_atomic(path, std::vector<std::string_view>{bytes}, sharing);
}

void write_file_atomic(const fs::path& path, const std::vector<std::string_view>& pieces, Sharing sharing) {
    detail::write_file_atomic(path, pieces, sharing, [&] { keep_before_replace(path, std::nullopt); }, {});
}

}  // namespace vx

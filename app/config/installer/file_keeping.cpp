#include "file_keeping.hpp"

#include "vx/json_io.hpp"

#include <fstream>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace vx::app {

std::string read_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path_to_utf8(path));
    // Read through the stream itself: copying its buffer into another stream
    // would take a read error (a folder opens fine on POSIX, then fails on
    // read) for an empty file, and a restore would then empty attract.cfg.
    std::string bytes;
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) throw std::runtime_error("cannot read " + path_to_utf8(path));
    return bytes;
}

bool copy_file_times(const fs::path& from, const fs::path& to) {
#ifndef _WIN32
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, to.c_str(), times, 0) == 0;
#else
    std::error_code ec;
    const auto mtime = fs::last_write_time(from, ec);
    if (ec) return false;
    fs::last_write_time(to, mtime, ec);
    return !ec;
#endif
}

std::optional<fs::path> backup_file_unique(const fs::path& path) {
    fs::path base = path;
    base += ".bak-" + backup_timestamp();
    for (int n = 1; n <= 1000; ++n) {
        fs::path dst = base;
        if (n > 1) dst += "-" + std::to_string(n);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(dst, ec))) continue;
        // copy_options::none refuses an existing target, so a backup made
        // by a concurrent install between the test above and here survives.
        fs::copy_file(path, dst, fs::copy_options::none, ec);
        if (ec == std::errc::file_exists) continue;
        if (ec) return std::nullopt;
        copy_file_times(path, dst);
        return dst;
    }
    return std::nullopt;
}

void replace_file_bytes(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(path, ec)) {
        target = fs::weakly_canonical(path, ec);
        if (ec) throw std::runtime_error("cannot resolve " + path_to_utf8(path) + ": " + ec.message());
    }
    const fs::file_status before = fs::status(target, ec);
    const bool existed = !ec && fs::exists(before);
    // The front-end's own files know nothing of the suite's writer locks;
    // a lock file would only be litter in its folders.
    write_file_atomic(target, bytes, Sharing::unshared);
    if (existed) fs::permissions(target, before.permissions(), fs::perm_options::replace, ec);
}

}  // namespace vx::app

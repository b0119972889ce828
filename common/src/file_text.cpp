/*
 * Reads whole files into memory and reports failure as text in the result. Reading and probing
 * share one path: look at the name itself, refuse a path that leads out of the data folder, check
 * the file type, then read. The checks run in that order so that a pipe or device is turned away
 * before any byte is taken from it.
 */
#include "vx/file_text.hpp"

#include "vx/app_paths.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vx {

namespace fs = std::filesystem;

namespace {

// Compares whole components, so "/data2/x" is not within "/data", while a path is within itself.
// Nothing resolves ".." here, so callers pass normalized paths.
bool lies_within(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) break;  // trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

std::string kind_text(const fs::file_status& st) {
    switch (st.type()) {
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a pipe (FIFO)";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "not a regular file";
    }
}

FileBytes failed(const fs::path& path, const std::string& why) {
    FileBytes r;
    r.error = "cannot read " + path.string() + ": " + why;
    return r;
}

}  // namespace

// Empty text means no escape was found, which includes paths that never claimed to be in the data
// folder. With a data folder "/d" and "/d/a" linking to "/etc/x", the written path passes the
// first test, the resolved one fails the second, and the reason names "/etc/x".
std::string data_folder_escape(const fs::path& path) {
    std::error_code ec;
    const fs::path data = fs::absolute(app_dirs().DATA_DIR, ec).lexically_normal();
    if (ec) return {};
    const fs::path lexical = fs::absolute(path, ec).lexically_normal();
    if (ec || !lies_within(lexical, data)) return {};
    const fs::path resolved = fs::weakly_canonical(lexical, ec);
    if (ec) return {};
    // The data folder is resolved too; otherwise, if it were itself reached through a link, its
    // own files would seem to lie outside it.
    const fs::path data_resolved = fs::weakly_canonical(data, ec);
    if (ec) return {};
    if (lies_within(resolved, data_resolved)) return {};
    return "it leads out of the data folder (to " + resolved.string() + ")";
}

namespace {

// Opens the file as read_regular_file does; with `probe` only, stops once the
// file is known to open as a regular file (bytes then empty).
FileBytes read_or_probe(const fs::path& path, bool probe) {
    try {
        std::error_code ec;
        // Looks at the link, not its target, so a dangling link gets past this test and fails
        // further on instead of being marked missing.
        const auto link_status = fs::symlink_status(path, ec);
        if (ec || link_status.type() == fs::file_type::not_found) {
            FileBytes r = failed(path, "no such file");
            r.missing = true;
            return r;
        }
        if (const auto escape = data_folder_escape(path); !escape.empty()) return failed(path, escape);
#ifdef _WIN32
        const auto st = fs::status(path, ec);
        if (ec) return failed(path, ec.message());
        if (st.type() != fs::file_type::regular) return failed(path, "it is " + kind_text(st));
        std::ifstream in(path, std::ios::binary);
        if (!in) return failed(path, std::strerror(errno));
        if (probe) return FileBytes{std::string(), {}, false};
        std::ostringstream ss;
        ss << in.rdbuf();
        if (in.bad()) return failed(path, "read error");
        FileBytes r;
        r.bytes = std::move(ss).str();
        return r;
#else
        // Non-blocking, so that opening a FIFO returns at once and the type
        // check below can refuse it.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return failed(path, std::strerror(errno));
        struct stat st {};
        // Asks the open descriptor rather than the path, so the file checked is the very one read,
        // even if the name is replaced meanwhile.
        if (::fstat(fd, &st) != 0) {
            // Saved first, since close may change errno.
            const int err = errno;
            ::close(fd);
            return failed(path, std::strerror(err));
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            return failed(path, "it is " + kind_text(fs::status(path, ec)));
        }
        std::string bytes;
        if (probe) {
            ::close(fd);
            return FileBytes{std::move(bytes), {}, false};
        }
        // The size is just a hint for the buffer: the loop reads until end of file, so a file that
        // grows or reports size 0 still comes in whole.
        if (st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0) {
                // A signal interrupted the call before any data came; the read is simply repeated.
                if (errno == EINTR) continue;
                const int err = errno;
                ::close(fd);
                return failed(path, std::strerror(err));
            }
            bytes.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
        FileBytes r;
        r.bytes = std::move(bytes);
        return r;
#endif
    } catch (const std::exception& e) {
        return failed(path, e.what());
    }
}

}  // namespace

FileBytes read_regular_file(const fs::path& path) { return read_or_probe(path, false); }

FileBytes probe_regular_file(const fs::path& path) { return read_or_probe(path, true); }

std::optional<std::string> read_file_text(const fs::path& path) { return read_regular_file(path).bytes; }

}  // namespace vx

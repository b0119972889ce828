/*
 * Runs a test body against a file put into a chosen state and reports what became of the file.
 * run_in_state forks an outer child that prepares the state, and this one forks again for the
 * body, so privileges and limits given up for the body do not hinder the inspection afterwards.
 * Both children answer through pipes: the body's process sends '1' or '0' followed by its message,
 * the outer child a JSON object from which the StateOutcome is filled. Reading from either pipe
 * stops at a deadline.
 */
#include "file_states.hpp"
#include "vx_testing.hpp"

#include "vx/json_io.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vx::testing {

namespace {

constexpr uid_t NOBODY = 65534;

Entry entry_of(const fs::path& p) {
    Entry e;
    e.name = p.filename().string();
    std::error_code ec;
    // Does not follow a link, so a link is described as itself, even when its target is missing.
    const auto st = fs::symlink_status(p, ec);
    switch (st.type()) {
    case fs::file_type::symlink:
        e.type = "link";
        e.bytes = fs::read_symlink(p, ec).string();
        break;
    case fs::file_type::directory:
        e.type = "folder";
        break;
    // A FIFO is not opened: reading one that has no writer would block the inspection.
    case fs::file_type::fifo:
        e.type = "fifo";
        break;
    case fs::file_type::regular:
        e.type = "file";
        e.bytes = read_text(p);
        e.mode = static_cast<int>(st.permissions() & fs::perms::mask);
        break;
    case fs::file_type::not_found:
        e.type = "none";
        break;
    default:
        e.type = "other";
    }
    return e;
}

json entry_json(const Entry& e) { return json{{"name", e.name}, {"type", e.type}, {"bytes", e.bytes}, {"mode", e.mode}}; }

Entry entry_from(const json& j) {
    return Entry{j.value("name", ""), j.value("type", ""), j.value("bytes", ""), j.value("mode", 0)};
}

void write_all(int fd, const std::string& s) {
    // A write may take only part of the bytes, so the loop goes on from where the last one
    // stopped. An error ends it silently, and the reader sees a shorter text.
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Everything the fd gives until EOF or the deadline.
std::string read_until(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string out;
    char buf[4096];
    for (;;) {
        // The time left is worked out anew each round, so a writer that trickles bytes cannot push
        // the deadline back.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Waits for `pid` until the deadline; kills it then. True when it ended by itself.
bool wait_bounded(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // A negative result, as when there is no such child, also ends the wait and counts as
        // ended.
        if (r == pid || r < 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Root passes over permission bits, so these two states would have no effect on it. A run that is
// not root has nothing to drop.
bool drops_privileges(FileState s) {
    return (s == FileState::unreadable || s == FileState::read_only_folder) && ::geteuid() == 0;
}

bool full(FileState s) { return s == FileState::full_disk || s == FileState::full_disk_bad; }

// A folder of a few pages on its own tmpfs, private to this process.
bool mount_small_tmpfs(const fs::path& dir) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Marks the mounts private before adding one; in a shared tree the new tmpfs could spread to
    // the namespace this one was copied from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
}

void fill_up(const fs::path& dir) {
    const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Single bytes use up what is left once whole blocks no longer go in; both loops end at the
    // first write that fails.
    std::string one(1, 'x');
    while (::write(fd, one.data(), 1) > 0) {
    }
    ::close(fd);
}

// The outer child: sets up the case, runs the body in a grandchild, looks.
[[noreturn]] void run_case(const FileCase& c, const std::function<bool(std::string&)>& body,
                           std::chrono::seconds limit, int report_fd) {
    json out = json::object();
    const fs::path dir = c.target.parent_path();
    const fs::path outside = c.root / "outside.json";
    std::error_code ec;
    fs::create_directories(dir, ec);
    bool size_limit = false;
    // The mount has to come before the target is written, since it would hide whatever the folder
    // held already. If it fails, the body's process gets a file size limit instead.
    if (full(c.state) && !mount_small_tmpfs(dir)) size_limit = true;
    // An unprivileged body must reach the case's folders.
    for (fs::path p = dir; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        struct stat st {};
        // Adds search permission and keeps the other bits: 0700 becomes 0711. The walk goes
        // upwards and ends with the temporary folder, if the case lies below it.
        if (::stat(p.c_str(), &st) == 0) ::chmod(p.c_str(), (st.st_mode & 07777) | 0111);
        if (p == fs::temp_directory_path()) break;
    }
    switch (c.state) {
    case FileState::unreadable:
        write_text(c.target, c.good);
        ::chmod(c.target.c_str(), 0);
        // The folder changes hands but the file does not: the body can create and rename files
        // beside a target that it cannot open.
        if (::chown(dir.c_str(), NOBODY, NOBODY) != 0) break;
        break;
    // The first half of the bytes: of the ten in {"a": [1]} the five in {"a": remain, which do not
    // parse.
    case FileState::unparseable: write_text(c.target, c.good.substr(0, c.good.size() / 2)); break;
    case FileState::wrong_type: write_text(c.target, c.wrong); break;
    case FileState::directory:
        fs::create_directories(c.target / "inside", ec);
        break;
    case FileState::fifo: ::mkfifo(c.target.c_str(), 0644); break;
    case FileState::link_out:
        write_text(outside, c.good);
        fs::create_symlink(outside, c.target, ec);
        break;
    case FileState::full_disk:
        write_text(c.target, c.good);
        // The filler comes after the target, so the target is complete when the space runs out.
        if (!size_limit) fill_up(dir);
        break;
    case FileState::full_disk_bad:
        write_text(c.target, c.good.substr(0, c.good.size() / 2));
        if (!size_limit) fill_up(dir);
        break;
    case FileState::read_only_folder:
        write_text(c.target, c.good);
        if (::geteuid() == 0 && ::chown(dir.c_str(), NOBODY, NOBODY) != 0) break;
        ::chmod(dir.c_str(), 0555);
        break;
    case FileState::read_only_file:
        write_text(c.target, c.good);
        ::chmod(c.target.c_str(), 0444);
        break;
    }
    const Entry before = entry_of(c.target);
    out["before"] = before.type == "folder" ? "folder" : before.bytes;
    out["outside_before"] = c.state == FileState::link_out ? read_text(outside) : "";
    out["size_limit"] = size_limit;

    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0) ::_exit(3);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fd[0]);
        if (drops_privileges(c.state)) {
            // Groups go first and the user last, because after setuid the process may no longer
            // change its groups. On failure it exits without a report, which leaves the case
            // unfinished.
            if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(4);
        }
        if (size_limit) {
            // Writing past the limit raises SIGXFSZ, which ends a process by default; ignored, it
            // lets the write fail with an error. The limit concerns regular files, so the report
            // still passes through the pipe.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
        std::string message;
        bool ok = false;
        try {
            ok = body(message);
        } catch (const std::exception& e) {
            message = std::string("uncaught: ") + e.what();
        }
        // The leading digit makes even an empty message visible: a pipe that gave nothing means
        // that the body did not return. The _exit that follows skips the exit handlers inherited
        // from the test program.
        write_all(pipe_fd[1], std::string(ok ? "1" : "0") + message);
        ::_exit(0);
    }
    ::close(pipe_fd[1]);
    const std::string said = read_until(pipe_fd[0], deadline);
    ::close(pipe_fd[0]);
    const bool ended = wait_bounded(pid, deadline);
    out["finished"] = ended && !said.empty();
    out["body_ok"] = !said.empty() && said[0] == '1';
    out["message"] = said.empty() ? std::string() : said.substr(1);
    out["target"] = entry_json(entry_of(c.target));
    json backups = json::array();
    // Backups are found by the start of the name: for a target "a.json", "a.json.bak-1" counts and
    // "b.json.bak-1" does not.
    const std::string prefix = c.target.filename().string() + ".bak-";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0) backups.push_back(entry_json(entry_of(it->path())));
    out["backups"] = backups;
    out["outside"] = c.state == FileState::link_out ? read_text(outside) : "";
    // Leave the case removable by the parent's clean-up.
    ::chmod(dir.c_str(), 0755);
    if (c.state == FileState::unreadable) ::chmod(c.target.c_str(), 0644);
    // A file's bytes need not be UTF-8, and a strict dump would throw on them. Here they become
    // replacement characters, so such bytes do not arrive exactly as they were.
    write_all(report_fd, out.dump(-1, ' ', false, json::error_handler_t::replace));
    ::_exit(0);
}

}  // namespace

const char* state_name(FileState s) {
    switch (s) {
    case FileState::unreadable: return "mode 000";
    case FileState::unparseable: return "truncated";
    case FileState::wrong_type: return "wrong top-level type";
    case FileState::directory: return "directory";
    case FileState::fifo: return "FIFO";
    case FileState::link_out: return "link out of data";
    case FileState::full_disk: return "full disk";
    case FileState::full_disk_bad: return "full disk, bad file";
    case FileState::read_only_folder: return "read-only folder";
    case FileState::read_only_file: return "read-only file";
    }
    return "?";
}

StateOutcome run_in_state(const FileCase& c, const std::function<bool(std::string& message)>& body,
                          std::chrono::seconds limit) {
    StateOutcome r;
    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fd[0]);
        // Does not return, so the child cannot run on into the caller's tests.
        run_case(c, body, limit, pipe_fd[1]);
    }
    ::close(pipe_fd[1]);
    // The extra time lets the outer child stop a hanging body and still report: with a limit of 20
    // s this wait lasts up to 30 s.
    const auto deadline = std::chrono::steady_clock::now() + limit + std::chrono::seconds(10);
    const std::string report = read_until(pipe_fd[0], deadline);
    ::close(pipe_fd[0]);
    wait_bounded(pid, deadline);
    const JsonLoad parsed = parse_json_text(report);
    // An empty or cut report ends up here, with finished still false.
    if (!parsed.ok || !parsed.value.is_object()) {
        r.message = "no report from the case: " + parsed.error;
        return r;
    }
    const json& j = parsed.value;
    r.finished = j.value("finished", false);
    r.body_ok = j.value("body_ok", false);
    r.message = j.value("message", "");
    r.target = entry_from(j.value("target", json::object()));
    r.before = j.value("before", "");
    for (const auto& b : j.value("backups", json::array())) r.backups.push_back(entry_from(b));
    r.outside_bytes = j.value("outside", "");
    r.outside_before = j.value("outside_before", "");
    return r;
}

}  // namespace vx::testing

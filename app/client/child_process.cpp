/*
 * Runs other programs in three ways, once for POSIX and once for Windows: with output captured
 * under a time limit, to the end with an optional stop from another thread, or detached from the
 * caller. The two waiting forms start the child, wait, collect its exit code and release it.
 * ChildStop and run_to_end share the child's identity under one mutex, and it must be withdrawn
 * before the system may reuse it. The detached form reports only whether the start worked and the
 * process id.
 */
#include "child_process.hpp"

#include "client_files.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace vx::app {

#ifndef _WIN32

namespace {

// The pointers refer to the strings in argv, which must outlive the result and stay unchanged; the
// final null is the end mark the exec family requires.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

CapturedRun run_captured(const std::vector<std::string>& argv, std::chrono::duration<double> timeout) {
    CapturedRun r;
    if (argv.empty()) {
        r.error = "no program";
        return r;
    }
    // The -1 marks an end that was never opened, so a failure of the second pipe closes just the
    // first one's ends.
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of other programs started at the same time; a
    // stray copy of a write end would hold back the end of stream. The dup2 copies at 1 and 2 do
    // not carry the flag, so this child keeps them.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        r.error = std::strerror(errno);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0) ::close(fd);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    auto args = c_argv(argv);
    pid_t pid = -1;
    // Uses argv[0] as a path without searching PATH, and returns the error number directly instead
    // of through errno.
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        r.error = std::strerror(rc);
        return r;
    }
    r.started = true;
    // One deadline covers both reading the output and the wait for the exit that follows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    // Counts streams not yet at their end. The end can arrive only because the parent closed its
    // own write ends after the spawn.
    int open_fds = 2;
    char buf[4096];
    while (open_fds > 0) {
        // Rounded down to whole milliseconds, so less than one left counts as expired. Recomputing
        // it on each round keeps interruptions and steady output from extending the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            break;
        }
        const int n = ::poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data must still lead to a read, whose 0 closes the stream. A
            // closed entry has fd -1, which poll ignores.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            // Reading goes on after the sink is full, so the child does not block on a full pipe.
            // The size is tested before appending, so a sink at 1048575 bytes can still grow by
            // 4096.
            if (got > 0) {
                // A program that never stops talking is cut off, not buffered forever.
                if (sinks[i]->size() < (1u << 20)) sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    // The kill is followed by a blocking wait so no zombie remains. Only this process is
    // signalled, not its descendants, and exit_code keeps its initial value.
    if (r.timed_out) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return r;
    }
    // Both streams closed; the program may still linger a moment.
    while (true) {
        // Returns 0 while the child still runs, so the loop looks again every 2 ms until the
        // shared deadline.
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) return r;
        if (std::chrono::steady_clock::now() >= deadline) {
            r.timed_out = true;
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return r;
        }
        ::usleep(2000);
    }
    // A child ended by a signal has no exit status, so exit_code keeps its initial value.
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

// The request is remembered, so a stop that comes before the child is registered still takes
// effect in run_to_end. Nothing here resets it: later runs with the same object are killed as soon
// as they start.
void ChildStop::stop() {
    std::scoped_lock lock(m_);
    stopped_ = true;
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

bool ChildStop::stopped() const {
    std::scoped_lock lock(m_);
    return stopped_;
}

// Blocks without a time limit; only the child's own end or a kill, such as one through stop,
// finishes the wait.
FinishedRun run_to_end(const std::vector<std::string>& argv, ChildStop* stop) {
    FinishedRun r;
    if (argv.empty()) {
        r.error = "no program";
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto args = c_argv(argv);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        r.error = std::strerror(rc);
        return r;
    }
    r.started = true;
    if (stop) {
        std::scoped_lock lock(stop->m_);
        // Catches a stop made before the pid was stored, when stop() had nothing to signal. Check
        // and store share one lock, so no request falls between them.
        if (stop->stopped_) ::kill(pid, SIGKILL);
        stop->pid_ = pid;
    }
    // The end is awaited without reaping, so the stopper never signals a pid
    // the system has given to another process meanwhile.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    if (stop) {
        // Must come after waitid and before waitpid: the unreaped child still reserves its pid,
        // and once this is cleared stop() no longer signals it.
        std::scoped_lock lock(stop->m_);
        stop->pid_ = -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            r.error = std::strerror(errno);
            return r;
        }
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

DetachedStart start_detached(const std::vector<std::string>& argv, const std::filesystem::path& cwd, bool console) {
    DetachedStart r;
    if (argv.empty()) {
        r.error = "no program";
        return r;
    }
    // Everything the children need is made before fork: after it only
    // async-signal-safe calls are allowed.
    auto args = c_argv(argv);
    const std::string dir = cwd.string();
    int report[2] = {-1, -1};  // the grandchild's pid, then errno when exec fails
    // Close-on-exec turns a successful exec into the end of stream the parent reads; a failed one
    // leaves the pipe open long enough to write errno.
    if (pipe2(report, O_CLOEXEC) != 0) {
        r.error = std::strerror(errno);
        return r;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        r.error = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return r;
    }
    if (child == 0) {
        // The intermediate child: a new session, then the real program as its
        // child, so the program is reparented and never left a zombie of ours.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            int value = grandchild;
            // The intermediate child leaves through _exit, so exit handlers and stdio buffers
            // copied from the parent do not run or flush twice.
            if (grandchild > 0) (void)!::write(report[1], &value, sizeof value);
            ::_exit(grandchild > 0 ? 0 : 1);
        }
        // Done before exec, so a relative argv[0] is resolved in the new directory. An empty path
        // keeps the caller's directory.
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
            int e = errno;
            (void)!::write(report[1], &e, sizeof e);
            ::_exit(127);
        }
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, 0);
            // With console set, output stays on the caller's streams; standard input comes from
            // /dev/null either way.
            if (!console) {
                ::dup2(null_fd, 1);
                ::dup2(null_fd, 2);
            }
            // If the caller had a standard stream closed, open may return 0, 1 or 2, and closing
            // that would undo the redirection.
            if (null_fd > 2) ::close(null_fd);
        }
        ::execve(argv[0].c_str(), args.data(), environ);
        int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps the intermediate child, which exits right after its fork, so this wait is short and
    // does not depend on how long the program runs.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int pid = -1;
    int exec_errno = 0;
    ssize_t got = 0;
    while ((got = ::read(report[0], &pid, sizeof pid)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof pid)) {
        while ((got = ::read(report[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
        }
        if (got != static_cast<ssize_t>(sizeof exec_errno)) exec_errno = 0;  // end of stream: exec went through
    } else {
        // An end of stream without a pid, as after a failed second fork, carries no errno of its
        // own, so ECHILD stands for it.
        exec_errno = got < 0 ? errno : ECHILD;
    }
    ::close(report[0]);
    if (exec_errno != 0) {
        r.error = std::strerror(exec_errno);
        return r;
    }
    r.ok = true;
    r.pid = pid;
    return r;
}

#else  // _WIN32

namespace {

using client_files::widen;

using vx::win::command_line;

// Has to be called before any other API call, which could replace the thread's last error; callers
// therefore build the text before closing handles.
std::string last_error_text() { return "error " + std::to_string(GetLastError()); }

}  // namespace

CapturedRun run_captured(const std::vector<std::string>& argv, std::chrono::duration<double> timeout) {
    CapturedRun r;
    if (argv.empty()) return r;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE out_r = nullptr, out_w = nullptr, err_r = nullptr, err_w = nullptr;
    // Buffers of 1 MiB are requested because nothing is read until the wait is over, so the output
    // has to fit in the pipes.
    CreatePipe(&out_r, &out_w, &sa, 1 << 20);
    CreatePipe(&err_r, &err_w, &sa, 1 << 20);
    // The security attributes make both ends inheritable; the read ends are taken back so the
    // child receives only the write ends.
    SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out_w;
    si.hStdError = err_w;
    PROCESS_INFORMATION pi{};
    // A mutable string, since CreateProcessW may write into the command-line buffer.
    std::wstring cmd = command_line(argv);
    const std::wstring exe = widen(argv[0]);
    const BOOL ok = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &si, &pi);
    CloseHandle(out_w);
    CloseHandle(err_w);
    if (!ok) {
        r.error = last_error_text();
        CloseHandle(out_r);
        CloseHandle(err_r);
        return r;
    }
    r.started = true;
    // Seconds become milliseconds: 2.5 gives 2500.
    const DWORD wait_ms = static_cast<DWORD>(timeout.count() * 1000.0);
    if (WaitForSingleObject(pi.hProcess, wait_ms) == WAIT_TIMEOUT) {
        r.timed_out = true;
        TerminateProcess(pi.hProcess, 1);
        // TerminateProcess only starts the termination, so the pipes are read after the process is
        // really gone. The code 1 is not copied to exit_code.
        WaitForSingleObject(pi.hProcess, INFINITE);
    } else {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.exit_code = static_cast<int>(code);
    }
    for (auto [h, sink] : {std::pair{out_r, &r.out}, std::pair{err_r, &r.err}}) {
        char buf[4096];
        DWORD got = 0;
        DWORD avail = 0;
        // Peeking first avoids a blocking ReadFile when the pipe is empty but a descendant still
        // holds the write end.
        while (PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) && avail > 0 &&
               ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
            sink->append(buf, got);
        CloseHandle(h);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}

void ChildStop::stop() {
    std::scoped_lock lock(m_);
    stopped_ = true;
    // process_ is set only while run_to_end waits, and that function clears it under this mutex
    // before closing the handle, so a closed handle is never used here.
    if (process_) TerminateProcess(static_cast<HANDLE>(process_), 1);
}

bool ChildStop::stopped() const {
    std::scoped_lock lock(m_);
    return stopped_;
}

FinishedRun run_to_end(const std::vector<std::string>& argv, ChildStop* stop) {
    FinishedRun r;
    if (argv.empty()) return r;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = command_line(argv);
    const std::wstring exe = widen(argv[0]);
    // No inherited handles: the child's streams go nowhere.
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi)) {
        r.error = last_error_text();
        return r;
    }
    r.started = true;
    if (stop) {
        std::scoped_lock lock(stop->m_);
        // Ends a child whose stop was requested before its handle was stored.
        if (stop->stopped_) TerminateProcess(pi.hProcess, 1);
        stop->process_ = pi.hProcess;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    if (stop) {
        std::scoped_lock lock(stop->m_);
        stop->process_ = nullptr;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    // A stopped child reports 1 here, the code passed to TerminateProcess, whereas the POSIX
    // version leaves exit_code unset after a kill.
    r.exit_code = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}

DetachedStart start_detached(const std::vector<std::string>& argv, const std::filesystem::path& cwd, bool console) {
    DetachedStart r;
    if (argv.empty()) return r;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring cmd = command_line(argv);
    const std::wstring exe = widen(argv[0]);
    // With a console of its own and in no new process group, which would make
    // it ignore Ctrl+C: the operator stops it there as on Linux.
    const DWORD flags = console ? CREATE_NEW_CONSOLE : DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
    const std::wstring dir = cwd.wstring();
    // A missing program or directory fails in this call itself, so no report pipe is needed as on
    // POSIX. An empty directory is passed as null, which keeps the caller's.
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi)) {
        r.error = last_error_text();
        return r;
    }
    r.ok = true;
    r.pid = static_cast<int>(pi.dwProcessId);
    // Closing the handles does not end the process; it only gives up this side's hold on it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}

#endif

}  // namespace vx::app

/*
 * Gives tests temporary folders, text files, child processes, loopback ports and bounded waits. On
 * POSIX, run() and Process share spawn() and wait_pid(): the child writes to files in a temporary
 * folder, and out() and err() read these afresh on each call, which lets wait_for_output() watch a
 * running program. A set exit_code_ means the child has been waited for, so the Process methods
 * check it before they use the pid. The polling waits measure against steady_clock, so a change of
 * the system time does not stretch or cut them.
 */
#include "vx_testing.hpp"

#include "comma_locale.hpp"
#include "test_sockets.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef _WIN32
// The Windows build has its process helpers in process_win.cpp.
extern char** environ;
#endif

namespace vx::testing {

TempDir::TempDir() {
#ifdef _WIN32
    static std::mt19937_64 rng{std::random_device{}()};
    for (int tries = 0; tries < 100; ++tries) {
        const fs::path p = fs::temp_directory_path() / ("vxtest-" + std::to_string(rng() % 1000000000ULL));
        std::error_code ec;
        // create_directory returns true only if it made the folder, so a name already in use leads
        // to another draw and is never shared.
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
#else
    std::string tmpl = (fs::temp_directory_path() / "vxtest-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so the path is taken from the
    // buffer only afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
#endif
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a file that cannot be removed from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

bool use_comma_locale(const TempDir& dir) {
#ifdef _WIN32
    // Windows has no localedef to build one with; the callers skip.
    (void)dir;
    return false;
#else
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // localedef can return nonzero for mere warnings although it wrote the locale, so failure
    // means that the result is missing too.
    if (std::system(cmd.c_str()) != 0 && !fs::exists(dir / "de_DE.UTF-8")) return false;
    ::setenv("LOCPATH", dir.path().string().c_str(), 1);
    // Changes the locale of the whole process, number formatting included. A null return means the
    // locale could not be loaded.
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
#endif
}

fs::path build_root() {
    const char* r = std::getenv("VX_BUILD_ROOT");
    if (!r || !*r) throw std::runtime_error("VX_BUILD_ROOT is not set (run the tests through ctest)");
    return r;
}

namespace {

// On Windows "tool" becomes "tool.exe", while a name that already has an extension is kept.
std::string program_file(const std::string& name) {
#ifdef _WIN32
    return fs::path(name).has_extension() ? name : name + ".exe";
#else
    return name;
#endif
}

}  // namespace

fs::path built_program(const std::string& name) { return build_root() / program_file(name); }

fs::path install_program(const fs::path& root, const std::string& name) {
    const std::string file = program_file(name);
    const fs::path src = build_root() / file;
    const fs::path dst = root / file;
    // The name may contain folders, which are made below the root as well.
    fs::create_directories(dst.parent_path());
#ifdef _WIN32
    // A copy, never a link: a test that writes a stand-in program of that
    // name into its root must not write through to the build's program.
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
#else
    std::error_code ec;
    fs::create_hard_link(src, dst, ec);
    // A hard link cannot cross file systems, so a root on another one gets a copy.
    if (ec) fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
#endif
    return dst;
}

void write_text(const fs::path& path, const std::string& text) {
    if (!path.parent_path().empty()) fs::create_directories(path.parent_path());
    // Binary mode keeps line ends as the test wrote them, which matters for CRLF texts on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened reads as empty text, so callers can poll for output before the file
// exists.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each name is mapped to no value, which removes it from the child's environment, so settings of
// the developer's shell do not reach the program under test. A test can then set its own values in
// the returned map.
EnvChanges clean_env() {
    EnvChanges env;
    for (const char* name :
         {"LUMORA_PORT", "LUMORA_BIND_HOST", "LUMORA_DRIVER_PORT", "ARCADE_DRIVER_PORT", "LUMORA_DRIVER_BAUD",
          "ARCADE_DRIVER_BAUD", "LUMORA_BAUD", "LUMORA_LED_COUNT", "LUMORA_LEDS", "LUMORA_PINMAP",
          "LUMORA_TEST_SECONDS", "LUMORA_NO_TRAY", "LUMORA_CONSOLE", "LUMORA_LOG_FILE", "LUMORA_TRACE_IO",
          "LUMORA_TRACE_NET", "LUMORA_TRACE_DRIVER", "LUMORA_EMULATOR_HOST", "LUMORA_EMULATOR_PORT",
          "LUMORA_LED_TEST_STEP_SECONDS", "ARCADE_DRIVER_DISABLE", "ARCADE_DRIVER_DTR", "LUMORA_DRIVER_DTR",
          "ARCADE_DRIVER_CONNECT_DELAY", "LUMORA_HOST", "VX_SERVICE_HOST", "VX_HOST", "VX_FORCE_TRAY", "VX_THEME",
          "VX_LAUNCH_LUMORA_CONSOLE", "CUEVANE_TRACE_IO", "CUEVANE_CONSOLE", "CUEVANE_LOG_FILE",
          "CUEVANE_CONSOLE_PALETTE", "TREVLO_ALWAYS_ON_TOP", "WSL_INTEROP", "WSL_DISTRO_NAME", "DISPLAY",
          "WAYLAND_DISPLAY"})
        env[name] = std::nullopt;
    return env;
}

#ifndef _WIN32
namespace {

std::vector<std::string> build_env(const EnvChanges& changes) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; e && *e; ++e) {
        std::string kv = *e;
        // Splits at the first '=', so "A=b=c" is the variable A with the value "b=c".
        const auto eq = kv.find('=');
        if (eq == std::string::npos) continue;
        vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : changes) {
        if (v)
            vars[k] = *v;
        else
            vars.erase(k);
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : vars) out.push_back(k + "=" + v);
    return out;
}

int spawn(const std::vector<std::string>& argv, const EnvChanges& env, const fs::path& cwd, const fs::path& out_file,
          const fs::path& err_file) {
    // The strings and pointer arrays are built before the fork, since another thread may hold the
    // allocator's lock at that moment and the child could then hang on its first allocation. The
    // arrays only point into `argv` and `envs`, which must stay unchanged until execve.
    std::vector<std::string> envs = build_env(env);
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child leads a process group of its own, so a kill of -pid also reaches the processes
        // it starts, and not the test itself.
        setpgid(0, 0);
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        // Failures after the fork reach the parent only as exit codes: 126 when the folder cannot
        // be entered, 127 when the program cannot be run. _exit leaves out the exit handlers and
        // buffered output copied from the parent.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    return pid;
}

// Polls every 5 ms and gives no value if the child still runs at the deadline; a timeout of zero
// makes one check. A child ended by a signal gives -1, as does a failed waitpid. The status can be
// collected only once, so callers must store it.
std::optional<int> wait_pid(int pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const EnvChanges& env, std::chrono::milliseconds timeout,
              const fs::path& cwd) {
    TempDir io;
    const int pid = spawn(argv, env, cwd, io / "out", io / "err");
    RunResult r;
    auto code = wait_pid(pid, timeout);
    if (!code) {
        kill(-pid, SIGKILL);
        // Sent to the pid too, in case the child has not yet reached setpgid and its group does
        // not exist.
        kill(pid, SIGKILL);
        // Collects the killed child, so that it does not stay behind as a zombie.
        wait_pid(pid, std::chrono::seconds(5));
        r.timed_out = true;
        r.exit_code = -1;
    } else {
        r.exit_code = *code;
    }
    r.out = read_text(io / "out");
    r.err = read_text(io / "err");
    return r;
}

Process::Process(const std::vector<std::string>& argv, const EnvChanges& env, const fs::path& cwd) {
    pid_ = spawn(argv, env, cwd, io_ / "out", io_ / "err");
}

Process::~Process() {
    if (!exit_code_) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        wait_pid(pid_, std::chrono::seconds(5));
    }
}

bool Process::running() {
    if (exit_code_) return false;
    if (auto c = wait_pid(pid_, std::chrono::milliseconds(0))) {
        // The check above has already collected the child, so the code is kept for later calls of
        // wait() and stop().
        exit_code_ = *c;
        return false;
    }
    return true;
}

int Process::stop(int signal, std::chrono::milliseconds timeout) {
    if (exit_code_) return *exit_code_;
    // The signal goes to the process alone, which gets the timeout to end in its own way. Only
    // after that is the whole group killed, and the result is then -1.
    kill(pid_, signal);
    auto c = wait_pid(pid_, timeout);
    if (!c) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        wait_pid(pid_, std::chrono::seconds(5));
        exit_code_ = -1;
        return -1;
    }
    exit_code_ = *c;
    return *c;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    if (exit_code_) return exit_code_;
    auto c = wait_pid(pid_, timeout);
    if (c) exit_code_ = *c;
    return c;
}

#endif  // !_WIN32

std::string Process::out() const { return read_text(io_ / "out"); }
std::string Process::err() const { return read_text(io_ / "err"); }

bool Process::wait_for_output(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Both streams are searched from their beginning, so text written before the call counts. The
    // match is a plain substring: waiting for "1" also succeeds on "10". With a timeout of zero
    // nothing is looked at and the result is false.
    while (std::chrono::steady_clock::now() < deadline) {
        if (out().find(text) != std::string::npos || err().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

namespace {
// Port 0 asks the kernel to choose one, which bound_port() then reads back.
bool bind_loopback(int fd, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

int bound_port(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// Tests run in parallel processes, and the kernel may hand a port it just
// gave one of them to the next. Picking at random below the ephemeral range
// keeps two tests (and outgoing connections) off each other's ports.
int free_port(int type) {
    // Seeded from the system for each process, so that parallel tests draw different sequences.
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (int tries = 0; tries < 200; ++tries) {
        const int fd = open_socket(type);
        const int port = pick(rng);
        const bool ok = bind_loopback(fd, port);
        close_socket(fd);
        if (ok) return port;
    }
    // After 200 failed picks the kernel chooses the port, which may then lie outside the range
    // above.
    const int fd = open_socket(type);
    if (!bind_loopback(fd, 0)) {
        close_socket(fd);
        throw std::runtime_error("bind failed");
    }
    const int port = bound_port(fd);
    // The port is not reserved once the socket is closed; ClosedTcpPort keeps its socket open for
    // this reason.
    close_socket(fd);
    return port;
}
}  // namespace

ClosedTcpPort::ClosedTcpPort() {
    // Bound but never listening: connections are refused, and no other test
    // can take the port while this holds it.
    fd_ = open_socket(SOCK_STREAM);
    // Another process may take the picked port before this bind, and the second bind then accepts
    // one from the kernel.
    if (!bind_loopback(fd_, free_tcp_port()) && !bind_loopback(fd_, 0)) throw std::runtime_error("bind failed");
    port_ = bound_port(fd_);
}

ClosedTcpPort::~ClosedTcpPort() {
    if (fd_ >= 0) close_socket(fd_);
}

int free_tcp_port() { return free_port(SOCK_STREAM); }
int free_udp_port() { return free_port(SOCK_DGRAM); }

bool wait_for_tcp(int port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each try gets a new socket, since one whose connect failed cannot be relied on for
        // another. A success is a real connection, which the server sees opened and closed.
        const int fd = open_socket(SOCK_STREAM);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const int r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        close_socket(fd);
        if (r == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool wait_for_file_text(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::error_code ec;
        // Looks before it checks the time, so even a timeout of zero gets one look. A missing file
        // counts as not yet written.
        if (fs::is_regular_file(file, ec) && read_text(file).find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

UdpListener::UdpListener(int port) {
    fd_ = open_socket(SOCK_DGRAM);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("udp bind failed");
    socklen_t len = sizeof addr;
    // Read back because a port of 0 leaves the choice to the kernel.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

UdpListener::~UdpListener() {
    if (fd_ >= 0) close_socket(fd_);
}

std::optional<std::string> UdpListener::receive(std::chrono::milliseconds timeout) {
    if (!wait_readable(fd_, static_cast<int>(timeout.count()))) return std::nullopt;
    // Larger than the 65507 bytes a UDP datagram can carry over IPv4, so none is cut short. An
    // empty datagram gives an empty string, unlike a timeout or an error, which give no value.
    std::string buf(65536, '\0');
    const auto n = recv(fd_, buf.data(), static_cast<int>(buf.size()), 0);
    if (n < 0) return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    return buf;
}

}  // namespace vx::testing

#pragma once
// Test helpers: a temporary application root with the real programs installed
// in it, child processes with a controlled environment, loopback ports.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vx::testing {

namespace fs = std::filesystem;

// How long a test waits for something it expects: far beyond what the work
// takes, even under wine on a machine whose every core is busy. Every wait
// ends as soon as what it waits for happens, so a passing test never spends
// it; only a test that is failing anyway does.
inline constexpr std::chrono::seconds WAIT_BOUND{60};

// A fresh folder that is removed again at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& p) const { return path_ / p; }

private:
    fs::path path_;
};

// Folder the build lays the programs out in (VX_BUILD_ROOT).
fs::path build_root();

// The built program `name` under the platform's file name for a program
// ("Lumora" is Lumora.exe on Windows), whether or not it was built.
fs::path built_program(const std::string& name);

// Puts the built program `name` (relative to the build root, e.g. "Lumora" or
// "deckview/deckview") into `root` under the same relative path. Returns its path.
fs::path install_program(const fs::path& root, const std::string& name);

void write_text(const fs::path& path, const std::string& text);
std::string read_text(const fs::path& path);

// Environment changes for a child: a value sets, nothing unsets.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Every variable the programs read, unset, so a developer's shell cannot leak in.
EnvChanges clean_env();

struct RunResult {
    int exit_code = -1;   // -1 when killed by a signal or timed out
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs a program to its end (killed after `timeout`).
RunResult run(const std::vector<std::string>& argv, const EnvChanges& env = clean_env(),
              std::chrono::milliseconds timeout = WAIT_BOUND, const fs::path& cwd = {});

// A program running in the background; killed when destroyed.
class Process {
public:
    Process(const std::vector<std::string>& argv, const EnvChanges& env = clean_env(), const fs::path& cwd = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    int pid() const { return pid_; }
    bool running();
    // Sends a signal and waits for the end; returns the exit code (-1 on a signal or time-out).
    // Windows has no signals for another process: there it ends the program
    // at once and returns -1, as for a kill.
    int stop(int signal, std::chrono::milliseconds timeout = WAIT_BOUND);
    // Waits for the program to end by itself.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    std::string out() const;
    std::string err() const;
    // Waits until the output (stdout or stderr) contains `text`.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds timeout);

private:
    int pid_ = -1;
#ifdef _WIN32
    void* handle_ = nullptr;
#endif
    std::optional<int> exit_code_;
    TempDir io_;
};

int free_tcp_port();
int free_udp_port();

// A loopback TCP port where nothing listens, held for the life of the object.
class ClosedTcpPort {
public:
    ClosedTcpPort();
    ~ClosedTcpPort();
    ClosedTcpPort(const ClosedTcpPort&) = delete;
    ClosedTcpPort& operator=(const ClosedTcpPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Waits until something accepts TCP connections on 127.0.0.1:port.
bool wait_for_tcp(int port, std::chrono::milliseconds timeout);

// Waits until the file exists and holds `text` (a program's log, written as it runs).
bool wait_for_file_text(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout);

// A UDP socket bound to 127.0.0.1:port, for reading the service's frames.
class UdpListener {
public:
    explicit UdpListener(int port = 0);
    ~UdpListener();
    int port() const { return port_; }
    // One datagram, or nothing after the time-out.
    std::optional<std::string> receive(std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace vx::testing

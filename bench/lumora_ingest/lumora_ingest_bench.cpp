// Drives a real Lumora (viewer driver, loopback) and prints:
//  1. "STATE_UPDATE" ingest, one connection per request from 8 concurrent
//     senders, until the service has counted every one of them;
//  2. latency from sending a "STATE_UPDATE" to the first viewer frame that shows it;
//  3. CPU share and resident memory of a freshly started, idle service;
//  4. PING round trip while the board (a pseudo-terminal nobody reads) is
//     stalled in write time-outs.
// Usage: lumora_ingest_bench <path of the Lumora program>

#include "vx/json_io.hpp"
#include "vx/tcp_request.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Each measurement runs against a child process that Service starts in a temporary directory, with
// its ports passed in the environment. Requests go out as JSON over short TCP connections, frames
// come back as UDP datagrams on a socket bound beforehand, and CPU and memory figures are read
// from /proc. Ingest and latency share one service, in that order; the idle and stalled-board runs
// each start a fresh one. Figures are printed beside their targets, and a missed target leaves the
// exit code unchanged.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// 8 senders with 2500 requests each make 20000, which take 2 s at the target rate of 10000
// requests/s.
constexpr int SENDERS = 8;
constexpr int PER_SENDER = 2500;
constexpr int LATENCY_SAMPLES = 250;
// Pauses between latency samples spread the sends evenly over the render
// loop's cycle (about 16 ms): a range of several cycles keeps the sample
// phase uniform.
constexpr int MAX_PAUSE_US = 65000;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// loopback_socket binds to port 0, so the number the kernel chose has to be read back from the
// socket.
int bound_port(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// sin_port stays 0, which lets the kernel pick a free port. The caller owns the descriptor; a
// failed bind ends the whole benchmark.
int loopback_socket(int type) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    return fd;
}

// The socket is closed before the number is returned, because the service has to bind that port
// itself.
int free_tcp_port() {
    const int fd = loopback_socket(SOCK_STREAM);
    const int port = bound_port(fd);
    close(fd);
    return port;
}

// One running service in a temporary application root of its own.
class Service {
public:
    // The driver words follow --driver-port on the command line, so a caller can add further
    // options behind the port, as measure_stalled_board does. The constructor also returns when
    // its 5 s wait runs out.
    Service(const fs::path& program, int tcp_port, int viewer_port, std::vector<std::string> driver = {"emulator"})
        : port(tcp_port) {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a literal.
        char tmpl[] = "/tmp/lumora-bench-XXXXXX";
        root_ = mkdtemp(tmpl);
        const fs::path exe = root_ / "Lumora";
        std::error_code ec;
        // A hard link avoids copying the program but cannot cross file systems, hence the copy as
        // fallback.
        fs::create_hard_link(program, exe, ec);
        if (ec) fs::copy_file(program, exe);
        std::vector<std::string> env_text;
        // Variables with these two prefixes are left out, so that the caller's shell cannot change
        // the service's settings; the benchmark's own values are added afterwards.
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            if (kv.rfind("LUMORA_", 0) == 0 || kv.rfind("ARCADE_", 0) == 0) continue;
            env_text.push_back(kv);
        }
        env_text.push_back("LUMORA_PORT=" + std::to_string(tcp_port));
        env_text.push_back("LUMORA_EMULATOR_PORT=" + std::to_string(viewer_port));
        env_text.push_back("ARCADE_DRIVER_CONNECT_DELAY=0");
        std::vector<char*> envp;
        // envp and argv hold pointers into env_text and args, so both vectors must be complete by
        // now and stay unchanged until posix_spawn returns. A null pointer ends each list.
        for (auto& s : env_text) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {exe.string(), "--no-tray", "--driver-port"};
        args.insert(args.end(), driver.begin(), driver.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Output goes to files to keep it out of the printed figures; measure_stalled_board later
        // searches out.log.
        posix_spawn_file_actions_addopen(&fa, 1, (root_ / "out.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, (root_ / "err.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) {
            std::perror("posix_spawn");
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&fa);
        const auto deadline = Clock::now() + 5s;
        while (Clock::now() < deadline && !vx::tcp_probe("127.0.0.1", port, vx::Seconds(0.2)))
            std::this_thread::sleep_for(20ms);
    }
    // Waiting for the process to end leaves no zombie and makes sure that the service no longer
    // writes to the directory when it is removed.
    ~Service() {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // A reply that does not parse becomes an empty object, so callers read fields through value()
    // with a default, such as 0 for state_updates.
    vx::json ping() const {
        const auto r = vx::tcp_request("127.0.0.1", port, R"({"command": "PING"})", vx::Seconds(1), true,
                                       vx::Seconds(2));
        const auto parsed = vx::parse_json_text(r.reply);
        return parsed.ok ? parsed.value : vx::json::object();
    }

    const fs::path& root() const { return root_; }

    pid_t pid = -1;
    int port;

private:
    // Removed with the object, so logs have to be read while the Service still exists.
    fs::path root_;
};

// One request the way the service's senders make it: connect, send, half-close,
// then wait for the service to close the connection. Plain blocking sockets
// keep the senders' own cost small, and as the service closes first the
// senders are not slowed down by thousands of their own closed connections
// waiting out their time on the loopback.
bool send_once(int port, const std::string& payload) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // MSG_NOSIGNAL turns a send on a closed connection into an error return instead of a SIGPIPE.
    // A partial send counts as a failure.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
              send(fd, payload.data(), payload.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(payload.size());
    ok = ok && shutdown(fd, SHUT_WR) == 0;
    char sink[256];
    // The reply is discarded; the loop ends at end of stream or on an error. The result therefore
    // says that the request was sent, not that it was counted, which measure_ingest checks
    // separately.
    while (ok && recv(fd, sink, sizeof sink, 0) > 0) {
    }
    close(fd);
    return ok;
}

// The three entries use three colour notations: comma list, hex string and array. Only P1_A
// varies; (10, 0, 200) gives "10,0,200".
std::string state_update(int r, int g, int b) {
    return R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": ")" + std::to_string(r) + "," +
           std::to_string(g) + "," + std::to_string(b) + R"(", "P1_B": "#00FF00", "P2_START": [0, 0, 255]}})";
}

long long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The program name in parentheses may itself contain blanks or brackets, so splitting starts
    // after the last closing bracket. Skipping two characters makes the state, field 3, the first
    // one read.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stoll(f);
        if (i == 15) {
            stime = std::stoll(f);
            break;
        }
    }
    return utime + stime;
}

void measure_ingest(const Service& svc) {
    std::atomic<int> failed{0};
    const long long ticks_before = cpu_ticks(svc.pid);
    const auto t0 = Clock::now();
    std::vector<std::thread> senders;
    // s is captured by value because the loop changes it while the threads run; the other captures
    // outlive the threads, which are joined below.
    for (int s = 0; s < SENDERS; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < PER_SENDER; ++i) {
                if (!send_once(svc.port, state_update(s, i % 256, 7))) ++failed;
            }
        });
    for (auto& t : senders) t.join();
    const int total = SENDERS * PER_SENDER;
    long long counted = 0;
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        counted = svc.ping().value("state_updates", 0LL);
        // Failed sends are taken off the goal, or the loop would wait out its 10 s for them: with
        // 3 failures, 19997 is enough. The counter is compared with an absolute total, so this
        // must run before anything else sends updates to the service.
        if (counted >= total - failed) break;
        std::this_thread::sleep_for(1ms);
    }
    const double elapsed = seconds_since(t0);
    // Ticks divided by ticks per second give CPU seconds: 150 ticks at 100 per second are 1.5 s,
    // user and kernel time together.
    const double service_cpu = (cpu_ticks(svc.pid) - ticks_before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("ingest:  %d STATE_UPDATE requests from %d senders in %.3f s = %.0f requests/s "
                "(target >= 10000); state_updates=%lld, send failures=%d, lost=%lld; service CPU %.2f s\n",
                total, SENDERS, elapsed, total / elapsed, counted, failed.load(), total - failed - counted,
                service_cpu);
}

void measure_latency(const Service& svc, int viewer_fd) {
    std::vector<double> ms;
    // The fixed seed repeats the same pauses on every run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pause_us(0, MAX_PAUSE_US);
    char buf[2048];
    int missed = 0;
    for (int k = 0; k < LATENCY_SAMPLES; ++k) {
        // Frames queued during the pause are dropped first, so that the timed part does not have
        // to read through them.
        while (recv(viewer_fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
        // Every sample needs its own colour, or an older frame could pass for the answer. 37 is
        // odd, so green does not repeat within 256 samples: k=0 gives 10,0,200 and k=1 gives
        // 11,37,200. Blue 200 also differs from the 7 sent by measure_ingest.
        const vx::json want = vx::json::array({10 + k % 240, (k * 37) % 256, 200});
        const auto t0 = Clock::now();
        send_once(svc.port, state_update(want[0], want[1], want[2]));
        bool seen = false;
        while (!seen && seconds_since(t0) < 1.0) {
            // The 100 ms limit returns control to the loop, so the 1 s deadline holds even when no
            // frame arrives.
            pollfd p{viewer_fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = recv(viewer_fd, buf, sizeof buf, 0);
            if (n <= 0) continue;
            const auto frame = vx::parse_json_text(std::string(buf, static_cast<std::size_t>(n)));
            seen = frame.ok && frame.value["pixels"][0] == want;
        }
        if (seen)
            ms.push_back(seconds_since(t0) * 1000.0);
        else
            ++missed;
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));
    }
    std::sort(ms.begin(), ms.end());
    // The index is cut to a whole number and held to the last element: of 250 samples, the median
    // is index 125 and p99 index 247. No samples give 0.
    auto pct = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, std::size_t(q * ms.size()))]; };
    std::printf("latency: send to first frame over %zu samples: median %.2f ms (target < 3), "
                "p99 %.2f ms (target < 8), max %.2f ms, missed %d\n",
                ms.size(), pct(0.5), pct(0.99), ms.empty() ? 0.0 : ms.back(), missed);
}

// A "<Field>:  <n> kB" line of /proc/<pid>/status.
long status_kib(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    // The colon keeps a field from matching a longer name that starts the same way; strtol skips
    // the padding and stops before the unit.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

void measure_idle(const fs::path& program) {
    // Nobody reads this socket; it only gives the service a bound port to send to. Once its buffer
    // is full, the kernel drops further datagrams without blocking the sender.
    const int viewer_fd = loopback_socket(SOCK_DGRAM);
    Service svc(program, free_tcp_port(), bound_port(viewer_fd));
    // Start-up work should be over before the first tick reading.
    std::this_thread::sleep_for(1s);
    const double window = 5.0;
    const long long before = cpu_ticks(svc.pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    const long long after = cpu_ticks(svc.pid);
    // Dividing by the measured time, not the nominal window, allows for a late wake-up. 10 ticks
    // at 100 per second over 5 s are 2 %.
    const double cpu = (after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds_since(t0) * 100.0;
    std::printf("idle:    CPU %.2f %% of one core over %.0f s (target < 1), resident memory %.1f MB (target < 20; "
                "%.1f MB anonymous, %.1f MB mapped files)\n",
                cpu, window, status_kib(svc.pid, "VmRSS") / 1024.0, status_kib(svc.pid, "RssAnon") / 1024.0,
                status_kib(svc.pid, "RssFile") / 1024.0);
    close(viewer_fd);
}

// A board that takes the port and then stops reading: the terminal's buffer
// fills and every frame write waits out the driver's write time-out.
void measure_stalled_board(const fs::path& program) {
    // O_NOCTTY keeps this from becoming the benchmark's controlling terminal. grantpt and unlockpt
    // must both succeed before the service can open the other end.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pseudo-terminal");
        return;
    }
    const std::string slave = ptsname(master);
    const int viewer_fd = loopback_socket(SOCK_DGRAM);
    // Large frames fill the buffer within a fraction of a second.
    Service svc(program, free_tcp_port(), bound_port(viewer_fd), {slave, "--led-count", "1024"});
    send_once(svc.port, R"({"command": "ANIMATION", "type": "RAINBOW"})");
    std::this_thread::sleep_for(1500ms);
    std::vector<double> ms;
    int failed = 0;
    for (int k = 0; k < 500; ++k) {
        const auto t0 = Clock::now();
        // The request is made directly, not through ping(), so that an empty reply counts as
        // failed and JSON parsing stays out of the time.
        const auto r = vx::tcp_request("127.0.0.1", svc.port, R"({"command": "PING"})", vx::Seconds(1), true,
                                       vx::Seconds(2));
        if (r.ok && !r.reply.empty())
            ms.push_back(seconds_since(t0) * 1000.0);
        else
            ++failed;
        std::this_thread::sleep_for(4ms);
    }
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, std::size_t(q * ms.size()))]; };
    // svc is still alive here; its destructor would delete this log.
    std::ifstream out(svc.root() / "out.log");
    std::stringstream text;
    text << out.rdbuf();
    std::size_t timeouts = 0;
    for (auto at = text.str().find("Write timeout"); at != std::string::npos; at = text.str().find("Write timeout", at + 1))
        ++timeouts;
    std::printf("stalled: PING round trip over %zu requests while the board stalls (%zu write time-outs logged): "
                "median %.2f ms, p99 %.2f ms (target < 5), max %.2f ms, failed %d\n",
                ms.size(), timeouts, pct(0.5), pct(0.99), ms.empty() ? 0.0 : ms.back(), failed);
    close(viewer_fd);
    // Closing the master hangs up the terminal before svc is destroyed, so a write waiting on it
    // does not hold up the service's exit.
    close(master);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <path of Lumora>\n", argv[0]);
        return 2;
    }
    // Covers socket writes made without MSG_NOSIGNAL. An ignored signal stays ignored in spawned
    // programs, so the service starts with this setting too.
    signal(SIGPIPE, SIG_IGN);
    const fs::path program = fs::absolute(argv[1]);
    {
        // The enclosing block ends this service before measure_idle starts its own, so the two
        // never compete for CPU time.
        const int viewer_fd = loopback_socket(SOCK_DGRAM);
        Service svc(program, free_tcp_port(), bound_port(viewer_fd));
        // Also catches a service that did not come up within the constructor's wait.
        if (svc.ping().value("service", "") != "Lumora") {
            std::fprintf(stderr, "Lumora did not answer\n");
            return 1;
        }
        measure_ingest(svc);
        measure_latency(svc, viewer_fd);
        close(viewer_fd);
    }
    measure_idle(program);
    measure_stalled_board(program);
    return 0;
}

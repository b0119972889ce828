// Runs the real deckview on Qt's offscreen platform, feeds it UDP frames at
// 60 a second and prints the CPU share of one core it spends:
//  1. with identical frames (what the idle service sends as its keep-alive);
//  2. with frames that change every LED;
//  3. for scale, a bare blocking UDP receiver thread fed the same way: the
//     least that one wake-up per datagram costs on this machine.
// Usage: deckview_redraw_bench <path of the deckview program> [seconds per phase]

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Spawns the viewer as a child process with its own scratch folder and UDP port, then compares the
// CPU time the scheduler charged to it with the wall time over a fed phase. Viewer owns the child
// and its files, Sender paces the datagrams, and measure joins the two by reading the child's
// counters on either side of a feed. Both sides share only the port number, so the same one must
// go to Viewer and Sender. The bare receiver repeats the measurement on a thread of this process,
// which gives the viewer's figures a yardstick.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sets the pace in feed: one frame every 1/60 s, about 16.67 ms.
constexpr int FRAMES_PER_SECOND = 60;
// Decides the exit code as well as the printed verdict; a share of exactly 0.5 counts as over.
constexpr double IDLE_TARGET_PERCENT = 0.5;

// The port field stays zero in the bind, which asks the kernel to choose a port; getsockname then
// reads back which one it took. The socket is closed before returning so that the real receiver
// can bind the number.
int free_udp_port() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// CPU time of every thread of the process in nanoseconds (scheduler
// statistics, finer than the clock ticks of /proc/<pid>/stat).
long long cpu_ns(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long long total = 0;
    // With an error code the iterator does not throw: if the process is gone the loop runs zero
    // times and the total is 0.
    std::error_code ec;
    for (const auto& t : fs::directory_iterator(tasks, ec)) {
        std::ifstream in(t.path() / "schedstat");
        long long ns = 0;
        // The first field of schedstat is the time spent on a CPU in nanoseconds; the other fields
        // are not read. A thread that ended after it was listed fails the read and adds nothing.
        if (in >> ns) total += ns;
    }
    return total;
}

// One frame in the service's wire form: 20 [r,g,b] entries.
std::string frame_text(int seed) {
    std::string s = "{\"pixels\":[";
    for (int led = 0; led < 20; ++led) {
        if (led) s += ',';
        // Going from one seed to the next moves v by 7 modulo 256, so every channel of every LED
        // differs between consecutive frames. Seed 1 gives LED 0 the values 7, 92, 177 and LED 19
        // the values 254, 83, 168, the last two wrapped round.
        const int v = (seed * 7 + led * 13) % 256;
        s += "[" + std::to_string(v) + "," + std::to_string((v + 85) % 256) + "," + std::to_string((v + 170) % 256) +
             "]";
    }
    return s + "]}";
}

// Holds one running viewer for as long as the object lives: the constructor starts it, the
// destructor stops it and deletes its folder.
class Viewer {
public:
    Viewer(const fs::path& program, int port) {
        // mkdtemp writes the chosen name into this buffer, so it has to be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/deckview-bench-XXXXXX";
        dir_ = mkdtemp(tmpl);
        // Goes up two levels from the program: /x/bin/deckview leads to /x/assets/decks/Trevlo.
        const fs::path deck = program.parent_path().parent_path() / "assets" / "decks" / "Trevlo";
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            // Settings inherited from the caller's shell are dropped, so they can neither compete
            // with the platform set below nor change what is measured.
            if (kv.rfind("QT_QPA_PLATFORM=", 0) == 0 || kv.rfind("TREVLO_", 0) == 0) continue;
            env_text.push_back(kv);
        }
        env_text.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        // The pointers refer to the strings' own storage, so env_text must not grow or change from
        // here until the spawn; the same holds for args and argv.
        for (auto& s : env_text) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = {program.string(),
                                         "--udp-host",
                                         "127.0.0.1",
                                         "--udp-port",
                                         std::to_string(port),
                                         "--image",
                                         (deck / "background.png").string(),
                                         "--layout",
                                         (deck / "layout.json").string(),
                                         "--log-file",
                                         (dir_ / "deckview.log").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, (dir_ / "err.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Returns an error number instead of setting up a child on failure. The program is taken
        // as a path and is not searched for in PATH.
        if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) {
            std::perror("posix_spawn");
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Viewer() {
        kill(pid, SIGTERM);
        int status = 0;
        // Waiting before the folder is removed ensures the viewer no longer writes its logs there,
        // and leaves no zombie.
        waitpid(pid, &status, 0);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    bool alive() const {
        int status = 0;
        // With WNOHANG, waitpid returns 0 only while the child is still running.
        return waitpid(pid, &status, WNOHANG) == 0;
    }
    // The last "udp frames received=N" the viewer logged.
    long long logged_frames() const {
        std::ifstream in(dir_ / "deckview.log");
        std::string line;
        // Stays -1 when the log is absent or holds no count yet; each later match overwrites the
        // earlier one.
        long long n = -1;
        const std::string key = "udp frames received=";
        while (std::getline(in, line))
            if (const auto at = line.find(key); at != std::string::npos) n = std::atoll(line.c_str() + at + key.size());
        return n;
    }

    // Public because measure looks up the CPU counters by process id.
    pid_t pid = -1;

private:
    fs::path dir_;
};

class Sender {
public:
    explicit Sender(int port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(static_cast<uint16_t>(port));
    }
    ~Sender() { close(fd_); }
    // Sends at 60 frames a second for the duration; returns the frames sent.
    long long feed(std::chrono::duration<double> duration, bool changing) {
        const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / FRAMES_PER_SECOND));
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(duration);
        // Built once with a constant seed, so the settling and the measured feed send the same
        // bytes and an unchanged picture stays unchanged across both.
        const std::string fixed = frame_text(1);
        auto next = Clock::now();
        long long sent = 0;
        while (next < end) {
            const std::string text = changing ? frame_text(static_cast<int>(sent)) : fixed;
            sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
            ++sent;
            // The deadline advances by a fixed step and not from the current time, so delays do
            // not add up; after a late wake-up the next sends follow at once until the pace is
            // regained. A 20 s feed sends about 1200 frames.
            next += step;
            std::this_thread::sleep_until(next);
        }
        return sent;
    }

private:
    int fd_;
    sockaddr_in to_{};
};

double measure(const Viewer& viewer, Sender& sender, double seconds, bool changing, long long& sent) {
    sender.feed(2s, changing);  // settle into the steady state first
    const long long before = cpu_ns(viewer.pid);
    const auto t0 = Clock::now();
    sent = sender.feed(std::chrono::duration<double>(seconds), changing);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    // Nanoseconds become seconds, then a percentage of the wall time really taken: 0.1 s of CPU
    // over 20 s is 0.5 %. Several busy threads can push it above 100.
    return 100.0 * static_cast<double>(cpu_ns(viewer.pid) - before) / 1e9 / wall;
}

// Reads a single thread of this process, so the sender's own cost stays out of the receiver's
// figure.
long long thread_cpu_ns(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return ns;
}

// A thread that only receives: recv() into a buffer, nothing else.
double bare_receiver(double seconds) {
    const int port = free_udp_port();
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // A 300 ms receive time-out lets the loop look at stop again once no datagrams arrive; without
    // it the join below could wait forever.
    timeval tv{0, 300000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::atomic<bool> stop{false};
    std::atomic<long> tid{0};
    std::thread rx([&] {
        // The folders under /proc/self/task are named by kernel thread id, which std::thread does
        // not give. The value also tells the waiting thread that the receiver is running.
        tid = static_cast<long>(syscall(SYS_gettid));
        char buf[65536];
        while (!stop) recv(fd, buf, sizeof buf, 0);
    });
    while (tid == 0) std::this_thread::sleep_for(1ms);
    Sender sender(port);
    sender.feed(1s, false);
    const long long before = thread_cpu_ns(tid);
    const auto t0 = Clock::now();
    sender.feed(std::chrono::duration<double>(seconds), false);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double share = 100.0 * static_cast<double>(thread_cpu_ns(tid) - before) / 1e9 / wall;
    stop = true;
    rx.join();
    // Closed only after the join, so the receiver never calls recv on a closed descriptor.
    close(fd);
    return share;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <deckview program> [seconds per phase]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
    const int port = free_udp_port();
    Viewer viewer(argv[1], port);
    std::this_thread::sleep_for(1500ms);  // start-up: window, picture, socket
    if (!viewer.alive()) {
        std::fprintf(stderr, "deckview did not start\n");
        return 1;
    }
    // Uses the port the viewer was started with.
    Sender sender(port);
    long long sent_identical = 0, sent_changing = 0;
    const double identical = measure(viewer, sender, seconds, false, sent_identical);
    const double changing = measure(viewer, sender, seconds, true, sent_changing);
    std::this_thread::sleep_for(2500ms);  // one more frame-count log line
    // Counts the settling frames too, so it is expected to exceed the two measured totals: with 20
    // s phases, about 2400 measured and 240 for settling.
    const long long logged = viewer.logged_frames();
    const double floor = bare_receiver(seconds / 2);

    std::printf("deckview fed %d frames/s on the offscreen platform, %.0f s per phase\n", FRAMES_PER_SECOND, seconds);
    std::printf("  identical frames: %.2f %% of a core (target under %.1f %%) %s\n", identical, IDLE_TARGET_PERCENT,
                identical < IDLE_TARGET_PERCENT ? "ok" : "OVER TARGET");
    std::printf("  changing frames:  %.2f %% of a core\n", changing);
    std::printf("  for scale, a bare blocking UDP receiver thread: %.2f %% of a core\n", floor);
    std::printf("  frames sent in the measured phases: %lld + %lld; last logged count: %lld\n", sent_identical,
                sent_changing, logged);
    // Only the identical-frame share decides between 0 and 1; the other figures are for
    // information.
    return identical < IDLE_TARGET_PERCENT ? 0 : 1;
}

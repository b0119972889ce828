#pragma once
// Child programs of the desktop application: always an argument vector and an
// absolute program path, never a command interpreter, so no text from a
// setting or a file is ever read as a command line.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vx::app {

struct CapturedRun {
    bool started = false;   // the program could be started at all
    bool timed_out = false; // killed at the time-out
    int exit_code = -1;     // -1 when it ended by a signal or was killed
    std::string out;
    std::string err;
    std::string error;      // why it could not be started
};

// Runs `argv` (argv[0] an absolute path) to its end with its output captured;
// killed once `timeout` has passed.
CapturedRun run_captured(const std::vector<std::string>& argv, std::chrono::duration<double> timeout);

struct FinishedRun {
    bool started = false;
    int exit_code = -1;  // -1 when it ended by a signal (or was stopped)
    std::string error;   // why it could not be started
};

// Lets another thread end what run_to_end is waiting for, so an owner that
// goes (the application at its exit) ends its children instead of waiting
// for them. Thread-safe; once stopped, every later child is ended at its start.
class ChildStop {
public:
    ChildStop() = default;
    ChildStop(const ChildStop&) = delete;
    ChildStop& operator=(const ChildStop&) = delete;
    void stop();
    bool stopped() const;

private:
    friend FinishedRun run_to_end(const std::vector<std::string>& argv, ChildStop* stop);
    mutable std::mutex m_;
    bool stopped_ = false;
#ifdef _WIN32
    void* process_ = nullptr;  // the running child's handle
#else
    int pid_ = -1;  // the running child, not yet reaped
#endif
};

// Runs `argv` (argv[0] an absolute path) to its end, however long it takes
// unless `stop` ends it, with its input, output and error output going nowhere.
FinishedRun run_to_end(const std::vector<std::string>& argv, ChildStop* stop = nullptr);

struct DetachedStart {
    bool ok = false;
    int pid = -1;       // the started program (tests end it; the application never does)
    std::string error;  // why it could not be started
};

// Starts `argv` detached from the application (own session, or on Windows its
// own process group without the application's console; with `console`, a
// console of its own there), in the folder `cwd`, and never waits for it.
// Without `console` its standard streams go nowhere (and on Windows it gets
// no window).
DetachedStart start_detached(const std::vector<std::string>& argv, const std::filesystem::path& cwd, bool console);

}  // namespace vx::app

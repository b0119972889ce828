// The child-process helpers of vx_testing.hpp for the Windows build, which
// runs its tests under wine.

#ifdef _WIN32

#include <windows.h>

#include <cwctype>
#include <map>
#include <stdexcept>

#include "vx/win_text.hpp"
#include "vx_testing.hpp"

namespace vx::testing {

namespace {

// Names compare without case there, as the system does.
struct NoCase {
    // Makes "Path" and "PATH" one key, so a change replaces the inherited variable instead of
    // adding a second one.
    bool operator()(const std::wstring& a, const std::wstring& b) const {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    }
};

// Starts from this process's own variables and lays the changes over them; a change without a
// value removes the name. The result is one string with a NUL after each entry and one more at the
// end: A=1 and B=2 become "A=1\0B=2\0\0".
std::wstring env_block(const EnvChanges& changes) {
    std::map<std::wstring, std::wstring, NoCase> vars;
    if (wchar_t* all = GetEnvironmentStringsW()) {
        for (const wchar_t* e = all; *e; e += wcslen(e) + 1) {
            const std::wstring kv = e;
            const auto eq = kv.find(L'=', 1);  // "=C:=C:\..." entries start with '='
            if (eq != std::wstring::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        FreeEnvironmentStringsW(all);
    }
    for (const auto& [k, v] : changes) {
        if (v)
            vars[win::widen(k)] = win::widen(*v);
        else
            vars.erase(win::widen(k));
    }
    std::wstring block;
    for (const auto& [k, v] : vars) block += k + L"=" + v + L'\0';
    block += L'\0';
    return block;
}

// The handle is marked inheritable so that the child can use it as a standard stream. The share
// flags let this process read the output file while the child still has it open for writing.
HANDLE inheritable_file(const fs::path& p, bool write) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const HANDLE h = CreateFileW(p.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                                 write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + p.string());
    return h;
}

// A program named without its ".exe", as the tests name the programs on every system.
std::string program_file(const std::string& name) {
    const fs::path p(name);
    std::error_code ec;
    // "dir/tool" becomes "dir/tool.exe" only when the first does not exist and the second does;
    // otherwise the name stays as given, and a failure shows when the process is started.
    if (!p.has_extension() && !fs::exists(p, ec) && fs::exists(fs::path(name + ".exe"), ec)) return name + ".exe";
    return name;
}

// Starts the program with its output and errors going to the two files. The caller owns the
// returned process handle and must close it.
HANDLE spawn(const std::vector<std::string>& argv_in, const EnvChanges& env, const fs::path& cwd,
             const fs::path& out_file, const fs::path& err_file, int& pid) {
    std::vector<std::string> argv = argv_in;
    if (argv.empty()) throw std::runtime_error("no program to start");
    argv[0] = program_file(argv[0]);
    // Standard input is the null device, so a child that reads it gets end of file at once instead
    // of waiting.
    const HANDLE in = inheritable_file("NUL", false);
    const HANDLE out = inheritable_file(out_file, true);
    const HANDLE err = inheritable_file(err_file, true);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets a mutable string of its own.
    std::wstring cmd = win::command_line(argv);
    std::wstring block = env_block(env);
    const std::wstring exe = win::widen(argv[0]);
    const BOOL ok = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                                   cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
    // Read before the handles are closed, since those calls may overwrite the last error.
    const DWORD error = GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!ok) throw std::runtime_error("cannot start " + argv[0] + ": error " + std::to_string(error));
    CloseHandle(pi.hThread);
    pid = static_cast<int>(pi.dwProcessId);
    return pi.hProcess;
}

// Gives no value while the process still runs, its exit code once it has ended, and -1 if the code
// cannot be read. A timeout of zero only looks.
std::optional<int> wait_handle(HANDLE h, std::chrono::milliseconds timeout) {
    if (WaitForSingleObject(h, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(h, &code)) return -1;
    return static_cast<int>(code);
}

void kill_handle(HANDLE h) {
    TerminateProcess(h, 1);
    // TerminateProcess only starts the end of the process; the bounded wait lets it finish before
    // the caller goes on to its files.
    WaitForSingleObject(h, 5000);
}

}  // namespace

int put_env_utf8(const char* name, const char* value) {
    // Turns the C runtime's error number into the 0 or -1 that setenv and unsetenv give.
    return _wputenv_s(win::widen(name).c_str(), win::widen(value).c_str()) == 0 ? 0 : -1;
}

RunResult run(const std::vector<std::string>& argv, const EnvChanges& env, std::chrono::milliseconds timeout,
              const fs::path& cwd) {
    TempDir io;
    int pid = 0;
    const HANDLE h = spawn(argv, env, cwd, io / "out", io / "err", pid);
    RunResult r;
    if (const auto code = wait_handle(h, timeout)) {
        r.exit_code = *code;
    } else {
        kill_handle(h);
        r.timed_out = true;
    }
    CloseHandle(h);
    // Read after a kill as well, so a run that timed out still returns what it had written; the
    // folder goes when `io` leaves scope.
    r.out = read_text(io / "out");
    r.err = read_text(io / "err");
    return r;
}

Process::Process(const std::vector<std::string>& argv, const EnvChanges& env, const fs::path& cwd) {
    handle_ = spawn(argv, env, cwd, io_ / "out", io_ / "err", pid_);
}

Process::~Process() {
    if (!exit_code_) kill_handle(handle_);
    CloseHandle(handle_);
}

bool Process::running() {
    if (exit_code_) return false;
    if (const auto c = wait_handle(handle_, std::chrono::milliseconds(0))) {
        exit_code_ = *c;
        return false;
    }
    return true;
}

// There are no POSIX signals to send here, so both arguments are ignored and the process is
// terminated directly. The result is -1, unless an exit code was already recorded.
int Process::stop(int, std::chrono::milliseconds) {
    if (exit_code_) return *exit_code_;
    kill_handle(handle_);
    exit_code_ = -1;
    return -1;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
    if (exit_code_) return exit_code_;
    const auto c = wait_handle(handle_, timeout);
    if (c) exit_code_ = *c;
    return c;
}

}  // namespace vx::testing

#endif

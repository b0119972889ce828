#include "cuevane/app.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cuevane/console_palette.hpp"
#include "cuevane/game_records.hpp"
#include "cuevane/log.hpp"
#include "cuevane/options.hpp"
#include "cuevane/resolve.hpp"
#include "cuevane/send.hpp"
#include "vx/app_paths.hpp"
#include "vx/platform_info.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <cstdio>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace vx::cuevane {

namespace {

std::string process_id() {
#ifdef _WIN32
    return std::to_string(GetCurrentProcessId());
#else
    return std::to_string(getpid());
#endif
}

std::string started_line(int argc, char** argv) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    std::vector<std::string> parts;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i] ? argv[i] : "";
        if (a.find(' ') != std::string::npos) a = "\"" + a + "\"";
        parts.push_back(a);
    }
    return stamp() + "[Dispatch] Started (pid=" + process_id() + ") cwd=" + (ec ? std::string("?") : path_to_utf8(cwd)) +
           " argv=" + join(parts, " ");
}

fs::path _default_log_path() {
    const fs::path root = app_root().empty() ? executable_dir() : app_root();
    return root / "data" / "logs" / "cuevane-io.log";
}

}  // namespace

int cuevane_main(int argc, char** argv) {
#ifndef _WIN32
    // The front-end may leave us an output that nobody reads any more: a line
    // that cannot be printed is lost, the event's requests are still sent.
    std::signal(SIGPIPE, SIG_IGN);
#else
    // Lines end in LF as on Linux: the log file copies what is printed, and
    // the front-end's plug-in log takes the output as it comes.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // The data folders come first, even for --help; a failure here (a
    // read-only installation) must not cost the front-end its lights.
    std::optional<std::string> migration_error;
    try {
        migrate_legacy_runtime_files();
    } catch (const std::exception& e) {
        migration_error = e.what();
    }
    const fs::path DB_FILE = game_db_file();
    const fs::path KEYMAP_DIR = keymap_dir();
    const fs::path WORKSTATION_KEYMAP_DIR = workstation_buttonmap_dir();

    Log log;
    const std::string migration_line =
        migration_error ? "[Dispatch] Migration failed: " + *migration_error : std::string();

    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::string prog = argc > 0 && argv[0] ? path_to_utf8(path_from_utf8(argv[0]).filename()) : "Cuevane";
    const ParseOutcome parsed = parse_options(prog, args);
    if (parsed.kind != ParseOutcome::Kind::Run) {
        if (migration_error) log.err(stamp() + migration_line);
        if (parsed.kind == ParseOutcome::Kind::Help) {
            std::fputs(parsed.text.c_str(), stdout);
            return 0;
        }
        std::fputs(parsed.text.c_str(), stderr);
        return 2;
    }
    const Options& o = parsed.options;

    std::string log_path = trim(o.log_file);
    if (log_path.empty() && o.trace_io) log_path = path_to_utf8(_default_log_path());
    if (o.console) attach_windows_console();
    log._maybe_enable_logging(log_path);
    if (migration_error) log.err(stamp() + migration_line);
    if (o.trace_io) log.out(started_line(argc, argv));

    if (o.ping) {
        const SendResult r = send_packet(log, ping_request(), o.host, o.port, Seconds(SEND_TIMEOUT_S), o.trace_io, true);
        if (r.ok && r.reply) log.out(stamp() + "[Dispatch] PING response: " + _short_json(*r.reply, 4000));
        return r.ok ? 0 : 2;
    }

    ConsolePalette palette(ConsolePalette::default_candidates());
    DispatchEnv env{log,
                    o.host,
                    o.port,
                    o.trace_io,
                    DB_FILE,
                    {WORKSTATION_KEYMAP_DIR, KEYMAP_DIR},
                    palette,
                    [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
    Dispatcher(env).run(o);
    return 0;
}

}  // namespace vx::cuevane

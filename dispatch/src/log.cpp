/*
 * Writes log lines to stdout or stderr and, once a log file is open, to that file too. Both out()
 * and err() go through write(), which repairs the text to UTF-8, ends the line and flushes at
 * once. The Log owns the file handle and closes it in its destructor.
 */
#include "cuevane/log.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "vx/user_path.hpp"
#include "vx/text.hpp"
#include "vx/utf8.hpp"

namespace vx::cuevane {

std::string stamp() {
    const std::tm tm = local_tm(std::time(nullptr));
    char buf[32];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0) return "";
    return std::string(buf) + " ";
}

Log::~Log() {
    if (file_) std::fclose(file_);
}

void Log::write(std::FILE* stream, std::string_view line) {
    std::string text = utf8_repaired(line);
    text += '\n';
    if (stream) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
    if (file_) {
        // One write per line: O_APPEND keeps lines of concurrent runs whole.
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fflush(file_);
    }
}

void Log::out(std::string_view line) { write(stdout, line); }
void Log::err(std::string_view line) { write(stderr, line); }

void Log::_maybe_enable_logging(std::string_view raw_path) {
    std::string raw = trim(raw_path);
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = trim(raw.substr(1, raw.size() - 2));
    if (raw.empty()) return;
    const fs::path path = expand_user_path(raw);
    // A failure to create the folder or open the file becomes a log line in the catch below, so a
    // bad path doesn't stop the run.
    try {
        std::error_code ec;
        if (path.has_parent_path()) {
            fs::create_directories(path.parent_path(), ec);
            if (ec) throw std::runtime_error(ec.message());
        }
        std::FILE* f = open_file(path, "ab");
        if (!f) throw std::runtime_error(std::strerror(errno));
        std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
        // The old file is closed only once the new one is open, so a failed switch leaves logging
        // where it was.
        if (file_) std::fclose(file_);
        file_ = f;
        out(stamp() + "[Dispatch] Logging to: " + path_to_utf8(path));
    } catch (const std::exception& e) {
        out(stamp() + "[Dispatch] Failed to open log file '" + raw + "': " + e.what());
    }
}

}  // namespace vx::cuevane

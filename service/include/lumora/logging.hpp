#pragma once
// Console output and the optional log file. Every line of the service goes to
// std::cout (or std::cerr); with a log file both are replaced by a tee that
// copies every write to the file as well, so lines that other parts print with
// plain stream output ("[Driver] ...") land in the file too.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vx::lumora {

// Writes one whole line (a newline is added) to standard output in one call,
// so lines of different threads do not cut into each other.
void say(const std::string& line);

// <data folder>/logs/<name>: beside the folder that holds the settings file.
std::filesystem::path _default_log_path(const std::string& name);

// The log path as given: trimmed, double quotes at both ends removed, "~" and
// environment variables expanded, redundant parts folded. Empty stays empty.
std::string expand_log_path(const std::string& raw);

// A log file the service chose by itself (tracing without --log-file) is
// rotated at this size: it becomes "<name>.1", replacing an older copy, and a
// new file begins. A file the operator named keeps growing.
inline constexpr std::uintmax_t SERVICE_LOG_ROTATE_BYTES = 16u * 1024 * 1024;

// The file behind the tees. Not locked itself: the tees write under one lock.
class LogFile {
public:
    // Opens for appending (folders made); nothing with the reason on failure.
    // With `rotate_at`, a write that begins a line in a file of at least that
    // many bytes rotates it first, so no line is split between the two files.
    static std::unique_ptr<LogFile> open(const std::filesystem::path& path, std::optional<std::uintmax_t> rotate_at,
                                         std::string& failure);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void write(const char* data, std::size_t size);
    void flush();

private:
    LogFile(std::filesystem::path path, std::FILE* file, std::optional<std::uintmax_t> rotate_at,
            std::uintmax_t size);
    void rotate();

    std::filesystem::path path_;
    std::FILE* file_;
    std::optional<std::uintmax_t> rotate_at_;
    std::uintmax_t size_;
    bool at_line_start_ = true;
};

// With `console`, asks for a console (Windows only). With a path, opens the
// file for appending (folders made), installs the tee on std::cout and
// std::cerr and prints "[Lumora] Logging to: <path>"; a failure prints
// "[Lumora] Failed to open log file '<path>': <reason>" and carries on
// without a file. Returns true when a log file is in use.
// With `rotate`, the file is rotated at SERVICE_LOG_ROTATE_BYTES.
bool _maybe_enable_logging(bool console, const std::string& path, bool rotate = false);

}  // namespace vx::lumora

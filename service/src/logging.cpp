/*
 * Copies what the process prints to a log file as well as to its usual streams.
 * _maybe_enable_logging() cleans up the path, opens a LogFile and puts a TeeStreamBuf in front of
 * both std::cout and std::cerr; from then on say() and direct prints reach the file through the
 * tee. LogFile counts the bytes it writes and starts a new file between lines once a limit is
 * reached.
 */
#include "lumora/logging.hpp"

#include "lumora/platform.hpp"
#include "vx/app_paths.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"
#include "vx/utf8.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <system_error>

namespace vx::lumora {

namespace {

namespace fs = std::filesystem;

// One mutex for both tees, because they write to the same LogFile, which has no lock of its own.
std::mutex& tee_mutex() {
    static std::mutex m;
    return m;
}

// Passes every write and flush to the stream it replaced and to the log file;
// a failure of either side is ignored. Unbuffered, so each write reaches both
// at once, and locked, because several threads print at the same time.
class TeeStreamBuf : public std::streambuf {
public:
    TeeStreamBuf(std::streambuf* previous, LogFile* file) : previous_(previous), file_(file) {}

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        write(&c, 1);
        return ch;
    }

    // Reports all n characters as written whatever became of them; a short count would set the
    // stream's badbit and silence later output.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        write(s, n);
        return n;
    }

    int sync() override {
        std::scoped_lock lock(tee_mutex());
        if (previous_) previous_->pubsync();
        file_->flush();
        return 0;
    }

private:
    void write(const char* s, std::streamsize n) {
        std::scoped_lock lock(tee_mutex());
        if (previous_) previous_->sputn(s, n);
        file_->write(s, static_cast<std::size_t>(n));
    }

    std::streambuf* previous_;
    LogFile* file_;
};

}  // namespace

// Returns null with the reason in failure when the directory or the file cannot be made. Append
// mode keeps earlier content, and its size counts towards rotate_at; a size that cannot be read
// counts as 0.
std::unique_ptr<LogFile> LogFile::open(const fs::path& path, std::optional<std::uintmax_t> rotate_at,
                                       std::string& failure) {
    std::FILE* file = nullptr;
    try {
        const fs::path parent = path.parent_path();
        if (!parent.empty()) fs::create_directories(parent);
        file = open_file(path, "ab");
        if (!file) failure = std::strerror(errno);
    } catch (const fs::filesystem_error& e) {
        failure = e.code().message();
    }
    if (!file) return nullptr;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return std::unique_ptr<LogFile>(new LogFile(path, file, rotate_at, ec ? 0 : size));
}

LogFile::LogFile(fs::path path, std::FILE* file, std::optional<std::uintmax_t> rotate_at, std::uintmax_t size)
    : path_(std::move(path)), file_(file), rotate_at_(rotate_at), size_(size) {}

LogFile::~LogFile() {
    if (file_) std::fclose(file_);
}

void LogFile::write(const char* data, std::size_t size) {
    if (size == 0) return;
    // Rotates only at the start of a line, so no line is split over two files. With a limit of 100
    // and 90 bytes written, a 30-byte line still goes in, and the write after it rotates.
    if (rotate_at_ && at_line_start_ && size_ >= *rotate_at_) rotate();
    if (!file_) return;
    std::fwrite(data, 1, size, file_);
    size_ += size;
    at_line_start_ = data[size - 1] == '\n';
    // Text without a newline may wait in the stdio buffer until the line ends or flush() is
    // called.
    if (std::memchr(data, '\n', size)) std::fflush(file_);
}

void LogFile::flush() {
    if (file_) std::fflush(file_);
}

// Keeps one older file: x.log becomes x.log.1 and replaces the previous one. The file is closed
// first because Windows does not rename a file held open this way. If reopening fails, file_ is
// null and write() drops its text.
void LogFile::rotate() {
    std::fclose(file_);
    fs::path older = path_;
    older += ".1";
    std::error_code ec;
    fs::rename(path_, older, ec);
    // Should the rename fail, starting the file afresh still bounds it.
    file_ = open_file(path_, ec ? "wb" : "ab");
    size_ = 0;
}

// Sends the line and its newline in a single write, so lines from several threads do not mix
// inside the tee.
void say(const std::string& line) {
    // A request's broken bytes reach lines through parse errors and traces.
    std::string text = utf8_repaired(line);
    text += '\n';
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout.flush();
}

// Goes two levels up from the settings file: a/b/settings.json gives a/logs/name.
fs::path _default_log_path(const std::string& name) {
    return settings_file().parent_path().parent_path() / "logs" / name;
}

// Strips blanks, then quotes, then expands and normalises the text without touching the disk.
// "logs/../x/" in quotes becomes x; blank text or quotes alone give an empty string, which leaves
// file logging off.
std::string expand_log_path(const std::string& raw) {
    std::string p = trim(raw);
    const auto b = p.find_first_not_of('"');
    if (b == std::string::npos) return "";
    p = p.substr(b, p.find_last_not_of('"') - b + 1);
    if (p.empty()) return "";
    std::string normal = path_to_utf8(path_from_utf8(expand_vars(expand_user(p))).lexically_normal());
    while (normal.size() > 1 && (normal.back() == '/' || normal.back() == '\\')) normal.pop_back();
    return normal;
}

bool _maybe_enable_logging(bool console, const std::string& path, bool rotate) {
    if (console) attach_windows_console();
    const std::string target = expand_log_path(path);
    if (target.empty()) return false;
    std::string failure;
    std::unique_ptr<LogFile> opened =
        LogFile::open(path_from_utf8(target), rotate ? std::optional<std::uintmax_t>(SERVICE_LOG_ROTATE_BYTES) : std::nullopt, failure);
    if (!opened) {
        say("[Lumora] Failed to open log file '" + target + "': " + failure);
        return false;
    }
    // The tees live as long as the process: the standard streams may be used
    // until the very end, after every other object is gone.
    std::cout.flush();
    // Text still held by the old buffers goes out before they are wrapped.
    std::cerr.flush();
    LogFile* file = opened.release();
    std::cout.rdbuf(new TeeStreamBuf(std::cout.rdbuf(), file));
    std::cerr.rdbuf(new TeeStreamBuf(std::cerr.rdbuf(), file));
    say("[Lumora] Logging to: " + target);
    return true;
}

}  // namespace vx::lumora

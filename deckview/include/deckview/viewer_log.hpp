#pragma once
// Time-stamped lines to the console ("[TrevloEmu] ") and appended to the
// viewer's log file. Safe to call from the window and the receive thread.

#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace vx::deckview {

namespace fs = std::filesystem;

class ViewerLog {
public:
    explicit ViewerLog(fs::path path) : path_(std::move(path)) {}

    const fs::path& path() const { return path_; }

    // Printing and appending failures are ignored: logging never stops the viewer.
    void log(std::string_view message);
    void log(std::string_view message, const std::exception& error);

private:
    void write(const std::string& line);

    fs::path path_;
    std::mutex lock_;
};

// "std::runtime_error" and the like, for log lines.
std::string error_type_name(const std::exception& e);

}  // namespace vx::deckview

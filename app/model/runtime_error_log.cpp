/*
 * Formats a failure as one text entry and appends it to a log, trying the wanted path first and
 * the temporary folder second. The entry is built once, so both attempts write the same text and
 * time.
 */
#include "runtime_error_log.hpp"

#include <fstream>
#include <system_error>

#include "vx/text.hpp"

namespace vx::app {

namespace {

std::string rstrip(std::string s) {
    while (!s.empty() && is_space(s.back())) s.pop_back();
    return s;
}

bool append_to(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    // The error code keeps a failed folder creation from throwing; it is not read, because opening
    // the file then fails and gives the answer.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return false;
    out << text;
    // Without the flush, a write error such as a full disk could appear only in the destructor,
    // after the result was taken.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

std::string runtime_error_entry(const std::string& time_text, const std::string& context, const std::string& trace) {
    std::string entry = "\n";
    entry += std::string(80, '=') + "\n";
    entry += time_text + "\n";
    entry += "Context: " + context + "\n";
    entry += "\n";
    entry += rstrip(trace) + "\n";
    return entry;
}

std::filesystem::path append_runtime_error(const std::filesystem::path& primary, const std::string& context,
                                           const std::string& trace) {
    try {
        const std::string entry = runtime_error_entry(local_time_text(), context, trace);
        if (!primary.empty() && append_to(primary, entry)) return primary;
        std::error_code ec;
        const auto tmp = std::filesystem::temp_directory_path(ec);
        if (ec) return {};
        // With a primary of logs/a.log this gives a.log in the temporary folder.
        const auto fallback = tmp / (primary.empty() ? std::filesystem::path("vx_runtime_errors.log") : primary.filename());
        if (append_to(fallback, entry)) return fallback;
    } catch (...) {
        // This is the last place a failure is written to; the empty path tells
        // the caller that nothing could be written.
        return {};
    }
    return {};
}

}  // namespace vx::app

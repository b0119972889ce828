#pragma once
// Everything the dispatcher prints goes through one Log: standard output and
// error, and, once a log file is open, a copy of each line appended to it
// (whole lines, so runs that share a file do not interleave inside a line).

#include <cstdio>
#include <string>
#include <string_view>

#include "vx/json_io.hpp"
#include "vx/short_json.hpp"  // _short_json
#include "vx/utf8.hpp"

namespace vx::cuevane {

// Local time "%Y-%m-%d %H:%M:%S" and a blank; empty when the clock cannot be formatted.
std::string stamp();


class Log {
public:
    Log() = default;
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void out(std::string_view line);  // standard output
    void err(std::string_view line);  // standard error

    // Opens the log file (blanks and enclosing double quotes removed, "~" and
    // variables expanded, folder created) and reports the result.
    void _maybe_enable_logging(std::string_view raw_path);

    bool file_open() const { return file_ != nullptr; }

private:
    void write(std::FILE* stream, std::string_view line);
    std::FILE* file_ = nullptr;
};

}  // namespace vx::cuevane

#pragma once
// Console output and the optional log file. Every line of the service goes to
// std::cout (or std::cerr); with a log file both are replaced by a tee that
// copies every write to the file as well, so lines that other parts print with
// plain stream output ("[Driver] ...") land in the file too.

#include <filesystem>
#include <string>

namespace vx {

// Writes one whole line (a newline is added) to standard output in one call,
// so lines of different threads do not cut into each other.
void say(const std::string& line);

// <data folder>/logs/<name>: beside the folder that holds the settings file.
std::filesystem::path _default_log_path(const std::string& name);

// The log path as given: trimmed, double quotes at both ends removed, "~" and
// environment variables expanded, redundant parts folded. Empty stays empty.
std::string expand_log_path(const std::string& raw);

// With `console`, asks for a console (Windows only). With a path, opens the
// file for appending (folders made), installs the tee on std::cout and
// std::cerr and prints "[Lumora] Logging to: <path>"; a failure prints
// "[Lumora] Failed to open log file '<path>': <reason>" and carries on
// without a file. Returns true when a log file is in use.
bool _maybe_enable_logging(bool console, const std::string& path);

}  // namespace vx

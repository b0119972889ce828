#pragma once
// The runtime error log vx_runtime_errors.log: failures of parts of the window
// (a tab, the virtual deck, the layout designer) that the program survived.
//
// Each entry, appended as UTF-8:
//
//   <empty line>
//   ================================================================================
//   2024-05-01 12:00:00
//   Context: Game Manager tab
//   <empty line>
//   <trace text, trailing white space removed>
//
// The file lies beside the settings file; when that folder cannot be written,
// the same name in the system's temporary folder is used.

#include <filesystem>
#include <string>

namespace vx::app {

// One entry's text, with the local time given.
std::string runtime_error_entry(const std::string& time_text, const std::string& context, const std::string& trace);

// Appends an entry to `primary` (its folder created when missing), else to the
// same file name in the temporary folder. Returns the path written, or an
// empty path when neither could be written. Never throws.
std::filesystem::path append_runtime_error(const std::filesystem::path& primary, const std::string& context,
                                           const std::string& trace);

}  // namespace vx::app

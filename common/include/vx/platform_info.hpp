#pragma once
// What the programs ask of the platform they run on. Windows pieces live
// behind _WIN32 and do nothing elsewhere.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// Where the kernel release is read from when the environment does not say WSL.
inline constexpr const char* KERNEL_RELEASE_FILE = "/proc/sys/kernel/osrelease";

bool is_windows();
// True under WSL: WSL_INTEROP or WSL_DISTRO_NAME set and not empty, else the
// kernel release mentions "microsoft" (any case). Any failure gives false.
bool is_wsl(const std::filesystem::path& kernel_release_file = KERNEL_RELEASE_FILE);
// The same rule on facts the caller read: the two variables' values (empty
// when unset) and the kernel release text.
bool wsl_signs(std::string_view wsl_interop, std::string_view wsl_distro_name, std::string_view kernel_release);
// Always on Windows; elsewhere DISPLAY or WAYLAND_DISPLAY set and not empty.
bool has_display();

// On Windows, for a process without a console window: attach to the parent's
// console or open one, and point the standard streams at it (UTF-8, each line
// at once); a stream the starter gave as a file or a pipe stays where it
// goes. Elsewhere nothing, as the output already goes wherever the caller
// pointed it. Failures are silent.
void attach_windows_console();

// The program's arguments as UTF-8, the program name first. Windows hands
// main() its arguments in the local code page, so they are taken from the
// wide command line there.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace vx

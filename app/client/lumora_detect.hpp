#pragma once
// Finding the lighting service's program on this machine, and asking it for
// its version. Used by the about box (on a thread of its own) and by the
// service launcher.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

struct LumoraDetection {
    bool detected = false;
    std::optional<std::string> version;
    std::optional<std::string> path;
    std::optional<std::string> note;
};

// A variable of the environment, or nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvLookup process_env_lookup();

// Where the search starts: the installation's program folder and the
// environment. Tests give their own.
struct DetectPlaces {
    std::filesystem::path program_dir;
    EnvLookup env;
};
// The running program's folder and the real environment.
DetectPlaces default_detect_places();
// The folder of the running executable; empty when it cannot be told.
std::filesystem::path running_program_dir();

// The names a found service program may have, in search order.
const std::vector<std::string>& lumora_artifact_names();

// The service's program: the operator's `lumora_path`, `lumora_exe`,
// `lumora_dir` (relative ones taken from the program folder), then the
// program folder, its tools/Lumora, and Lumora under ProgramFiles,
// ProgramFiles(x86) and LOCALAPPDATA. Only absolute places are searched: the
// working folder never is.
// `with_version`: ask a found program for its version (the launcher only needs the path).
LumoraDetection DetectLumora(const json& settings, const DetectPlaces& places = default_detect_places(),
                             bool with_version = true);

// Runs the program with "--version", "-v", then "version" (each killed after
// `timeout`) and reads a version word from what it prints; nothing when all
// three runs fail, time out, print nothing, or exit with an error without a
// version word.
std::optional<std::string> _detect_exe_version(const std::filesystem::path& program,
                                               std::chrono::duration<double> timeout = std::chrono::duration<double>(1.0));

// The first number.number.number word (with an optional -/+ suffix) in `text`.
std::optional<std::string> find_version_word(const std::string& text);

}  // namespace vx::app

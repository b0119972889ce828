/*
 * Searches an ordered list of places for the Lumora program and, when asked, runs what it found to
 * learn its version. DetectLumora turns the settings, the program folder and the environment into
 * absolute folders or files, removes repeats while keeping their order, and stops at the first
 * hit. Only then does it run the program, through _detect_exe_version, which hands the captured
 * output to find_version_word. The environment and program folder come in through DetectPlaces, so
 * a caller can replace both.
 */
#include "lumora_detect.hpp"

#include <algorithm>
#include <regex>
#include <system_error>

#include "child_process.hpp"
#include "client_files.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vx::app {

namespace fs = std::filesystem;

namespace {

using client_files::ends_with_ci;
using client_files::is_dir;
using client_files::is_file;
using client_files::ON_WINDOWS;

// A settings value as a place: expanded, relative ones from the program folder.
std::optional<fs::path> configured_place(const json& value, const fs::path& program_dir) {
    if (!value.is_string()) return std::nullopt;
    const std::string text = trim(value.get<std::string>());
    if (text.empty()) return std::nullopt;
    fs::path p = expand_user_path(text);
    if (p.is_relative()) {
        // Without a program folder there is nothing to join a relative value to, so the value is
        // dropped.
        if (program_dir.empty()) return std::nullopt;
        p = program_dir / p;
    }
    return p.lexically_normal();
}

std::optional<fs::path> env_place(const DetectPlaces& places, const std::string& name, const char* windows_default) {
    std::optional<std::string> v = places.env ? places.env(name) : std::nullopt;
    // A blank variable counts as unset. The built-in default is used only on Windows, and a
    // variable without one, such as LOCALAPPDATA, then gives no place.
    if ((!v || trim(*v).empty()) && ON_WINDOWS && windows_default) v = std::string(windows_default);
    if (!v || trim(*v).empty()) return std::nullopt;
    const fs::path base = path_from_utf8(trim(*v));
    // A relative folder would be read against the working folder.
    if (!base.is_absolute()) return std::nullopt;
    return (base / "Lumora").lexically_normal();
}

}  // namespace

EnvLookup process_env_lookup() {
    return [](const std::string& name) -> std::optional<std::string> {
        if (env_is_set(name.c_str())) return env_or(name.c_str());
        return std::nullopt;
    };
}

fs::path running_program_dir() {
#ifdef _WIN32
    wchar_t buf[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    // A result equal to the buffer size means the path was cut off, so it is refused like a
    // failure; a shortened path would name the wrong folder.
    if (n == 0 || n >= std::size(buf)) return {};
    return fs::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
#endif
}

DetectPlaces default_detect_places() { return DetectPlaces{running_program_dir(), process_env_lookup()}; }

const std::vector<std::string>& lumora_artifact_names() {
    // Off Windows the service's program has no extension; it ranks with the
    // executables, before the library.
    static const std::vector<std::string> names = ON_WINDOWS
        ? std::vector<std::string>{"Lumora.exe", "lumora.exe", "Lumora.dll"}
        : std::vector<std::string>{"Lumora.exe", "lumora.exe", "Lumora", "lumora", "Lumora.dll"};
    return names;
}

// A place that is a file but bears none of the artifact names still helps: its folder is queued
// right after it. With lumora_path set to /opt/x/notes.txt, the file is passed over and /opt/x is
// searched next.
LumoraDetection DetectLumora(const json& settings, const DetectPlaces& places, bool with_version) {
    LumoraDetection result;
    const json empty = json::object();
    const json& s = settings.is_object() ? settings : empty;

    std::vector<fs::path> place_list;
    for (const char* key : {"lumora_path", "lumora_exe", "lumora_dir"})
        if (auto p = configured_place(s.value(key, json()), places.program_dir)) place_list.push_back(*p);
    if (!places.program_dir.empty() && places.program_dir.is_absolute()) {
        place_list.push_back(places.program_dir.lexically_normal());
        place_list.push_back((places.program_dir / "tools" / "Lumora").lexically_normal());
    }
    for (auto [name, fallback] : {std::pair<const char*, const char*>{"ProgramFiles", "C:\\Program Files"},
                                  {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
                                  {"LOCALAPPDATA", nullptr}})
        if (auto p = env_place(places, name, fallback)) place_list.push_back(*p);

    std::vector<fs::path> candidates;
    const auto add = [&](const fs::path& p) {
        if (p.empty()) return;
        // A linear search keeps the list in order of priority, which a sorted set would lose.
        if (std::find(candidates.begin(), candidates.end(), p) == candidates.end()) candidates.push_back(p);
    };
    for (const auto& p : place_list) {
        add(p);
        if (is_file(p)) add(p.parent_path());
    }

    const auto& names = lumora_artifact_names();
    std::optional<fs::path> found, via;
    for (const auto& c : candidates) {
        if (is_file(c)) {
            const std::string base = to_lower(path_to_utf8(c.filename()));
            if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return to_lower(n) == base; })) {
                found = c;
                via = c;
                break;
            }
        } else if (is_dir(c)) {
            for (const auto& n : names) {
                if (is_file(c / n)) {
                    found = c / n;
                    via = c;
                    break;
                }
            }
            // The break above leaves only the loop over names; this one ends the search, so a
            // later place cannot replace the hit.
            if (found) break;
        }
    }
    if (!found) {
        result.note = "No Lumora artifacts found in expected locations.";
        return result;
    }
    result.detected = true;
    result.path = path_to_utf8(*found);
    result.note = "Detected via " + path_to_utf8(*via);
    const std::string base = path_to_utf8(found->filename());
    // A Lumora.dll counts as detected but is not run, so its version stays empty.
    const bool executable = ends_with_ci(base, ".exe") || (!ON_WINDOWS && to_lower(base) == "lumora");
    if (executable && with_version) result.version = _detect_exe_version(*found);
    return result;
}

std::optional<std::string> find_version_word(const std::string& text) {
    // The first group takes the character before the number, so a match cannot begin inside a
    // longer number or word. From "Lumora 1.4.2-beta." the second group is "1.4.2-beta.", as the
    // suffix may hold dots; the loop below then drops the final one.
    static const std::regex word(R"((^|[^0-9A-Za-z_.])([0-9]+\.[0-9]+\.[0-9]+([-+][A-Za-z0-9.\-]+)?)(?![0-9A-Za-z_]))");
    std::smatch m;
    if (!std::regex_search(text, m, word)) return std::nullopt;
    std::string v = m[2].str();
    while (!v.empty() && (v.back() == '.' || v.back() == '-')) v.pop_back();
    return v;
}

std::optional<std::string> _detect_exe_version(const fs::path& program, std::chrono::duration<double> timeout) {
    if (!is_file(program)) return std::nullopt;
    // run_captured needs an absolute path as argv[0].
    const fs::path absolute = program.is_absolute() ? program : fs::absolute(program);
    for (const char* arg : {"--version", "-v", "version"}) {
        const CapturedRun run = run_captured({path_to_utf8(absolute), arg}, timeout);
        if (!run.started || run.timed_out) continue;
        // Error output is read only when standard output is blank, since some programs print their
        // version there.
        const std::string out = trim(trim(run.out).empty() ? run.err : run.out);
        if (out.empty()) continue;
        // A version word is accepted whatever the exit code; only the looser first-line answer
        // below needs exit code 0.
        if (auto v = find_version_word(out)) return v;
        // A refusal (usage text with an error code) is not a version.
        if (run.exit_code != 0) continue;
        std::string first = trim(out.substr(0, out.find('\n')));
        if (first.size() > 80) first.resize(80);
        if (!first.empty()) return first;
    }
    return std::nullopt;
}

}  // namespace vx::app

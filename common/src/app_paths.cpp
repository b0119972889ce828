#include "vx/app_paths.hpp"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "vx/file_lock.hpp"
#include "vx/file_text.hpp"
#include "vx/game_db.hpp"
#include "vx/json_io.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vx {

namespace {

std::mutex g_dirs_mutex;
std::optional<AppDirs> g_dirs;

AppDirs make_dirs(const fs::path& root) {
    AppDirs d;
    d.APP_ROOT = root;
    d.DATA_DIR = root / "data";
    d.CONFIG_DIR = d.DATA_DIR / "config";
    d.GAMES_DIR = d.DATA_DIR / "games";
    d.LIBRARY_DIR = d.DATA_DIR / "library";
    d.PROFILES_DIR = d.DATA_DIR / "profiles";
    d.KEYMAP_DIR = d.DATA_DIR / "keymaps";
    d.WORKSTATION_DIR = d.DATA_DIR / "workstation";
    d.WORKSTATION_BUTTONMAP_DIR = d.WORKSTATION_DIR / "buttonmaps";
    d.DECKS_DIR = d.DATA_DIR / "decks";
    d.LOGS_DIR = d.DATA_DIR / "logs";
    d.ASSETS_DIR = root / "assets";
    return d;
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool path_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

}  // namespace

fs::path executable_dir() {
#ifdef _WIN32
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return fs::path(buf).parent_path();
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path();
    return exe.parent_path();
#endif
}

fs::path choose_app_root(const fs::path& exe_dir) {
    std::error_code ec;
    const fs::path base = fs::absolute(exe_dir, ec);
    // A compiled program unpacks nothing at start, so its candidates are the
    // "_internal" folder beside it and its own folder.
    const std::vector<fs::path> candidates = {base / "_internal", base};
    for (const auto& c : candidates) {
        if (is_dir(c / "data") || is_dir(c / "assets")) return c;
    }
    return base;
}

const AppDirs& app_dirs() {
    std::scoped_lock lock(g_dirs_mutex);
    if (!g_dirs) g_dirs = make_dirs(choose_app_root(executable_dir()));
    return *g_dirs;
}

const fs::path& app_root() { return app_dirs().APP_ROOT; }

void override_app_root_for_tests(const fs::path& root) {
    std::scoped_lock lock(g_dirs_mutex);
    g_dirs = make_dirs(root);
}

fs::path settings_file() { return app_dirs().CONFIG_DIR / "vx_settings.json"; }
fs::path controller_config_file() { return app_dirs().CONFIG_DIR / "controller_config.json"; }
fs::path theme_file() { return app_dirs().CONFIG_DIR / "vx_theme.json"; }
fs::path last_profile_file() { return app_dirs().CONFIG_DIR / "last_profile.cfg"; }
fs::path deck_config_file() { return app_dirs().CONFIG_DIR / "deck_config.json"; }
fs::path fx_library_file() { return app_dirs().LIBRARY_DIR / "VX_FXLibrary.json"; }
fs::path animation_library_file() { return app_dirs().LIBRARY_DIR / "VX_AnimationLibrary.json"; }
fs::path workstation_library_file() { return app_dirs().WORKSTATION_DIR / "VX_WorkstationLibrary.json"; }
fs::path workstation_buttonmap_dir() { return app_dirs().WORKSTATION_BUTTONMAP_DIR; }
fs::path keymap_dir() { return app_dirs().KEYMAP_DIR; }
fs::path profile_file(const std::string& name) { return app_dirs().PROFILES_DIR / name; }
fs::path decks_dir() { return app_dirs().DECKS_DIR; }
fs::path console_palette_file() { return app_dirs().CONFIG_DIR / "console_palette.json"; }
fs::path runtime_error_log_file() { return app_dirs().CONFIG_DIR / "vx_runtime_errors.log"; }
fs::path logs_dir() { return app_dirs().LOGS_DIR; }
fs::path assets_dir() { return app_dirs().ASSETS_DIR; }

fs::path game_db_file() {
    const AppDirs& d = app_dirs();
    const fs::path v3 = d.GAMES_DIR / "VX_GameData_V3.json";
    const fs::path legacy = d.GAMES_DIR / "VX_GameData.json";
    const fs::path seed = d.ASSETS_DIR / "VX_GameData_V3.json";
    if (path_exists(v3)) return v3;
    if (path_exists(legacy)) return legacy;
    if (path_exists(seed)) return seed;
    return legacy;
}

void ensure_runtime_dirs() {
    const AppDirs& d = app_dirs();
    for (const fs::path* p : {&d.DATA_DIR, &d.CONFIG_DIR, &d.GAMES_DIR, &d.LIBRARY_DIR, &d.PROFILES_DIR,
                              &d.KEYMAP_DIR, &d.WORKSTATION_DIR, &d.WORKSTATION_BUTTONMAP_DIR, &d.DECKS_DIR}) {
        fs::create_directories(*p);  // throws filesystem_error on failure
    }
}

void _move_if_needed(const fs::path& src, const fs::path& dst) {
    if (!path_exists(src)) return;
    if (path_exists(dst)) return;
    if (!dst.parent_path().empty()) fs::create_directories(dst.parent_path());
    // A file another program put at `dst` since the look above stays, and
    // so does the legacy one.
    (void)move_no_replace(src, dst);
}

void _merge_keymaps_legacy(const fs::path& legacy_dir, const fs::path& new_dir) {
    if (!is_dir(legacy_dir)) return;
    fs::create_directories(new_dir);
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(legacy_dir)) entries.push_back(e.path());
    for (const auto& src : entries) {
        if (is_dir(src)) continue;
        const fs::path dst = new_dir / src.filename();
        if (path_exists(dst)) continue;
        _move_if_needed(src, dst);
    }
    std::error_code ec;
    if (fs::is_empty(legacy_dir, ec) && !ec) fs::remove(legacy_dir, ec);
}

void merge_legacy_special_records_into_v3(const fs::path& legacy_path, const fs::path& v3_path) {
    if (!path_exists(legacy_path) || !path_exists(v3_path)) return;
    const JsonLoad legacy = _safe_load_json(legacy_path);
    if (!legacy.ok || !legacy.value.is_object()) return;
    // Adds what is missing to `v3`; whether anything was.
    const auto add_missing = [&](json& v3) {
        bool changed = false;
        for (const char* key : {"default", "!Demo"}) {
            auto have = v3.find(key);
            if (have != v3.end() && have->is_object()) continue;
            auto old = legacy.value.find(key);
            if (old == legacy.value.end() || !old->is_object()) continue;
            v3[key] = _legacy_entry_to_v3(*old);  // replaces in place, or appends
            changed = true;
        }
        return changed;
    };
    JsonLoad v3 = _safe_load_json(v3_path);
    if (!v3.ok || !v3.value.is_object() || !add_missing(v3.value)) return;
    try {
        // The records go onto the file as it stands while no other writer can
        // replace it. Only a run that has something to add takes the lock,
        // and it never waits for it: every program runs this at start, and
        // neither the dispatcher nor a window may wait for another's save; a
        // writer holding it costs this run the merge, which the next run makes.
        FileWriteLock lock(v3_path, std::chrono::milliseconds(0));
        v3 = _safe_load_json(v3_path);
        if (!v3.ok || !v3.value.is_object() || !add_missing(v3.value)) return;
        _safe_write_json(v3_path, v3.value);
        lock.wrote();
    } catch (...) {
        // The database stays as it was; the next run tries again.
    }
}

void migrate_legacy_runtime_files() {
    const AppDirs& d = app_dirs();
    ensure_runtime_dirs();
    const fs::path& r = d.APP_ROOT;
    _move_if_needed(r / "vx_settings.json", d.CONFIG_DIR / "vx_settings.json");
    _move_if_needed(r / "controller_config.json", d.CONFIG_DIR / "controller_config.json");
    _move_if_needed(r / "last_profile.cfg", d.CONFIG_DIR / "last_profile.cfg");
    _move_if_needed(r / "VX_GameData.json", d.GAMES_DIR / "VX_GameData.json");
    _move_if_needed(r / "VX_FXLibrary.json", d.LIBRARY_DIR / "VX_FXLibrary.json");
    _move_if_needed(r / "VX_AnimationLibrary.json", d.LIBRARY_DIR / "VX_AnimationLibrary.json");
    _move_if_needed(r / "VX_WorkstationLibrary.json", d.WORKSTATION_DIR / "VX_WorkstationLibrary.json");
    _move_if_needed(r / "default.json", d.PROFILES_DIR / "default.json");
    _move_if_needed(r / "Default.json", d.PROFILES_DIR / "Default.json");
    _merge_keymaps_legacy(r / "keymaps", d.KEYMAP_DIR);
    _merge_keymaps_legacy(r / "buttonmaps", d.WORKSTATION_BUTTONMAP_DIR);

    const fs::path seed = d.ASSETS_DIR / "VX_GameData_V3.json";
    const fs::path v3 = d.GAMES_DIR / "VX_GameData_V3.json";
    try {
        // The copy appears whole or not at all, and only where no database
        // stands at that moment: a reader never takes a half-copied seed for
        // the operator's database, and a database another program made since
        // the look (one that deletes and recreates it) is never replaced by
        // the seed. Two programs starting at once make one copy.
        if (path_exists(seed) && !path_exists(v3)) {
            const FileBytes bytes = read_regular_file(seed);
            if (!bytes.bytes) throw std::runtime_error(bytes.error);
            if (create_file_atomic(v3, *bytes.bytes)) {
                std::error_code ec;
                fs::last_write_time(v3, fs::last_write_time(seed), ec);
                // The copy is the operator's to save: a seed installed read-only
                // must not make every save of the database refused as read-only.
                fs::permissions(v3, fs::status(seed).permissions() | fs::perms::owner_write, ec);
            }
        }
    } catch (...) {
        // No seed copy: the application starts with the seed itself (the
        // reader falls back to it) and the next start copies it again; common
        // has no log of its own to say more in.
    }
    try {
        merge_legacy_special_records_into_v3(d.GAMES_DIR / "VX_GameData.json", v3);
    } catch (...) {
        // The legacy records stay where they are; the next start merges them.
    }
}

}  // namespace vx

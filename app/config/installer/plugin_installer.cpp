/*
 * Installs the VexBridge plug-in into a front-end and puts a backed-up configuration back,
 * reporting through a FrontendOutcome instead of showing anything itself. Both operations check
 * the paths first, ask frontend_target which file the front-end reads, make their backup and only
 * then replace the configuration; an exception in the file work becomes text in the outcome's
 * error field. Settings come in through paths_from_settings, which fills gaps with defaults looked
 * up in the program folders. They go out after a finished install together with the path of the
 * new backup, which a later restore can be given as its first choice.
 */
#include "plugin_installer.hpp"

#include "attract_cfg.hpp"
#include "file_keeping.hpp"
#include "plugin_script.hpp"

#include "vx/app_paths.hpp"
#include "vx/text.hpp"

#include <cctype>
#include <exception>
#include <system_error>
#include <utility>

namespace vx::app {

namespace {

// The installation folder the plug-in's own defaults name.
constexpr const char* FIXED_DISPATCHER = "F:\\Arcade\\Vexilon\\CuevaneV2.exe";
constexpr const char* FIXED_LOG = "F:\\Arcade\\Vexilon\\data\\logs\\cuevane-io.log";
// The dispatcher as this build names it, then the name an older installation may hold.
#ifdef _WIN32
constexpr const char* DISPATCHER_FILES[] = {"Cuevane.exe", "CuevaneV2.exe"};
#else
constexpr const char* DISPATCHER_FILES[] = {"Cuevane", "CuevaneV2.exe"};
#endif
constexpr const char* LOG_FILE = "cuevane-io.log";

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool has_line_break(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// The executable's folder comes first and the application root last, an order the default log path
// depends on. The root is added only when it is another folder; should the comparison fail,
// equivalent answers false and the root is added as well, which at worst makes the searches look
// in one folder twice.
std::vector<fs::path> running_program_dirs() {
    std::vector<fs::path> dirs{executable_dir()};
    std::error_code ec;
    if (!fs::equivalent(app_root(), dirs.front(), ec)) dirs.push_back(app_root());
    return dirs;
}

FrontendOutcome error_box(const char* title, const char* message) {
    FrontendOutcome out;
    out.box = FrontendOutcome::Box::ERROR;
    out.title = title;
    out.message = message;
    return out;
}

void finish_with_info(FrontendOutcome& out, const char* title, const char* message, std::string status) {
    out.status = std::move(status);
    out.box = FrontendOutcome::Box::INFO;
    out.title = title;
    out.message = message;
    out.done = true;
}

// The file system's own comparison sees through links and differing spellings, but it fails when a
// path does not exist. Then the absolute paths are compared as text with dots resolved:
// /am/x/../plugins equals /am/plugins even before that folder is made. The restore uses this for
// two files as well.
bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

}  // namespace

namespace {

// The front-end's own folder for a configuration file inside it: the one
// above config/ when the file sits there.
fs::path frontend_root_of(const fs::path& config_folder) {
    return config_folder.filename() == "config" ? config_folder.parent_path() : config_folder;
}

}  // namespace

// The first match decides: a chosen plugins.cfg, then a plugins.cfg beside the chosen file, then
// one in config/ below it, and last the chosen file itself. For /am/attract.cfg with
// /am/config/plugins.cfg present, the blocks go to that plugins.cfg and the plug-ins are read from
// /am/plugins. Nothing here checks that the chosen file or the plug-in folder exists.
FrontendTarget frontend_target(const fs::path& chosen_cfg) {
    FrontendTarget t;
    const fs::path folder = chosen_cfg.parent_path();
    if (chosen_cfg.filename() == "plugins.cfg") {
        t.config = chosen_cfg;
        t.plugins_cfg = true;
        t.plugins_read = frontend_root_of(folder) / "plugins";
        return t;
    }
    // After its first start the front-end keeps attract.cfg in config/ beside
    // plugins.cfg; a copy left in its folder may still be the one chosen.
    for (const fs::path& beside : {folder / "plugins.cfg", folder / "config" / "plugins.cfg"}) {
        if (!is_file(beside)) continue;
        t.config = beside;
        t.plugins_cfg = true;
        t.plugins_read = frontend_root_of(beside.parent_path()) / "plugins";
        return t;
    }
    t.config = chosen_cfg;
    t.plugins_read = folder / "plugins";
    return t;
}

FrontendInstaller::FrontendInstaller(fs::path settings_path, std::vector<fs::path> program_dirs)
    : settings_path_(std::move(settings_path)), program_dirs_(std::move(program_dirs)) {}

FrontendInstaller::FrontendInstaller() : FrontendInstaller(settings_file(), running_program_dirs()) {}

std::string FrontendInstaller::_default_dispatch_path() const {
    std::vector<fs::path> candidates;
#ifdef _WIN32
    candidates.push_back(path_from_utf8(FIXED_DISPATCHER));
#endif
    // Folders are the outer loop, so both file names are tried in the first folder before the
    // second one: an older name beside the executable wins over the current name under the
    // application root.
    for (const auto& dir : program_dirs_)
        for (const char* name : DISPATCHER_FILES) candidates.push_back(dir / name);
    for (const auto& c : candidates)
        if (is_file(c)) return path_to_utf8(c);
#ifdef _WIN32
    return FIXED_DISPATCHER;
#else
    // A drive path means nothing here: an empty row asks the operator to
    // choose the dispatcher instead of offering a program that cannot run.
    return {};
#endif
}

std::vector<std::pair<std::string, std::string>> dispatcher_file_filters() {
#ifdef _WIN32
    return {{"EXE", "*.exe"}, {"All files", "*.*"}};
#else
    return {{"Cuevane", std::string(DISPATCHER_FILES[0]) + " " + DISPATCHER_FILES[1]}, {"All files", "*"}};
#endif
}

std::string FrontendInstaller::_default_log_path() const {
    std::vector<fs::path> candidates;
#ifdef _WIN32
    candidates.push_back(path_from_utf8(FIXED_LOG));
#endif
    for (const auto& dir : program_dirs_) candidates.push_back(dir / "data" / "logs" / LOG_FILE);
    for (const auto& c : candidates)
        if (is_folder(c.parent_path())) return path_to_utf8(c);
    // The dispatcher's own log, under the application root (the last of the
    // program folders), whose logs folder is made now so the front-end's
    // plug-in has somewhere to write.
    if (program_dirs_.empty()) return FIXED_LOG;
    const fs::path own = program_dirs_.back() / "data" / "logs" / LOG_FILE;
    std::error_code ec;
    // A default lookup can therefore create folders on disk, also when it only fills the box's
    // starting values. A failure is ignored and the path is returned all the same.
    fs::create_directories(own.parent_path(), ec);
    return path_to_utf8(own);
}

namespace {

// A path only Windows can use ("F:\...", "\\server\..."): another system
// would take it for a file name in the working folder.
bool windows_only_path(const std::string& text) {
#ifdef _WIN32
    (void)text;
    return false;
#else
    // Both tests are needed: F:/logs/a.log has no backslash and is caught by its drive letter,
    // while \\server\a.log has no drive and is caught by the backslash. The cast keeps isalpha
    // defined for bytes above 127, which UTF-8 text can hold.
    const bool drive = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
    return drive || text.find('\\') != std::string::npos;
#endif
}

}  // namespace

FrontendPaths FrontendInstaller::paths_from_settings(const json& settings) const {
    // A missing key, a value that is not a string and settings that are not an object all read as
    // empty text, so odd settings lead to empty rows or defaults and not to an exception.
    auto text_of = [&](const char* key) -> std::string {
        if (!settings.is_object()) return {};
        const auto it = settings.find(key);
        return (it != settings.end() && it->is_string()) ? it->get<std::string>() : std::string{};
    };
    FrontendPaths p;
    p.attract_cfg = text_of(KEY_ATTRACT_CFG_PATH);
    p.plugins_dir = text_of(KEY_ATTRACT_PLUGINS_DIR);
    p.dispatch_exe = text_of(KEY_DISPATCH_EXE_PATH);
    if (trim(p.dispatch_exe).empty()) p.dispatch_exe = _default_dispatch_path();
    p.dispatch_log = text_of(KEY_DISPATCH_LOG_PATH);
    if (trim(p.dispatch_log).empty() || windows_only_path(trim(p.dispatch_log))) p.dispatch_log = _default_log_path();
    return p;
}

json FrontendInstaller::_save_frontend_settings(const FrontendPaths& paths, const json& further) const {
    json keys = json::object();
    keys[KEY_ATTRACT_CFG_PATH] = paths.attract_cfg;
    keys[KEY_ATTRACT_PLUGINS_DIR] = paths.plugins_dir;
    keys[KEY_DISPATCH_EXE_PATH] = paths.dispatch_exe;
    keys[KEY_DISPATCH_LOG_PATH] = paths.dispatch_log;
    // Runs after the path keys are set, so an entry in further replaces a path stored under the
    // same key.
    if (further.is_object())
        for (auto it = further.begin(); it != further.end(); ++it) keys[it.key()] = it.value();
    if (settings_writer) {
        settings_writer(keys);
        return keys;
    }
    try {
        merge_write_json_object(settings_path_, keys, 2);
    } catch (const std::exception&) {
        // Saving settings never stops an operation; the in-memory copy still
        // takes the keys.
    }
    return keys;
}

FrontendPaths FrontendInstaller::with_attract_cfg_chosen(FrontendPaths paths, const std::string& chosen) const {
    if (chosen.empty()) return paths;
    paths.attract_cfg = chosen;
    if (trim(paths.plugins_dir).empty()) {
        const FrontendTarget target = frontend_target(path_from_utf8(chosen));
        const fs::path beside = path_from_utf8(chosen).parent_path() / "plugins";
        for (const fs::path& dir : {beside, target.plugins_read}) {
            if (!is_folder(dir)) continue;
            paths.plugins_dir = path_to_utf8(dir);
            break;
        }
    }
    return paths;
}

// The order limits what a failure leaves behind. The checks come before the first write, the
// script is written before the configuration, and the configuration is edited in memory and backed
// up before it is replaced. A step that throws sets error and leaves done false, while
// script_backup, script_written and cfg_backup still tell how far the work got.
FrontendOutcome FrontendInstaller::_install_vexbridge_attract(const FrontendPaths& in) const {
    const std::string cfg_text = trim(in.attract_cfg);
    const std::string plugins_text = trim(in.plugins_dir);
    const std::string exe_text = trim(in.dispatch_exe);
    std::string log_text = trim(in.dispatch_log);
    const fs::path cfg = path_from_utf8(cfg_text);
    const fs::path plugins = path_from_utf8(plugins_text);

    if (cfg_text.empty() || !is_file(cfg)) return error_box(TITLE_INSTALL, MSG_SELECT_ATTRACT_CFG);
    if (plugins_text.empty() || !is_folder(plugins)) return error_box(TITLE_INSTALL, MSG_SELECT_PLUGINS_DIR);
    // Each path becomes one param line of attract.cfg: a line break in it
    // would write settings of its own (another command, for one).
    if (exe_text.empty() || has_line_break(exe_text) || !is_file(path_from_utf8(exe_text)))
        return error_box(TITLE_INSTALL, MSG_SELECT_DISPATCHER);
#ifndef _WIN32
    // The front-end splits its command at blanks there and cannot quote it.
    if (exe_text.find_first_of(" \t") != std::string::npos) return error_box(TITLE_INSTALL, MSG_DISPATCHER_BLANK);
#endif
    if (log_text.empty()) log_text = _default_log_path();

    FrontendOutcome out;
    if (has_line_break(log_text)) {
        out.error = "The dispatcher log path holds a line break: " + log_text;
        return out;
    }
    const FrontendTarget target = frontend_target(cfg);
    std::vector<std::string> notes;
    fs::path plugin_root = plugins;
    if (!same_folder(plugins, target.plugins_read)) {
        if (target.plugins_cfg) {
            plugin_root = target.plugins_read;
            notes.push_back("The plug-in went into " + path_to_utf8(target.plugins_read) +
                            ", the plug-in folder the front-end reads, not into " + plugins_text + ".");
        } else {
            notes.push_back("The front-end reads its plug-ins from " + path_to_utf8(target.plugins_read) + "; " +
                            plugins_text + " is not that folder, so the plug-in there is not loaded.");
        }
    }
    if (target.plugins_cfg)
        notes.push_back("The blocks went into " + path_to_utf8(target.config) +
                        ", where this front-end reads its plug-in settings.");
    notes.push_back(NOTE_FRONTEND_RUNNING);
    try {
        const fs::path plugin_dir = plugin_root / "VexBridge";
        fs::create_directories(plugin_dir);

        const fs::path script = plugin_dir / "plugin.nut";
        if (is_file(script)) out.script_backup = backup_file_unique(script);
        replace_file_bytes(script, vexbridge_plugin_script());
        out.script_written = script;

        const fs::path& config = target.config;
        // Reading and editing come before the backup, so a file that cannot be read or edited
        // leaves no needless copy behind.
        const std::string edited = install_vexbridge_block(read_file_bytes(config), exe_text, log_text);

        out.cfg_backup = backup_file_unique(config);
        if (!out.cfg_backup) throw std::runtime_error("cannot back up " + path_to_utf8(config));
        replace_file_bytes(config, edited);
        out.config_written = config;

        const std::string backup_text = path_to_utf8(*out.cfg_backup);
        // The paths are saved as they came in, so a redirected plug-in folder or a log path filled
        // in above does not replace what the operator entered.
        out.saved_settings = _save_frontend_settings(in, json{{KEY_ATTRACT_CFG_BACKUP_PATH, backup_text}});
        finish_with_info(out, TITLE_INSTALL, MSG_INSTALLED, "Installed VexBridge (backup: " + backup_text + ")");
        out.notes = std::move(notes);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

// The last .bak- splits the name, so a backup of a backup gives the inner backup's name. For
// attract.cfg.bak-00000000-000000-2, at is 11 and the stamp is 17 characters long: eight digits, a
// dash, six digits, a dash and one digit, which yields attract.cfg. Only the form is checked, not
// whether the digits make a real time.
std::optional<std::string> backed_up_file_name(const fs::path& backup) {
    const std::string name = path_to_utf8(backup.filename());
    const std::size_t at = name.rfind(".bak-");
    if (at == std::string::npos || at == 0) return std::nullopt;
    const std::string stamp = name.substr(at + 5);
    if (stamp == "backup") return name.substr(0, at);
    // "%Y%m%d-%H%M%S", then perhaps "-<n>" for a second backup in one second.
    const auto digits = [&](std::size_t from, std::size_t count) {
        if (stamp.size() < from + count) return false;
        for (std::size_t i = from; i < from + count; ++i)
            if (!std::isdigit(static_cast<unsigned char>(stamp[i]))) return false;
        return true;
    };
    if (!digits(0, 8) || stamp.size() < 15 || stamp[8] != '-' || !digits(9, 6)) return std::nullopt;
    // An empty number after the second dash has to be refused by its own test, because digits
    // accepts a count of zero.
    if (stamp.size() > 15 && (stamp[15] != '-' || stamp.size() == 16 || !digits(16, stamp.size() - 16)))
        return std::nullopt;
    return name.substr(0, at);
}

namespace {

// The candidate whose file name `name` is.
std::optional<fs::path> named_among(const std::optional<std::string>& name, const std::vector<fs::path>& files) {
    if (!name) return std::nullopt;
    for (const auto& f : files) {
#ifdef _WIN32
        if (to_lower(path_to_utf8(f.filename())) == to_lower(*name)) return f;
#else
        if (path_to_utf8(f.filename()) == *name) return f;
#endif
    }
    return std::nullopt;
}

}  // namespace

// Works in three stages: find the backup, find the file it belongs to, then write. A cancelled
// dialog, or an unset callback where one is needed, returns an empty outcome with no box, no
// status and no error. Nothing on disk changes before both files are known.
FrontendOutcome FrontendInstaller::_restore_attract_cfg(const FrontendPaths& paths, const std::string& stored_backup,
                                                        const BackupChooser& choose,
                                                        const RestoreTargetChooser& choose_target) const {
    const std::string cfg_text = trim(paths.attract_cfg);
    const fs::path cfg = path_from_utf8(cfg_text);
    if (cfg_text.empty() || !is_file(cfg)) return error_box(TITLE_RESTORE, MSG_SELECT_ATTRACT_CFG);

    const std::string stored_text = trim(stored_backup);
    std::string source_text = stored_text;
    if (source_text.empty() || !is_file(path_from_utf8(source_text))) {
        const std::optional<std::string> chosen = choose ? choose(cfg.parent_path()) : std::nullopt;
        if (!chosen || chosen->empty()) return {};
        source_text = *chosen;
    }
    const fs::path source = path_from_utf8(source_text);

    // The files a backup can belong to: attract.cfg, and the plugins.cfg the
    // install writes instead where the front-end reads its blocks from there.
    std::vector<fs::path> files{cfg};
    const fs::path target = frontend_target(cfg).config;
    if (!same_folder(target, cfg)) files.push_back(target);
    // With attract.cfg and config/plugins.cfg as candidates, a backup called
    // plugins.cfg.bak-backup selects the second. A renamed backup such as old.txt gives no name;
    // then the name of the stored backup is tried, even when that file is gone, and after it a
    // sole candidate is taken.
    std::optional<fs::path> dest = named_among(backed_up_file_name(source), files);
    if (!dest && !stored_text.empty()) dest = named_among(backed_up_file_name(path_from_utf8(stored_text)), files);
    if (!dest && files.size() == 1) dest = files.front();
    if (!dest) {
        dest = choose_target ? choose_target(source, files) : std::nullopt;
        if (!dest) return {};
    }

    FrontendOutcome out;
    try {
        // Read into memory first: an unreadable backup throws here, before the current file is
        // copied or replaced.
        const std::string bytes = read_file_bytes(source);
        const std::optional<fs::path> previous = backup_file_unique(*dest);
        replace_file_bytes(*dest, bytes);
        // Comes after the replacement, since the rename puts a new file in place with times of its
        // own.
        copy_file_times(source, *dest);

        const std::string dest_text = path_to_utf8(*dest);
        std::string status = "Restored config from " + source_text;
        if (previous) status += " (prev saved: " + path_to_utf8(*previous) + ")";
        out.cfg_backup = previous;
        out.config_written = *dest;
        finish_with_info(out, TITLE_RESTORE, MSG_RESTORED, std::move(status));
        // Appended after the call above, which assigns message and would drop this line.
        out.message += std::string("\n\n") + MSG_RESTORED_FILE + dest_text;
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

}  // namespace vx::app

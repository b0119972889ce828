#pragma once
// Installer of the front-end plug-in VexBridge: writes the plug-in script into
// the front-end's plug-in folder, switches the LEDBlinky plug-in off in
// attract.cfg, writes our block there, and puts a backup of attract.cfg back.
//
// Widget-free: the FRONTENDS box shows what an operation returns (its message
// box, its status line) and supplies the file dialogs as callbacks.

#include "vx/json_io.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx::app {

namespace fs = std::filesystem;

// Settings keys of the box.
inline constexpr const char* KEY_ATTRACT_CFG_PATH = "frontend_attract_cfg_path";
inline constexpr const char* KEY_ATTRACT_PLUGINS_DIR = "frontend_attract_plugins_dir";
inline constexpr const char* KEY_DISPATCH_EXE_PATH = "frontend_dispatch_exe_path";
inline constexpr const char* KEY_DISPATCH_LOG_PATH = "frontend_dispatch_log_path";
inline constexpr const char* KEY_ATTRACT_CFG_BACKUP_PATH = "frontend_attract_cfg_backup_path";

// Titles, texts and file-dialog wording the box uses.
inline constexpr const char* TITLE_INSTALL = "Frontend Install";
inline constexpr const char* TITLE_RESTORE = "Restore";
inline constexpr const char* MSG_SELECT_ATTRACT_CFG = "Select a valid Attract config file (attract.cfg).";
inline constexpr const char* MSG_SELECT_PLUGINS_DIR = "Select a valid Attract plugins folder.";
inline constexpr const char* MSG_SELECT_DISPATCHER = "Select a valid CuevaneV2.exe path.";
inline constexpr const char* MSG_INSTALLED = "VexBridge installed and Attract config updated.";
inline constexpr const char* MSG_RESTORED = "Attract config restored.";
inline constexpr const char* MSG_RESTORED_FILE = "Restored file: ";
inline constexpr const char* MSG_DISPATCHER_BLANK =
    "The front-end cannot run a dispatcher whose path holds a blank. Put the dispatcher in a folder without "
    "blanks and select it again.";
inline constexpr const char* NOTE_FRONTEND_RUNNING =
    "If the front-end is running, close it before you install: when its configuration menu closes it writes its "
    "own configuration back and can undo this install.";
inline constexpr const char* DIALOG_PICK_ATTRACT_CFG = "Select attract.cfg";
inline constexpr const char* DIALOG_PICK_PLUGINS_DIR = "Select Attract plugins folder";
inline constexpr const char* DIALOG_PICK_DISPATCHER = "Select CuevaneV2.exe";
inline constexpr const char* DIALOG_PICK_BACKUP = "Select attract.cfg backup to restore";

// The dispatcher picker's filters: an "EXE" filter on Windows; elsewhere the
// dispatcher's own names first (a Linux build has no extension, which both
// "*.exe" and "*.*" hide). Each is a display name and blank-separated globs.
std::vector<std::pair<std::string, std::string>> dispatcher_file_filters();

// The box's four paths: the three rows as typed, and the log path (from its
// settings key or its default; it has no row).
struct FrontendPaths {
    std::string attract_cfg;
    std::string plugins_dir;
    std::string dispatch_exe;
    std::string dispatch_log;
};

struct FrontendOutcome {
    enum class Box { NONE, INFO, ERROR };
    bool done = false;                  // ran to its end
    Box box = Box::NONE;                // the message box to show, if any
    std::string title;
    std::string message;
    std::optional<std::string> status;  // the box's new status line, when it changes
    std::string error;                  // a failure past the checks (for the error output)
    json saved_settings = json::object();  // keys written to the settings file, for app_settings
    std::optional<fs::path> cfg_backup;     // the backup of attract.cfg made
    std::optional<fs::path> script_backup;  // the backup of an older plugin.nut
    std::optional<fs::path> config_written;  // attract.cfg, or the plugins.cfg the front-end reads
    fs::path script_written;                 // the plugin.nut written
    // Further lines for the operator after a done install: where the front-end
    // reads what was written, and that a running front-end can undo it.
    std::vector<std::string> notes;
};

// Where the front-end reads its plug-in blocks and plug-ins for a chosen
// attract.cfg: a current build of the successor front-end moves attract.cfg
// into config/ on its first start and reads plug-in blocks from
// config/plugins.cfg only, with the plug-ins in plugins/ of its folder.
struct FrontendTarget {
    fs::path config;           // the file that receives the blocks
    fs::path plugins_read;     // the plug-in folder the front-end reads
    bool plugins_cfg = false;  // config is a plugins.cfg
};
FrontendTarget frontend_target(const fs::path& chosen_cfg);

// Returns the chosen backup file, or nothing when the operator cancels; the
// dialog opens in `start_dir`, the folder of the configuration file.
using BackupChooser = std::function<std::optional<std::string>(const fs::path& start_dir)>;
// Which of `files` a chosen backup is a copy of, when neither its name nor
// the stored backup says; nothing when the operator cancels.
using RestoreTargetChooser =
    std::function<std::optional<fs::path>(const fs::path& backup, const std::vector<fs::path>& files)>;

// The file a backup is a copy of by its name: "<name>.bak-<time>" as the
// install and the restore make them (time "%Y%m%d-%H%M%S", perhaps "-2" and
// on, or the word "backup"); nothing for a name of another form.
std::optional<std::string> backed_up_file_name(const fs::path& backup);

class FrontendInstaller {
public:
    // `program_dirs`: where the desktop application's programs sit (the
    // defaults look for the dispatcher and its log folder there).
    FrontendInstaller(fs::path settings_path, std::vector<fs::path> program_dirs);
    // The shared settings file and the running program's folders.
    FrontendInstaller();

    std::string _default_dispatch_path() const;
    std::string _default_log_path() const;

    // The box's starting values from the settings (the dispatcher and the log
    // path from their defaults when their keys are empty).
    FrontendPaths paths_from_settings(const json& settings) const;

    // The four path keys plus `further`, merge-written into the settings file
    // (through `settings_writer` when one is set: the application's settings
    // store, whose saves wait for another program's lock off the window; the
    // window always sets it, so the direct write, which waits where it runs,
    // serves callers without one). Never fails; returns the keys it wrote.
    json _save_frontend_settings(const FrontendPaths& paths, const json& further = json::object()) const;

    // After attract.cfg was chosen with its BROWSE: the row takes the path and
    // an empty plug-in row takes a "plugins" folder beside the file.
    FrontendPaths with_attract_cfg_chosen(FrontendPaths paths, const std::string& chosen) const;

    // INSTALL / ACTIVATE.
    FrontendOutcome _install_vexbridge_attract(const FrontendPaths& paths) const;

    // RESTORE CONFIG: the stored backup when it exists, else the one `choose`
    // returns, written back into the file it is a copy of: attract.cfg, or
    // the plugins.cfg the front-end reads beside it. That file is known by
    // the backup's name, else by the stored backup's name (the file the last
    // install changed), else it is the only candidate, else `choose_target`
    // says.
    FrontendOutcome _restore_attract_cfg(const FrontendPaths& paths, const std::string& stored_backup,
                                         const BackupChooser& choose,
                                         const RestoreTargetChooser& choose_target = {}) const;

    std::function<void(const json& keys)> settings_writer;

private:
    fs::path settings_path_;
    std::vector<fs::path> program_dirs_;
};

}  // namespace vx::app

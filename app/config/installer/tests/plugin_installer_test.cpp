/*
 * Runs the installer on real files in a temporary root and judges it by what is left on disk as
 * well as by the FrontendOutcome it returns. Tests of install and restore build a FrontEnd of
 * their own, so no state passes between them. Several restores use the backup path of an install
 * made earlier in the same test, and lambdas take the place of the dialogs. Later tests move the
 * edit to config/plugins.cfg and read the written blocks back as key and value pairs.
 */
#include "plugin_installer.hpp"

#include "attract_cfg.hpp"
#include "plugin_script.hpp"

#include "vx_testing.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <iterator>

namespace {

using vx::app::FrontendInstaller;
using vx::app::FrontendOutcome;
using vx::app::FrontendPaths;
using vx::json;
using vx::testing::read_text;
using vx::testing::TempDir;
using vx::testing::write_text;
namespace fs = std::filesystem;

std::string fixture(const char* name) { return read_text(std::string(VX_INSTALLER_FIXTURES) + "/" + name); }

// Thirty days back, so a copy that kept its source's time can be told from a file just written,
// whose time would be about now.
const auto OLD_TIME = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);

// A front-end installation and a program folder in a temporary root.
struct FrontEnd {
    // Members are initialised in order of declaration. The root must come first because the paths
    // are made from it, and settings and programs must precede the installer that takes them.
    TempDir dir;
    fs::path cfg = dir / "attract/attract.cfg";
    fs::path plugins = dir / "attract/plugins";
    fs::path programs = dir / "vexilon";
    fs::path exe = programs / "CuevaneV2.exe";
    // The constructor does not create this file, so its absence after a call shows that no
    // settings were saved.
    fs::path settings = dir / "vexilon/data/config/vx_settings.json";
    std::string original;
    // With one program folder, the default log for an empty log row can only lie under `programs`.
    FrontendInstaller installer{settings, {programs}};

    explicit FrontEnd(const char* cfg_fixture = "attract.cfg") : original(fixture(cfg_fixture)) {
        write_text(cfg, original);
        // This has to follow the write, which sets the time to now.
        fs::last_write_time(cfg, OLD_TIME);
        // The folder is left empty: a VexBridge folder found in it later was made by the
        // installer.
        fs::create_directories(plugins);
        write_text(exe, "dispatcher");
    }

    // Four rows that pass the checks; tests change a copy. The log file is not created here, so
    // the tests hold only while an install does not demand that it exists.
    FrontendPaths paths() const { return {cfg.string(), plugins.string(), exe.string(), "/var/log/vx/cuevane-io.log"}; }
    fs::path script() const { return plugins / "VexBridge/plugin.nut"; }
    json settings_json() const { return vx::_safe_load_json(settings).value; }
};

// Compares what the operator gets to see. As a function it reports failures at its own lines,
// which is why the table test adds a SCOPED_TRACE with the case name.
void expect_box(const FrontendOutcome& out, FrontendOutcome::Box box, const std::string& title,
                const std::string& message) {
    EXPECT_EQ(out.box, box);
    EXPECT_EQ(out.title, title);
    EXPECT_EQ(out.message, message);
}

TEST(FrontendInstall, ChecksStopAtTheFirstFailureAndChangeNothing) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so an edit receives the
        // paths and the fixture as arguments.
        void (*edit)(FrontendPaths&, const FrontEnd&);
        const char* message;
    };
    // The rows with two faults fix the order of the checks: config file, then plug-in folder, then
    // dispatcher. With the config missing and the plug-in row cleared, the message must still be
    // the one about the config.
    const Case cases[] = {
        {"cfg empty", [](FrontendPaths& p, const FrontEnd&) { p.attract_cfg = "  "; }, vx::app::MSG_SELECT_ATTRACT_CFG},
        {"cfg missing, plugins missing too",
         [](FrontendPaths& p, const FrontEnd& s) {
             p.attract_cfg = (s.dir / "nope.cfg").string();
             p.plugins_dir.clear();
         },
         vx::app::MSG_SELECT_ATTRACT_CFG},
        {"cfg is a folder", [](FrontendPaths& p, const FrontEnd& s) { p.attract_cfg = s.plugins.string(); },
         vx::app::MSG_SELECT_ATTRACT_CFG},
        {"plugins empty", [](FrontendPaths& p, const FrontEnd&) { p.plugins_dir = ""; }, vx::app::MSG_SELECT_PLUGINS_DIR},
        {"plugins is a file, exe missing too",
         [](FrontendPaths& p, const FrontEnd& s) {
             // The path exists but is a file, so a check for mere existence would let it through.
             p.plugins_dir = s.cfg.string();
             p.dispatch_exe.clear();
         },
         vx::app::MSG_SELECT_PLUGINS_DIR},
        {"exe empty", [](FrontendPaths& p, const FrontEnd&) { p.dispatch_exe = ""; }, vx::app::MSG_SELECT_DISPATCHER},
        {"exe missing", [](FrontendPaths& p, const FrontEnd& s) { p.dispatch_exe = (s.dir / "x.exe").string(); },
         vx::app::MSG_SELECT_DISPATCHER},
        // A line break would start a param line of its own in attract.cfg.
        {"exe with line break",
         [](FrontendPaths& p, const FrontEnd& s) {
             // The file is really created under this name, so the refusal comes from the line
             // break and not from a missing file.
             write_text(s.dir / "a\n\tparam                command evil", "x");
             p.dispatch_exe = (s.dir / "a\n\tparam                command evil").string();
         },
         vx::app::MSG_SELECT_DISPATCHER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh front-end for each case, so that nothing written by one case can mask a change
        // made by the next.
        FrontEnd s;
        FrontendPaths p = s.paths();
        c.edit(p, s);
        const FrontendOutcome out = s.installer._install_vexbridge_attract(p);
        expect_box(out, FrontendOutcome::Box::ERROR, vx::app::TITLE_INSTALL, c.message);
        EXPECT_FALSE(out.done);
        EXPECT_FALSE(out.status);
        // A refused install leaves no trace: same config bytes, no plug-in folder and no settings
        // file.
        EXPECT_EQ(read_text(s.cfg), s.original);
        EXPECT_FALSE(fs::exists(s.plugins / "VexBridge"));
        EXPECT_FALSE(fs::exists(s.settings));
    }

    FrontEnd s;
    FrontendPaths p = s.paths();
    // The log row needs the same rule as the dispatcher row, because it too becomes a param line.
    // Here the reason is looked for in out.error, not in the message of a box.
    p.dispatch_log = "/tmp/x.log\n\tparam                command evil";
    const FrontendOutcome out = s.installer._install_vexbridge_attract(p);
    EXPECT_FALSE(out.done);
    EXPECT_NE(out.error.find("line break"), std::string::npos);
    EXPECT_EQ(read_text(s.cfg), s.original);
    EXPECT_FALSE(fs::exists(s.plugins / "VexBridge"));
}

TEST(FrontendInstall, WritesScriptEditsCfgKeepsBackupAndSavesSettings) {
    FrontEnd s;
    // Set apart from the usual 0644, so a rewrite that made a new file with default rights would
    // be noticed.
    fs::permissions(s.cfg, fs::perms(0640));
    // A key the installer does not own. Saving has to merge into the existing settings, or the
    // port would be lost.
    write_text(s.settings, "{\n  \"driver_port\": \"COM3\"\n}");
    FrontendPaths p = s.paths();
    p.attract_cfg = "  " + p.attract_cfg + "\t";  // rows are trimmed for use, saved as typed

    const FrontendOutcome out = s.installer._install_vexbridge_attract(p);
    ASSERT_TRUE(out.done) << out.error;
    expect_box(out, FrontendOutcome::Box::INFO, "Frontend Install", "VexBridge installed and Attract config updated.");
    // Stops the test here if there is no backup, since the lines below dereference the optional.
    ASSERT_TRUE(out.cfg_backup);
    EXPECT_EQ(*out.status, "Installed VexBridge (backup: " + out.cfg_backup->string() + ")");
    // On a first install there is no earlier script to copy.
    EXPECT_FALSE(out.script_backup);

    EXPECT_EQ(read_text(s.script()), vx::app::vexbridge_plugin_script());
    // The expected text comes from the same edit function the config tests pin down, so this line
    // checks the paths handed to it and the writing, not the edit itself.
    EXPECT_EQ(read_text(s.cfg), vx::app::install_vexbridge_block(s.original, s.exe.string(), "/var/log/vx/cuevane-io.log"));
    EXPECT_EQ(fs::status(s.cfg).permissions(), fs::perms(0640));

    // The backup is the file before the edit, beside it, with its times.
    const std::string name = out.cfg_backup->filename().string();
    // The time stamp varies, so only the length is compared: eight digits, a hyphen and six digits
    // after "bak-". A name with an added counter would be longer and fail here.
    ASSERT_EQ(name.size(), std::string("attract.cfg.bak-20250101-120000").size()) << name;
    EXPECT_EQ(name.rfind("attract.cfg.bak-", 0), 0u);
    EXPECT_EQ(out.cfg_backup->parent_path(), s.cfg.parent_path());
    EXPECT_EQ(read_text(*out.cfg_backup), s.original);
    EXPECT_EQ(fs::last_write_time(*out.cfg_backup), OLD_TIME);

    // Objects are compared whole, so an extra or missing key fails. The config path is expected
    // with its surrounding blanks, while the backup path belongs to the trimmed one.
    const json want = {{"driver_port", "COM3"},
                       {"frontend_attract_cfg_path", p.attract_cfg},
                       {"frontend_attract_plugins_dir", s.plugins.string()},
                       {"frontend_dispatch_exe_path", s.exe.string()},
                       {"frontend_dispatch_log_path", "/var/log/vx/cuevane-io.log"},
                       {"frontend_attract_cfg_backup_path", out.cfg_backup->string()}};
    EXPECT_EQ(s.settings_json(), want);
    // Five of the six keys in the file: driver_port was there before and is not reported as saved
    // by this install.
    EXPECT_EQ(out.saved_settings.size(), 5u);
    EXPECT_EQ(out.saved_settings["frontend_attract_cfg_backup_path"], out.cfg_backup->string());
}

TEST(FrontendInstall, ReinstallReplacesBlockAndKeepsEveryBackup) {
    FrontEnd s("attract-crlf.cfg");
    const FrontendOutcome first = s.installer._install_vexbridge_attract(s.paths());
    ASSERT_TRUE(first.done) << first.error;
    const std::string installed = read_text(s.cfg);
    // If the header line ends in CR LF, the first line feed after it lies one place behind the
    // start of the first CR LF pair. A bare LF there would break the equality.
    EXPECT_EQ(installed.find("\n", installed.find("plugin\tVexBridge")) - 1,
              installed.find("\r\n", installed.find("plugin\tVexBridge")));

    // Trace switched off by hand, and other paths: the block comes back whole,
    // the script stays the same text.
    const std::string hand = "\tparam                trace_io yes\r\n";
    std::string edited = installed;
    // The line must be present: if find() gave npos, replace() would throw.
    edited.replace(edited.find(hand), hand.size(), "\tparam                trace_io no\r\n");
    write_text(s.cfg, edited);
    const fs::path exe2 = s.programs / "other/Cuevane";
    write_text(exe2, "x");
    FrontendPaths p = s.paths();
    p.dispatch_exe = exe2.string();
    p.dispatch_log = "";

    const FrontendOutcome second = s.installer._install_vexbridge_attract(p);
    ASSERT_TRUE(second.done) << second.error;
    // The expectation below starts from s.original, not from `edited`: a reinstall must give the
    // same bytes as a first install with the new paths, with nothing left of the hand edit.
    const std::string again = read_text(s.cfg);
    // An empty log row: the dispatcher's own log of this installation.
    EXPECT_EQ(again, vx::app::install_vexbridge_block(s.original, exe2.string(),
                                                      (s.programs / "data" / "logs" / "cuevane-io.log").string()));
    // The first and the last match are the same, so there is exactly one block.
    EXPECT_EQ(again.find("plugin\tVexBridge"), again.rfind("plugin\tVexBridge"));
    EXPECT_EQ(read_text(s.script()), vx::app::vexbridge_plugin_script());

    // Both installs ran within the same second or so: the first backup is kept.
    ASSERT_TRUE(second.cfg_backup && second.script_backup);
    EXPECT_NE(*second.cfg_backup, *first.cfg_backup);
    EXPECT_EQ(read_text(*first.cfg_backup), s.original);
    // The second backup holds the file as it was just before this install, hand edit included, and
    // not the original again.
    EXPECT_EQ(read_text(*second.cfg_backup), edited);
    // The old script is copied aside even though the new text is identical.
    EXPECT_EQ(read_text(*second.script_backup), vx::app::vexbridge_plugin_script());
    // The setting moves on to the newest backup, so a restore from it undoes the last install
    // only. The original stays reachable through the first backup file.
    EXPECT_EQ(s.settings_json()["frontend_attract_cfg_backup_path"], second.cfg_backup->string());

    // A third install in the same second still finds a free name.
    const FrontendOutcome third = s.installer._install_vexbridge_attract(p);
    ASSERT_TRUE(third.done);
    EXPECT_NE(*third.cfg_backup, *second.cfg_backup);
    EXPECT_NE(*third.cfg_backup, *first.cfg_backup);
    EXPECT_EQ(read_text(*second.cfg_backup), edited);
}

TEST(FrontendInstall, FailureAfterTheChecksLeavesCfgUntouched) {
    FrontEnd s;
    // A plain file takes the name of the plug-in folder, so all rows pass their checks and the
    // failure comes only when the folder is to be made.
    write_text(s.plugins / "VexBridge", "a file where the plug-in folder goes");
    const FrontendOutcome out = s.installer._install_vexbridge_attract(s.paths());
    EXPECT_FALSE(out.done);
    // A failure past the checks raises no box of its own; the reason is in out.error for the
    // caller to show.
    EXPECT_EQ(out.box, FrontendOutcome::Box::NONE);
    EXPECT_FALSE(out.error.empty());
    EXPECT_FALSE(out.status);
    // This fixes the order of the work: the script has to be in place before the config is
    // touched. The other way round, the config would name a plug-in that is not there.
    EXPECT_EQ(read_text(s.cfg), s.original);
    EXPECT_FALSE(fs::exists(s.settings));
}

TEST(FrontendInstall, SymlinkedCfgIsEditedThroughTheLink) {
    FrontEnd s;
    const fs::path link = s.dir / "attract-link.cfg";
    // The first argument is the target, the second the link to be made.
    fs::create_symlink(s.cfg, link);
    FrontendPaths p = s.paths();
    p.attract_cfg = link.string();
    ASSERT_TRUE(s.installer._install_vexbridge_attract(p).done);
    // Moving a new file over the given path would replace the link with a plain file and leave the
    // real config unedited. Both this line and the next would catch that.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(read_text(s.cfg).find("plugin\tVexBridge"), std::string::npos);
}

TEST(FrontendRestore, StoredBackupComesBackWithItsTimesAndTheCurrentFileIsKept) {
    FrontEnd s;
    const FrontendOutcome installed = s.installer._install_vexbridge_attract(s.paths());
    ASSERT_TRUE(installed.done);
    const std::string edited = read_text(s.cfg);
    // Taken from the settings file rather than from `installed`, so the test also shows that the
    // saved path is good enough to restore from.
    const std::string stored = vx::_safe_load_json(s.settings).value["frontend_attract_cfg_backup_path"];
    const std::string script_before = read_text(s.script());

    bool asked = false;
    // The callback plays the file dialog, and an empty optional means cancelled. With a readable
    // stored backup it must not be called; the blanks around the path have to be trimmed first.
    const FrontendOutcome out = s.installer._restore_attract_cfg(s.paths(), "  " + stored + " ", [&](const fs::path&) {
        asked = true;
        return std::optional<std::string>{};
    });
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_FALSE(asked);
    expect_box(out, FrontendOutcome::Box::INFO, "Restore", "Attract config restored.\n\nRestored file: " + s.cfg.string());
    ASSERT_TRUE(out.cfg_backup);
    EXPECT_EQ(*out.status, "Restored config from " + stored + " (prev saved: " + out.cfg_backup->string() + ")");
    EXPECT_EQ(read_text(s.cfg), s.original);
    // The restored file takes over the backup's time, which in turn came from the original:
    // OLD_TIME has passed through two copies.
    EXPECT_EQ(fs::last_write_time(s.cfg), OLD_TIME);
    // The state being replaced is saved before it is overwritten, so a restore can itself be
    // undone.
    EXPECT_EQ(read_text(*out.cfg_backup), edited);
    // A restore concerns the config only; the installed script stays.
    EXPECT_EQ(read_text(s.script()), script_before);
    // The setting still names the backup that was restored, not the copy just made of the edited
    // file. A second restore therefore brings back the same content.
    EXPECT_EQ(s.settings_json()["frontend_attract_cfg_backup_path"], stored);
}

TEST(FrontendRestore, WithoutStoredBackupTheCallerChoosesOrCancels) {
    FrontEnd s;
    // This name does not tell which file it copies. Without a config/plugins.cfg, attract.cfg is
    // the one place it can go, so no further question is needed.
    const fs::path chosen = s.dir / "keep/attract.cfg.mine";
    write_text(chosen, "display\tOld\n");

    // Two ways to be without a usable backup: none was recorded, or the recorded file is gone.
    // Both must lead to the dialog.
    for (const std::string& stored : {std::string(), (s.dir / "gone.bak").string()}) {
        int asked = 0;
        const FrontendOutcome cancelled = s.installer._restore_attract_cfg(s.paths(), stored, [&](const fs::path& in) {
            ++asked;
            EXPECT_EQ(in, s.cfg.parent_path()) << "the dialog opens beside the config file";
            return std::optional<std::string>{};
        });
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(cancelled.done);
        // Cancelling is no error, so it shows no box and sets no status.
        EXPECT_EQ(cancelled.box, FrontendOutcome::Box::NONE);
        EXPECT_FALSE(cancelled.status);
        EXPECT_EQ(read_text(s.cfg), s.original);
    }
    // A chosen path that cannot be read (a folder) ends the restore; it must
    // not be taken for an empty backup.
    const FrontendOutcome unreadable = s.installer._restore_attract_cfg(
        s.paths(), "", [&](const fs::path&) { return std::optional<std::string>(s.plugins.string()); });
    // The folder passes as an existing path but gives no content. Read as empty text, it would
    // have wiped the config.
    EXPECT_FALSE(unreadable.done);
    EXPECT_FALSE(unreadable.error.empty());
    EXPECT_EQ(read_text(s.cfg), s.original);
    // No backup was made: the folder holds attract.cfg and plugins only.
    EXPECT_EQ(std::distance(fs::directory_iterator(s.cfg.parent_path()), fs::directory_iterator()), 2);

    const FrontendOutcome out =
        s.installer._restore_attract_cfg(s.paths(), "", [&](const fs::path&) { return std::optional<std::string>(chosen.string()); });
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_EQ(read_text(s.cfg), "display\tOld\n");
    EXPECT_EQ(read_text(*out.cfg_backup), s.original);
    // The copy made before a restore keeps the file's time, just as the copy made by an install
    // does.
    EXPECT_EQ(fs::last_write_time(*out.cfg_backup), OLD_TIME);
    EXPECT_EQ(*out.status, "Restored config from " + chosen.string() + " (prev saved: " + out.cfg_backup->string() + ")");

    FrontendPaths missing = s.paths();
    missing.attract_cfg = (s.dir / "none.cfg").string();
    // The backup is readable, yet the restore is refused because the config row names no existing
    // file.
    const FrontendOutcome refused = s.installer._restore_attract_cfg(missing, chosen.string(), {});
    expect_box(refused, FrontendOutcome::Box::ERROR, "Restore", "Select a valid Attract config file (attract.cfg).");
}

TEST(FrontendRestore, BackupNamesTellTheFileTheyCopy) {
    // A name counts if ".bak-" is followed by eight digits, a hyphen and six digits, with an
    // optional hyphen and counter, or by the word "backup". What stands before is the file's name
    // and must not be empty. So a time of four digits and a hyphen without a counter are both
    // turned down.
    const struct {
        const char* name;
        std::optional<std::string> file;
    } cases[] = {
        {"attract.cfg.bak-20240102-030405", "attract.cfg"},
        {"plugins.cfg.bak-20240102-030405-3", "plugins.cfg"},
        {"attract.cfg.bak-backup", "attract.cfg"},
        {"my.attract.cfg.bak-20240102-030405", "my.attract.cfg"},
        {"attract.cfg", std::nullopt},
        {"attract.cfg.mine", std::nullopt},
        {"attract.cfg.bak-yesterday", std::nullopt},
        {"attract.cfg.bak-20240102-0304", std::nullopt},
        {"attract.cfg.bak-20240102-030405-", std::nullopt},
        {".bak-20240102-030405", std::nullopt},
    };
    // The file is never created, so the answer has to come from the name alone, without the
    // folder.
    for (const auto& c : cases) EXPECT_EQ(vx::app::backed_up_file_name(fs::path("/fe") / c.name), c.file) << c.name;
}

// The successor layout: the install wrote config/plugins.cfg, attract.cfg
// stays beside it. Each backup goes back into the file it is a copy of.
TEST(FrontendRestore, EachBackupGoesBackIntoTheFileItCopies) {
    FrontEnd s;
    const fs::path plugins_cfg = s.cfg.parent_path() / "config/plugins.cfg";
    write_text(plugins_cfg, "plugins\n");
    const fs::path attract_backup = s.cfg.parent_path() / "attract.cfg.bak-20240102-030405";
    write_text(attract_backup, "attract from the backup\n");
    const fs::path plugins_backup = plugins_cfg.parent_path() / "plugins.cfg.bak-20240102-030405";
    write_text(plugins_backup, "plugins from the backup\n");
    // Neither its name nor its folder tells which config it belongs to, which forces the later
    // steps to find the target another way.
    const fs::path unnamed = s.dir / "kept/old-config.txt";
    write_text(unnamed, "which one?\n");

    // Makes a dialog that answers with `file` whatever folder it is offered. The path is captured
    // by value because the returned lambda outlives the parameter.
    const auto pick = [](const fs::path& file) {
        return [file](const fs::path&) { return std::optional<std::string>(file.string()); };
    };
    // Chosen by hand: the attract.cfg backup goes into attract.cfg, and
    // plugins.cfg, the file the install changes, stays as it was.
    FrontendOutcome out = s.installer._restore_attract_cfg(s.paths(), "", pick(attract_backup));
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_EQ(read_text(s.cfg), "attract from the backup\n");
    EXPECT_EQ(read_text(plugins_cfg), "plugins\n");
    ASSERT_TRUE(out.config_written);
    // The outcome names the file really written, which lets a caller tell attract.cfg from
    // plugins.cfg.
    EXPECT_EQ(*out.config_written, s.cfg);
    EXPECT_EQ(out.message, "Attract config restored.\n\nRestored file: " + s.cfg.string());

    // The stored backup of plugins.cfg goes back there.
    out = s.installer._restore_attract_cfg(s.paths(), plugins_backup.string(), {});
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_EQ(read_text(plugins_cfg), "plugins from the backup\n");
    EXPECT_EQ(read_text(s.cfg), "attract from the backup\n");
    EXPECT_EQ(out.message, "Attract config restored.\n\nRestored file: " + plugins_cfg.string());

    // A name that says nothing: the stored backup's name tells the file the
    // last install changed...
    write_text(plugins_cfg, "plugins\n");
    // This file is never created. The dialog is asked because it is gone, while its name still
    // points to plugins.cfg as the target.
    const fs::path gone = plugins_cfg.parent_path() / "plugins.cfg.bak-20230101-000000";
    out = s.installer._restore_attract_cfg(s.paths(), gone.string(), pick(unnamed));
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_EQ(read_text(plugins_cfg), "which one?\n");
    EXPECT_EQ(read_text(s.cfg), "attract from the backup\n");

    // ...and without one the operator is asked; cancelling writes nothing.
    std::vector<fs::path> offered;
    // Empty at first, which is the answer for cancelled. `ask` captures by reference, so setting
    // this later changes its reply without a new lambda.
    std::optional<fs::path> answer;
    const auto ask = [&](const fs::path& backup, const std::vector<fs::path>& files) {
        EXPECT_EQ(backup, unnamed);
        offered = files;
        return answer;
    };
    out = s.installer._restore_attract_cfg(s.paths(), "", pick(unnamed), ask);
    EXPECT_FALSE(out.done);
    EXPECT_EQ(out.box, FrontendOutcome::Box::NONE);
    // Both candidates are offered, attract.cfg first; a caller that shows the list can count on
    // this order.
    EXPECT_EQ(offered, (std::vector<fs::path>{s.cfg, plugins_cfg}));
    EXPECT_EQ(read_text(s.cfg), "attract from the backup\n");
    answer = s.cfg;
    out = s.installer._restore_attract_cfg(s.paths(), "", pick(unnamed), ask);
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_EQ(read_text(s.cfg), "which one?\n");
}

TEST(FrontendDefaults, DispatcherAndLogFromTheProgramFolderElseTheFixedInstall) {
    TempDir dir;
    // Two program folders, given in order of preference for the dispatcher. The last one also
    // serves as application root for the default log.
    const FrontendInstaller installer(dir / "settings.json", {dir / "a", dir / "b"});
#ifdef _WIN32
    EXPECT_EQ(installer._default_dispatch_path(), "F:\\Arcade\\Vexilon\\CuevaneV2.exe");
#else
    // No dispatcher beside the program: nothing to offer, the operator chooses.
    EXPECT_EQ(installer._default_dispatch_path(), "");
    EXPECT_EQ(installer.paths_from_settings(json::object()).dispatch_exe, "");
#endif
    // No logs folder anywhere: the dispatcher's own log under the application
    // root (the last program folder), its folder made.
    EXPECT_EQ(installer._default_log_path(), (dir / "b/data/logs/cuevane-io.log").string());
    // Asking for the default path has a side effect: it makes the folder, so that the dispatcher's
    // log has a place to go.
    EXPECT_TRUE(fs::is_directory(dir / "b/data/logs"));
    // A Windows path stored by an earlier install elsewhere is not reused here.
    EXPECT_EQ(installer.paths_from_settings(json{{"frontend_dispatch_log_path", "F:\\Arcade\\x.log"}}).dispatch_log,
              (dir / "b/data/logs/cuevane-io.log").string());
    // The call above left b/data/logs behind. It is removed so that the next steps start from
    // known folders.
    fs::remove_all(dir / "b");

    write_text(dir / "b/CuevaneV2.exe", "x");
    fs::create_directories(dir / "b/data/logs");
    EXPECT_EQ(installer._default_dispatch_path(), (dir / "b/CuevaneV2.exe").string());
    EXPECT_EQ(installer._default_log_path(), (dir / "b/data/logs/cuevane-io.log").string());
    write_text(dir / "b/Cuevane", "x");
    EXPECT_EQ(installer._default_dispatch_path(), (dir / "b/Cuevane").string()) << "the build's own name first";
    write_text(dir / "a/Cuevane", "x");
    // The same name now exists in both folders, and the earlier folder wins: first b/CuevaneV2.exe
    // alone, then b/Cuevane ahead of it, now a/Cuevane ahead of both.
    EXPECT_EQ(installer._default_dispatch_path(), (dir / "a/Cuevane").string());

    // An empty stored dispatcher counts as not stored and gets the default, while the plug-in
    // folder has no default and stays empty. The config path is passed on as stored, without a
    // look at the disk.
    const FrontendPaths p = installer.paths_from_settings(
        json{{"frontend_attract_cfg_path", "/fe/attract.cfg"}, {"frontend_dispatch_exe_path", ""}});
    EXPECT_EQ(p.attract_cfg, "/fe/attract.cfg");
    EXPECT_EQ(p.plugins_dir, "");
    EXPECT_EQ(p.dispatch_exe, (dir / "a/Cuevane").string());
    EXPECT_EQ(p.dispatch_log, (dir / "b/data/logs/cuevane-io.log").string());
}

TEST(FrontendBrowse, ChosenCfgFillsAnEmptyPluginRowFromTheFolderBesideIt) {
    FrontEnd s;
    FrontendPaths empty_row = s.paths();
    empty_row.plugins_dir = "";
    EXPECT_EQ(s.installer.with_attract_cfg_chosen(empty_row, s.cfg.string()).plugins_dir, s.plugins.string());
    FrontendPaths typed = s.paths();
    typed.plugins_dir = "/elsewhere";
    // A row the operator has filled in is kept, even though this folder is not set up by the test.
    EXPECT_EQ(s.installer.with_attract_cfg_chosen(typed, s.cfg.string()).plugins_dir, "/elsewhere");
    write_text(s.dir / "lone/attract.cfg", "");
    // Nothing lies beside this config, so the row stays empty rather than naming a folder that
    // does not exist.
    EXPECT_EQ(s.installer.with_attract_cfg_chosen(empty_row, (s.dir / "lone/attract.cfg").string()).plugins_dir, "");
}

}  // namespace

namespace {

// The front-end's reading of a plug-in block: per line, the first word is
// the setting and the rest, trimmed, its value; a "param" value is a name,
// then the rest trimmed. The line end (LF or CR LF) is not part of a value.
std::map<std::string, std::string> read_block(const std::string& text, const std::string& name) {
    std::map<std::string, std::string> out;
    const auto lines = vx::app::split_lines_keep_ends(text);
    const auto block = vx::app::_find_plugin_block(lines, name);
    // An unknown block gives an empty map. Callers that use at() then get an exception, which
    // fails the test.
    if (!block) return out;
    // Line ends are taken off at the back only; blanks and tabs go at both ends.
    auto trim = [](std::string s) {
        while (!s.empty() && std::string(" \t\r\n").find(s.back()) != std::string::npos) s.pop_back();
        size_t i = 0;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        return s.substr(i);
    };
    // Cuts at the first blank or tab only, so blanks inside a value survive. "param command
    // C:\Program Files\x" gives "param" and the rest, and a second cut gives "command" and the
    // whole path.
    auto split = [&](const std::string& s) {
        const auto at = s.find_first_of(" \t");
        return at == std::string::npos ? std::pair{s, std::string()} : std::pair{s.substr(0, at), trim(s.substr(at))};
    };
    // The line at begin is the header and is skipped; end is one past the last line of the block.
    for (size_t i = block->begin + 1; i < block->end; ++i) {
        const std::string line = trim(lines[i]);
        if (line.empty()) continue;
        auto [key, value] = split(line);
        if (key == "param") {
            auto [pname, pvalue] = split(value);
            // The prefix keeps a param apart from a plain setting of the same name. If a key
            // occurs twice, the later line wins.
            out["param " + pname] = pvalue;
        } else {
            out[key] = value;
        }
    }
    return out;
}

TEST(FrontendBlock, TheFrontEndReadsBackWhatWasWritten) {
    // Both paths contain blanks, which would come back cut short if a value ended at the first
    // blank.
    const std::string exe = "C:\\Program Files\\Vexilon\\CuevaneV2.exe";
    const std::string log = "D:\\My Logs\\cuevane-io.log";
    for (const std::string eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol.size());
        const std::string cfg = "general" + eol + "\tlanguage             en" + eol + "plugin\tLEDBlinky" + eol +
                                "\tenabled              yes" + eol;
        const std::string edited = vx::app::install_vexbridge_block(cfg, exe, log);
        const auto ours = read_block(edited, "VexBridge");
        EXPECT_EQ(ours, (std::map<std::string, std::string>{{"enabled", "yes"},
                                                            {"param command", exe},
                                                            {"param log_file", log},
                                                            {"param trace_io", "yes"}}));
        EXPECT_EQ(read_block(edited, "LEDBlinky").at("enabled"), "no");
        // No line end of the other kind slipped in.
        if (eol == "\n") EXPECT_EQ(edited.find('\r'), std::string::npos);
        else EXPECT_EQ(std::count(edited.begin(), edited.end(), '\n'), std::count(edited.begin(), edited.end(), '\r'));
    }
}

TEST(FrontendBlock, OtherBuildsLayoutIsFoundAndReplaced) {
    // This fixture already holds a VexBridge block, placed before LEDBlinky, and indents with four
    // blanks instead of a tab.
    const std::string original = fixture("attract-plus-layout.cfg");
    const std::string edited = vx::app::install_vexbridge_block(original, "/opt/vexilon/Cuevane", "/var/log/c.log");
    EXPECT_EQ(read_block(edited, "VexBridge"), (std::map<std::string, std::string>{{"enabled", "yes"},
                                                                                   {"param command", "/opt/vexilon/Cuevane"},
                                                                                   {"param log_file", "/var/log/c.log"},
                                                                                   {"param trace_io", "yes"}}));
    EXPECT_EQ(read_block(edited, "LEDBlinky").at("enabled"), "no");
    // Switching LEDBlinky off must not cost it its other settings.
    EXPECT_EQ(read_block(edited, "LEDBlinky").at("param command"), "/opt/ledblinky/LEDBlinky.exe");
    // One block of ours, in the old one's place; the rest as it was.
    EXPECT_EQ(edited.find("VexBridge"), edited.rfind("VexBridge"));
    EXPECT_EQ(edited.find("/old/place"), std::string::npos);
    // A block removed and appended afresh would stand after LEDBlinky, so the order shows that it
    // was replaced in place.
    EXPECT_LT(edited.find("VexBridge"), edited.find("LEDBlinky"));
    EXPECT_NE(edited.find("general\n    language                en\n"), std::string::npos);
}

TEST(FrontendInstall, SuccessorLayoutGetsTheBlocksInPluginsCfg) {
    FrontEnd s;
    // The existence of this file is what turns the edit away from attract.cfg, although the config
    // row still names attract.cfg.
    const fs::path plugins_cfg = s.cfg.parent_path() / "config/plugins.cfg";
    write_text(plugins_cfg, fixture("attract-plus-layout.cfg"));
    const std::string cfg_before = read_text(s.cfg);
    // The box names another plug-in folder than the one the front-end reads.
    FrontendPaths p = s.paths();
    p.plugins_dir = (s.dir / "elsewhere").string();
    // The folder must exist, or the row would be refused before the choice of folder is reached.
    fs::create_directories(p.plugins_dir);

    const FrontendOutcome out = s.installer._install_vexbridge_attract(p);
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_EQ(read_text(s.cfg), cfg_before);
    ASSERT_TRUE(out.config_written);
    EXPECT_EQ(*out.config_written, plugins_cfg);
    EXPECT_EQ(read_block(read_text(plugins_cfg), "VexBridge").at("param command"), s.exe.string());
    EXPECT_EQ(read_block(read_text(plugins_cfg), "LEDBlinky").at("enabled"), "no");
    ASSERT_TRUE(out.cfg_backup);
    EXPECT_EQ(read_text(*out.cfg_backup), fixture("attract-plus-layout.cfg"));
    // In this layout the plug-in row is overruled: the script goes to the plugins folder beside
    // attract.cfg, and a note tells the operator so.
    EXPECT_EQ(out.script_written, s.plugins / "VexBridge/plugin.nut");
    EXPECT_FALSE(fs::exists(s.dir / "elsewhere/VexBridge"));
    // One note for the overruled folder, one for the file that was edited, and the one about the
    // running front-end, in this order.
    ASSERT_EQ(out.notes.size(), 3u);
    EXPECT_NE(out.notes[0].find("the plug-in folder the front-end reads"), std::string::npos);
    EXPECT_NE(out.notes[1].find("plugins.cfg"), std::string::npos);
    EXPECT_EQ(out.notes[2], vx::app::NOTE_FRONTEND_RUNNING);

    // Restore puts plugins.cfg back, not attract.cfg.
    const FrontendOutcome back = s.installer._restore_attract_cfg(p, out.cfg_backup->string(), {});
    ASSERT_TRUE(back.done) << back.error;
    EXPECT_EQ(read_text(plugins_cfg), fixture("attract-plus-layout.cfg"));
    EXPECT_EQ(read_text(s.cfg), cfg_before);
}

// The layout the front-end makes at its first start: config/attract.cfg
// beside config/plugins.cfg, plug-ins in plugins/ of its folder. Choosing
// that attract.cfg must reach plugins.cfg, not edit attract.cfg.
TEST(FrontendInstall, AttractCfgInsideConfigReachesPluginsCfgBesideIt) {
    FrontEnd s;
    const fs::path cfg = s.cfg.parent_path() / "config/attract.cfg";
    const fs::path plugins_cfg = s.cfg.parent_path() / "config/plugins.cfg";
    write_text(cfg, fixture("attract.cfg"));
    write_text(plugins_cfg, fixture("attract-plus-layout.cfg"));
    FrontendPaths p = s.paths();
    p.attract_cfg = cfg.string();
    p.plugins_dir = "";
    // With the config inside config/, the plugins folder is found one level up, beside config/ and
    // not in it.
    p = s.installer.with_attract_cfg_chosen(p, cfg.string());
    EXPECT_EQ(fs::path(p.plugins_dir), s.plugins);

    const FrontendOutcome out = s.installer._install_vexbridge_attract(p);
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_EQ(out.message, vx::app::MSG_INSTALLED);
    EXPECT_EQ(read_text(cfg), fixture("attract.cfg"));
    ASSERT_TRUE(out.config_written);
    EXPECT_EQ(*out.config_written, plugins_cfg);
    const std::string edited = read_text(plugins_cfg);
    EXPECT_EQ(read_block(edited, "VexBridge").at("param command"), s.exe.string());
    EXPECT_EQ(read_block(edited, "LEDBlinky").at("enabled"), "no");
    EXPECT_EQ(out.script_written, s.plugins / "VexBridge/plugin.nut");
    // Taking the config's own folder as the front-end's folder would have put the script here,
    // where it is not loaded.
    EXPECT_FALSE(fs::exists(cfg.parent_path() / "plugins"));
    // Only true notes: where the blocks went, and the running front-end.
    ASSERT_EQ(out.notes.size(), 2u) << out.notes.front();
    EXPECT_NE(out.notes[0].find("plugins.cfg"), std::string::npos);
    EXPECT_EQ(out.notes[1], vx::app::NOTE_FRONTEND_RUNNING);

    // A plug-in row naming another folder still puts the plug-in where the
    // front-end loads it, and says so.
    FrontendPaths other = p;
    other.plugins_dir = (s.dir / "elsewhere").string();
    fs::create_directories(other.plugins_dir);
    // The right folder is now missing altogether, so the install has to make it again instead of
    // falling back on the one in the row.
    fs::remove_all(s.plugins);
    const FrontendOutcome again = s.installer._install_vexbridge_attract(other);
    ASSERT_TRUE(again.done) << again.error;
    EXPECT_TRUE(fs::is_regular_file(s.script()));
    EXPECT_NE(again.notes[0].find("the plug-in folder the front-end reads"), std::string::npos);

    // RESTORE follows the same target: the stored backup is plugins.cfg's.
    const FrontendOutcome back = s.installer._restore_attract_cfg(p, out.cfg_backup->string(), {});
    ASSERT_TRUE(back.done) << back.error;
    // The backup passed in is the first one. The second install made a later copy that already
    // held our block, and restoring that one would not give back the fixture.
    EXPECT_EQ(read_text(plugins_cfg), fixture("attract-plus-layout.cfg"));
    EXPECT_EQ(read_text(cfg), fixture("attract.cfg"));
}

TEST(FrontendInstall, PluginFolderTheFrontEndNeverReadsIsNamed) {
    FrontEnd s;
    FrontendPaths p = s.paths();
    // Without config/plugins.cfg the row is obeyed: the script goes to the named folder and the
    // install succeeds. The mismatch is only reported, with the path of the folder beside
    // attract.cfg.
    p.plugins_dir = (s.dir / "elsewhere").string();
    fs::create_directories(p.plugins_dir);
    const FrontendOutcome out = s.installer._install_vexbridge_attract(p);
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_EQ(out.message, vx::app::MSG_INSTALLED);
    EXPECT_EQ(out.script_written, s.dir / "elsewhere/VexBridge/plugin.nut");
    ASSERT_EQ(out.notes.size(), 2u);
    // The wording differs from the note for an overruled row, because here the script really lies
    // outside the folder the front-end reads.
    EXPECT_NE(out.notes[0].find("is not that folder"), std::string::npos);
    EXPECT_NE(out.notes[0].find(s.plugins.string()), std::string::npos);
    // The plugins folder beside attract.cfg draws only the running-front-end note.
    FrontEnd t;
    const FrontendOutcome ok = t.installer._install_vexbridge_attract(t.paths());
    ASSERT_TRUE(ok.done) << ok.error;
    // The whole list is compared, so a needless warning about the folder would fail here.
    EXPECT_EQ(ok.notes, std::vector<std::string>{vx::app::NOTE_FRONTEND_RUNNING});
}

#ifndef _WIN32
TEST(FrontendInstall, DispatcherPathWithABlankIsRefusedOffWindows) {
    FrontEnd s;
    // The blank is in the folder name and the file exists, so the refusal can only come from the
    // blank. The text edit itself accepts such paths, as TheFrontEndReadsBackWhatWasWritten shows;
    // the rule belongs to the installer.
    const fs::path exe = s.dir / "Vexilon Suite/Cuevane";
    write_text(exe, "x");
    FrontendPaths p = s.paths();
    p.dispatch_exe = exe.string();
    const FrontendOutcome out = s.installer._install_vexbridge_attract(p);
    expect_box(out, FrontendOutcome::Box::ERROR, vx::app::TITLE_INSTALL, vx::app::MSG_DISPATCHER_BLANK);
    EXPECT_FALSE(out.done);
    EXPECT_EQ(read_text(s.cfg), s.original);
    // This refusal belongs to the checks before any writing, so neither config nor script may have
    // changed.
    EXPECT_FALSE(fs::exists(s.script()));
}
#endif

}  // namespace

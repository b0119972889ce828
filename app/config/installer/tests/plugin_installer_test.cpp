#include "plugin_installer.hpp"

#include "attract_cfg.hpp"
#include "plugin_script.hpp"

#include "vx_testing.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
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

const auto OLD_TIME = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);

// A front-end installation and a program folder in a temporary root.
struct FrontEnd {
    TempDir dir;
    fs::path cfg = dir / "attract/attract.cfg";
    fs::path plugins = dir / "attract/plugins";
    fs::path programs = dir / "vexilon";
    fs::path exe = programs / "CuevaneV2.exe";
    fs::path settings = dir / "vexilon/data/config/vx_settings.json";
    std::string original;
    FrontendInstaller installer{settings, {programs}};

    explicit FrontEnd(const char* cfg_fixture = "attract.cfg") : original(fixture(cfg_fixture)) {
        write_text(cfg, original);
        fs::last_write_time(cfg, OLD_TIME);
        fs::create_directories(plugins);
        write_text(exe, "dispatcher");
    }

    FrontendPaths paths() const { return {cfg.string(), plugins.string(), exe.string(), "/var/log/vx/cuevane-io.log"}; }
    fs::path script() const { return plugins / "VexBridge/plugin.nut"; }
    json settings_json() const { return vx::_safe_load_json(settings).value; }
};

void expect_box(const FrontendOutcome& out, FrontendOutcome::Box box, const std::string& title,
                const std::string& message) {
    EXPECT_EQ(out.box, box);
    EXPECT_EQ(out.title, title);
    EXPECT_EQ(out.message, message);
}

TEST(FrontendInstall, ChecksStopAtTheFirstFailureAndChangeNothing) {
    struct Case {
        const char* name;
        void (*edit)(FrontendPaths&, const FrontEnd&);
        const char* message;
    };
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
             write_text(s.dir / "a\n\tparam                command evil", "x");
             p.dispatch_exe = (s.dir / "a\n\tparam                command evil").string();
         },
         vx::app::MSG_SELECT_DISPATCHER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrontEnd s;
        FrontendPaths p = s.paths();
        c.edit(p, s);
        const FrontendOutcome out = s.installer._install_vexbridge_attract(p);
        expect_box(out, FrontendOutcome::Box::ERROR, vx::app::TITLE_INSTALL, c.message);
        EXPECT_FALSE(out.done);
        EXPECT_FALSE(out.status);
        EXPECT_EQ(read_text(s.cfg), s.original);
        EXPECT_FALSE(fs::exists(s.plugins / "VexBridge"));
        EXPECT_FALSE(fs::exists(s.settings));
    }

    FrontEnd s;
    FrontendPaths p = s.paths();
    p.dispatch_log = "/tmp/x.log\n\tparam                command evil";
    const FrontendOutcome out = s.installer._install_vexbridge_attract(p);
    EXPECT_FALSE(out.done);
    EXPECT_NE(out.error.find("line break"), std::string::npos);
    EXPECT_EQ(read_text(s.cfg), s.original);
    EXPECT_FALSE(fs::exists(s.plugins / "VexBridge"));
}

TEST(FrontendInstall, WritesScriptEditsCfgKeepsBackupAndSavesSettings) {
    FrontEnd s;
    ::chmod(s.cfg.c_str(), 0640);
    write_text(s.settings, "{\n  \"driver_port\": \"COM3\"\n}");
    FrontendPaths p = s.paths();
    p.attract_cfg = "  " + p.attract_cfg + "\t";  // rows are trimmed for use, saved as typed

    const FrontendOutcome out = s.installer._install_vexbridge_attract(p);
    ASSERT_TRUE(out.done) << out.error;
    expect_box(out, FrontendOutcome::Box::INFO, "Frontend Install", "VexBridge installed and Attract config updated.");
    ASSERT_TRUE(out.cfg_backup);
    EXPECT_EQ(*out.status, "Installed VexBridge (backup: " + out.cfg_backup->string() + ")");
    EXPECT_FALSE(out.script_backup);

    EXPECT_EQ(read_text(s.script()), vx::app::vexbridge_plugin_script());
    EXPECT_EQ(read_text(s.cfg), vx::app::install_vexbridge_block(s.original, s.exe.string(), "/var/log/vx/cuevane-io.log"));
    EXPECT_EQ(fs::status(s.cfg).permissions(), fs::perms(0640));

    // The backup is the file before the edit, beside it, with its times.
    const std::string name = out.cfg_backup->filename().string();
    ASSERT_EQ(name.size(), std::string("attract.cfg.bak-20250101-120000").size()) << name;
    EXPECT_EQ(name.rfind("attract.cfg.bak-", 0), 0u);
    EXPECT_EQ(out.cfg_backup->parent_path(), s.cfg.parent_path());
    EXPECT_EQ(read_text(*out.cfg_backup), s.original);
    EXPECT_EQ(fs::last_write_time(*out.cfg_backup), OLD_TIME);

    const json want = {{"driver_port", "COM3"},
                       {"frontend_attract_cfg_path", p.attract_cfg},
                       {"frontend_attract_plugins_dir", s.plugins.string()},
                       {"frontend_dispatch_exe_path", s.exe.string()},
                       {"frontend_dispatch_log_path", "/var/log/vx/cuevane-io.log"},
                       {"frontend_attract_cfg_backup_path", out.cfg_backup->string()}};
    EXPECT_EQ(s.settings_json(), want);
    EXPECT_EQ(out.saved_settings.size(), 5u);
    EXPECT_EQ(out.saved_settings["frontend_attract_cfg_backup_path"], out.cfg_backup->string());
}

TEST(FrontendInstall, ReinstallReplacesBlockAndKeepsEveryBackup) {
    FrontEnd s("attract-crlf.cfg");
    const FrontendOutcome first = s.installer._install_vexbridge_attract(s.paths());
    ASSERT_TRUE(first.done) << first.error;
    const std::string installed = read_text(s.cfg);
    EXPECT_EQ(installed.find("\n", installed.find("plugin\tVexBridge")) - 1,
              installed.find("\r\n", installed.find("plugin\tVexBridge")));

    // Trace switched off by hand, and other paths: the block comes back whole,
    // the script stays the same text.
    const std::string hand = "\tparam                trace_io yes\r\n";
    std::string edited = installed;
    edited.replace(edited.find(hand), hand.size(), "\tparam                trace_io no\r\n");
    write_text(s.cfg, edited);
    const fs::path exe2 = s.programs / "other/Cuevane";
    write_text(exe2, "x");
    FrontendPaths p = s.paths();
    p.dispatch_exe = exe2.string();
    p.dispatch_log = "";

    const FrontendOutcome second = s.installer._install_vexbridge_attract(p);
    ASSERT_TRUE(second.done) << second.error;
    const std::string again = read_text(s.cfg);
    EXPECT_EQ(again, vx::app::install_vexbridge_block(s.original, exe2.string(), "F:\\Arcade\\Vexilon\\data\\logs\\cuevane-io.log"));
    EXPECT_EQ(again.find("plugin\tVexBridge"), again.rfind("plugin\tVexBridge"));
    EXPECT_EQ(read_text(s.script()), vx::app::vexbridge_plugin_script());

    // Both installs ran within the same second or so: the first backup is kept.
    ASSERT_TRUE(second.cfg_backup && second.script_backup);
    EXPECT_NE(*second.cfg_backup, *first.cfg_backup);
    EXPECT_EQ(read_text(*first.cfg_backup), s.original);
    EXPECT_EQ(read_text(*second.cfg_backup), edited);
    EXPECT_EQ(read_text(*second.script_backup), vx::app::vexbridge_plugin_script());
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
    write_text(s.plugins / "VexBridge", "a file where the plug-in folder goes");
    const FrontendOutcome out = s.installer._install_vexbridge_attract(s.paths());
    EXPECT_FALSE(out.done);
    EXPECT_EQ(out.box, FrontendOutcome::Box::NONE);
    EXPECT_FALSE(out.error.empty());
    EXPECT_FALSE(out.status);
    EXPECT_EQ(read_text(s.cfg), s.original);
    EXPECT_FALSE(fs::exists(s.settings));
}

TEST(FrontendInstall, SymlinkedCfgIsEditedThroughTheLink) {
    FrontEnd s;
    const fs::path link = s.dir / "attract-link.cfg";
    fs::create_symlink(s.cfg, link);
    FrontendPaths p = s.paths();
    p.attract_cfg = link.string();
    ASSERT_TRUE(s.installer._install_vexbridge_attract(p).done);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(read_text(s.cfg).find("plugin\tVexBridge"), std::string::npos);
}

TEST(FrontendRestore, StoredBackupComesBackWithItsTimesAndTheCurrentFileIsKept) {
    FrontEnd s;
    const FrontendOutcome installed = s.installer._install_vexbridge_attract(s.paths());
    ASSERT_TRUE(installed.done);
    const std::string edited = read_text(s.cfg);
    const std::string stored = vx::_safe_load_json(s.settings).value["frontend_attract_cfg_backup_path"];
    const std::string script_before = read_text(s.script());

    bool asked = false;
    const FrontendOutcome out = s.installer._restore_attract_cfg(s.paths(), "  " + stored + " ", [&] {
        asked = true;
        return std::optional<std::string>{};
    });
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_FALSE(asked);
    expect_box(out, FrontendOutcome::Box::INFO, "Restore", "Attract config restored.");
    ASSERT_TRUE(out.cfg_backup);
    EXPECT_EQ(*out.status, "Restored config from " + stored + " (prev saved: " + out.cfg_backup->string() + ")");
    EXPECT_EQ(read_text(s.cfg), s.original);
    EXPECT_EQ(fs::last_write_time(s.cfg), OLD_TIME);
    EXPECT_EQ(read_text(*out.cfg_backup), edited);
    EXPECT_EQ(read_text(s.script()), script_before);
    EXPECT_EQ(s.settings_json()["frontend_attract_cfg_backup_path"], stored);
}

TEST(FrontendRestore, WithoutStoredBackupTheCallerChoosesOrCancels) {
    FrontEnd s;
    const fs::path chosen = s.dir / "keep/attract.cfg.mine";
    write_text(chosen, "display\tOld\n");

    for (const std::string& stored : {std::string(), (s.dir / "gone.bak").string()}) {
        int asked = 0;
        const FrontendOutcome cancelled = s.installer._restore_attract_cfg(s.paths(), stored, [&] {
            ++asked;
            return std::optional<std::string>{};
        });
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(cancelled.done);
        EXPECT_EQ(cancelled.box, FrontendOutcome::Box::NONE);
        EXPECT_FALSE(cancelled.status);
        EXPECT_EQ(read_text(s.cfg), s.original);
    }
    // A chosen path that cannot be read (a folder) ends the restore; it must
    // not be taken for an empty backup.
    const FrontendOutcome unreadable = s.installer._restore_attract_cfg(
        s.paths(), "", [&] { return std::optional<std::string>(s.plugins.string()); });
    EXPECT_FALSE(unreadable.done);
    EXPECT_FALSE(unreadable.error.empty());
    EXPECT_EQ(read_text(s.cfg), s.original);
    // No backup was made: the folder holds attract.cfg and plugins only.
    EXPECT_EQ(std::distance(fs::directory_iterator(s.cfg.parent_path()), fs::directory_iterator()), 2);

    const FrontendOutcome out =
        s.installer._restore_attract_cfg(s.paths(), "", [&] { return std::optional<std::string>(chosen.string()); });
    ASSERT_TRUE(out.done) << out.error;
    EXPECT_EQ(read_text(s.cfg), "display\tOld\n");
    EXPECT_EQ(read_text(*out.cfg_backup), s.original);
    EXPECT_EQ(fs::last_write_time(*out.cfg_backup), OLD_TIME);
    EXPECT_EQ(*out.status, "Restored config from " + chosen.string() + " (prev saved: " + out.cfg_backup->string() + ")");

    FrontendPaths missing = s.paths();
    missing.attract_cfg = (s.dir / "none.cfg").string();
    const FrontendOutcome refused = s.installer._restore_attract_cfg(missing, chosen.string(), {});
    expect_box(refused, FrontendOutcome::Box::ERROR, "Restore", "Select a valid Attract config file (attract.cfg).");
}

TEST(FrontendDefaults, DispatcherAndLogFromTheProgramFolderElseTheFixedInstall) {
    TempDir dir;
    const FrontendInstaller installer(dir / "settings.json", {dir / "a", dir / "b"});
    EXPECT_EQ(installer._default_dispatch_path(), "F:\\Arcade\\Vexilon\\CuevaneV2.exe");
    EXPECT_EQ(installer._default_log_path(), "F:\\Arcade\\Vexilon\\data\\logs\\cuevane-io.log");

    write_text(dir / "b/CuevaneV2.exe", "x");
    fs::create_directories(dir / "b/data/logs");
    EXPECT_EQ(installer._default_dispatch_path(), (dir / "b/CuevaneV2.exe").string());
    EXPECT_EQ(installer._default_log_path(), (dir / "b/data/logs/cuevane-io.log").string());
    write_text(dir / "a/Cuevane", "x");
    EXPECT_EQ(installer._default_dispatch_path(), (dir / "a/Cuevane").string());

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
    EXPECT_EQ(s.installer.with_attract_cfg_chosen(typed, s.cfg.string()).plugins_dir, "/elsewhere");
    write_text(s.dir / "lone/attract.cfg", "");
    EXPECT_EQ(s.installer.with_attract_cfg_chosen(empty_row, (s.dir / "lone/attract.cfg").string()).plugins_dir, "");
}

}  // namespace

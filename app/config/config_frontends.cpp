// The FRONTENDS box of the CONTROLLER CONFIG tab: the three path rows, the
// installer's INSTALL / ACTIVATE and RESTORE CONFIG, and the box that is not
// offered yet.

#include <iostream>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "AppState.hpp"
#include "app_settings.hpp"
#include "ControllerConfigTab.hpp"
#include "whole_text_label.hpp"
#include "Dialogs.hpp"
#include "ModernButton.hpp"
#include "config_widgets.hpp"
#include "file_keeping.hpp"
#include "guarded.hpp"

namespace vx::app {

using namespace config_ui;

namespace {

// These strings serve as grid captions, object names and keys of entries_, and they form part of
// the BROWSE button keys. _browse_frontend also compares its row against them, so a change here
// changes all of those together.
const char* ROW_CFG = "attract.cfg";
const char* ROW_PLUGINS = "plugins dir";
const char* ROW_DISPATCHER = "Cuevane";

}  // namespace

// Builds the box from top to bottom and files its widgets under names in entries_, buttons_ and
// labels_. The installer has to be made first, because it turns the stored settings into the paths
// that the rows start with.
QWidget* ControllerConfigTab::build_frontend_integration(QWidget* parent, int wrap) {
    installer_ = std::make_unique<FrontendInstaller>();
    // The store writes the file and tells every view of the keys.
    installer_->settings_writer = [this](const json& keys) { (void)state_.settings.save(keys); };
    const FrontendPaths start = installer_->paths_from_settings(state_.settings.values);
    // The log path has no row in the grid. It is kept here so that frontend_paths() can hand it
    // back beside the three paths that can be edited.
    frontend_log_path_ = start.dispatch_log;

    QGroupBox* box = panel(parent, "FRONTENDS", "SYS");
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(8, 4, 8, 4);
    QGroupBox* attract = panel(box, "ATTRACT-MODE PLUS", "P1");
    auto* av = new QVBoxLayout(attract);
    auto* grid = new QGridLayout();
    const std::pair<const char*, std::string> rows[] = {
        {ROW_CFG, start.attract_cfg}, {ROW_PLUGINS, start.plugins_dir}, {ROW_DISPATCHER, start.dispatch_exe}};
    int r = 0;
    for (const auto& [name, value] : rows) {
        grid->addWidget(text_label(attract, name, 9, true), r, 0);
        auto* entry = new QLineEdit(q(value), attract);
        entry->setObjectName(name);
        entries_[name] = entry;
        grid->addWidget(entry, r, 1);
        // The click handler runs long after this loop pass, so it captures its own string instead
        // of the loop's binding. The same string makes the button's key, for example "BROWSE
        // attract.cfg".
        const std::string row = name;
        auto* browse =
            action_button(attract, "BROWSE", "SURFACE_LIGHT", "white", [this, row] { _browse_frontend(row); });
        buttons_["BROWSE " + row] = browse;
        grid->addWidget(browse, r, 2);
        ++r;
    }
    av->addLayout(grid);
    auto* actions = new QHBoxLayout();
    buttons_["INSTALL / ACTIVATE"] =
        action_button(attract, "INSTALL / ACTIVATE", "SUCCESS", "black", [this] { _install_vexbridge_attract(); });
    buttons_["RESTORE CONFIG"] =
        action_button(attract, "RESTORE CONFIG", "SURFACE_LIGHT", "white", [this] { _restore_attract_cfg(); });
    actions->addWidget(buttons_["INSTALL / ACTIVATE"]);
    actions->addWidget(buttons_["RESTORE CONFIG"]);
    actions->addStretch(1);
    av->addLayout(actions);
    // The dash stays until show_outcome gets an outcome that carries a status.
    auto* status = status_label(attract, "—", 8, "TEXT", true);
    status->setMaximumWidth(wrap);
    status->setObjectName("frontend_status");
    labels_["frontend_status"] = status;
    // The status and the notes of an install take a few lines each and
    // scroll beyond them: the tab keeps RELOAD NOW and LAUNCHBOX on screen.
    av->addWidget(status_box(status, 2));
    // Where the front-end reads what was written, and what can undo it.
    auto* notes = status_label(attract, "", 8, "TEXT_DIM");
    notes->setMaximumWidth(wrap);
    notes->setObjectName("frontend_notes");
    labels_["frontend_notes"] = notes;
    // The layout gets the box that status_box returns, while labels_ keeps the label inside it,
    // since that is what show_outcome writes to.
    av->addWidget(status_box(notes, 3));
    v->addWidget(attract);

    QGroupBox* launchbox = panel(box, "LAUNCHBOX / BIGBOX", "P1");
    // The note and its button share a line: the box stays short enough for
    // the tab to fit the 720-pixel minimum.
    auto* lv = new QHBoxLayout(launchbox);
    auto* soon = text_label(launchbox, "Coming soon: LaunchBox/BigBox integration installer.", 9, false, "TEXT_DIM");
    soon->setWordWrap(true);
    soon->setMaximumWidth(wrap);
    lv->addWidget(soon, 1);
    // action_button tests its command before calling it, so a null command gives a button that
    // does nothing.
    auto* later = action_button(launchbox, "INSTALL (COMING SOON)", "SURFACE_LIGHT", "white", nullptr);
    later->configure({.state = "disabled"});
    buttons_["INSTALL (COMING SOON)"] = later;
    lv->addWidget(later, 0, Qt::AlignVCenter);
    v->addWidget(launchbox);
    return box;
}

// Reads the rows as they stand at the moment of the call, including text that was typed but not
// saved yet. A row without an entry gives an empty path.
FrontendPaths ControllerConfigTab::frontend_paths() const {
    const auto text = [this](const char* row) {
        auto* e = path_entry(row);
        return e ? e->text().toStdString() : std::string();
    };
    // The braces fill FrontendPaths by position, so this order must follow its declaration:
    // config, plugins folder, dispatcher, log.
    return {text(ROW_CFG), text(ROW_PLUGINS), text(ROW_DISPATCHER), frontend_log_path_};
}

// Hands over all the paths, not just the row that was browsed, so text typed into another row is
// passed along too. Until the installer exists this does nothing.
void ControllerConfigTab::_save_frontend_settings() {
    if (!installer_) return;
    installer_->_save_frontend_settings(frontend_paths());
}

// Each branch returns when its dialog is cancelled, so the save at the end runs only after a
// choice was made. The BROWSE buttons that lead here are created after the installer, which the
// first branch and the save rely on.
void ControllerConfigTab::_browse_frontend(const std::string& row) {
    const auto fill = [this](const char* name, const std::string& value) {
        if (auto* e = path_entry(name)) e->setText(q(value));
    };
    Dialogs& d = host_.dialogs();
    // The row arrives as a std::string, so this compares the text and not the pointers.
    if (row == ROW_CFG) {
        const auto chosen = d.open_file("Select attract.cfg", {{"Attract config", "*.cfg"}, {"All files", "*.*"}});
        if (!chosen) return;
        // Choosing the config can change the plugins folder as well: the installer takes the
        // current paths plus the chosen file and returns a set from which both rows are refilled.
        // The dispatcher row keeps its text.
        const FrontendPaths p = installer_->with_attract_cfg_chosen(frontend_paths(), *chosen);
        fill(ROW_CFG, p.attract_cfg);
        fill(ROW_PLUGINS, p.plugins_dir);
    } else if (row == ROW_PLUGINS) {
        const auto chosen = d.open_folder("Select Attract plugins folder");
        if (!chosen) return;
        fill(ROW_PLUGINS, *chosen);
    } else {
        // The last branch takes any row that is not one of the two above, which here means the
        // dispatcher. Its filters come as pairs and are repacked into the dialog's own type.
        std::vector<FileFilter> filters;
        for (const auto& [name, patterns] : dispatcher_file_filters()) filters.push_back({name, patterns});
        const auto chosen = d.open_file(DIALOG_PICK_DISPATCHER, filters);
        if (!chosen) return;
        fill(ROW_DISPATCHER, *chosen);
    }
    _save_frontend_settings();
}

// Shows an outcome in a fixed order, with the dialog last, so the labels already hold the new text
// when it opens. Without a status the status line keeps its old text, but the notes are rewritten
// on each call, so an outcome without notes clears the previous ones.
void ControllerConfigTab::show_outcome(const FrontendOutcome& out) {
    if (out.status) show_whole(label("frontend_status"), q(*out.status));
    if (auto* l = label("frontend_notes")) {
        std::string text;
        for (const auto& n : out.notes) text += (text.empty() ? "" : "\n") + n;
        show_whole(l, q(text));
    }
    if (!out.error.empty()) {
        // A failure past the checks has no box of its own: it goes to the
        // error output and the runtime error log, and the steps done stay done.
        std::cerr << "Frontend install error: " << out.error << std::endl;
        // The error and the box are tested separately, so one outcome can be both logged and shown
        // in a dialog. An outcome without a title is logged under the fallback name.
        host_._log_runtime_error(out.title.empty() ? "Frontend Install" : out.title, out.error);
    }
    if (out.box == FrontendOutcome::Box::INFO) host_.dialogs().information(out.title, out.message);
    else if (out.box == FrontendOutcome::Box::ERROR) host_.dialogs().error(out.title, out.message);
}

void ControllerConfigTab::_install_vexbridge_attract() {
    if (!installer_) return;
    show_outcome(installer_->_install_vexbridge_attract(frontend_paths()));
}

// The installer receives the stored backup path and two callbacks through which it can ask the
// operator, so it needs no knowledge of the dialogs. The stored path is read on each click, so it
// reflects a backup recorded since the tab was built.
void ControllerConfigTab::_restore_attract_cfg() {
    if (!installer_) return;
    const std::string stored = setting_text(state_.settings.values, KEY_ATTRACT_CFG_BACKUP_PATH);
    const BackupChooser choose = [this](const fs::path& start_dir) {
        // The pattern ends in a star because backups carry a suffix after the extension, such as
        // attract.cfg.bak- and a time; a plain *.cfg filter would hide them.
        return host_.dialogs().open_file(DIALOG_PICK_BACKUP, {{"CFG", "*.cfg*"}, {"All files", "*.*"}},
                                         path_to_utf8(start_dir));
    };
    // A backup whose name does not say what it copies: the operator names the file.
    const RestoreTargetChooser choose_target = [this](const fs::path& backup, const std::vector<fs::path>& files) {
        std::optional<fs::path> none;
        // Yes and No can stand for exactly two files, so with any other number the answer is "no
        // target" and no question is asked.
        if (files.size() != 2) return none;
        const std::string question = "Which file is " + path_to_utf8(backup) + " a copy of?\n\nYes: restore " +
                                     path_to_utf8(files[0]) + "\nNo: restore " + path_to_utf8(files[1]) +
                                     "\nCancel: restore nothing";
        switch (host_.dialogs().ask_yes_no_cancel(TITLE_RESTORE, question)) {
            case Dialogs::Answer::yes: return std::optional<fs::path>(files[0]);
            case Dialogs::Answer::no: return std::optional<fs::path>(files[1]);
            // Cancel leaves the switch and ends in the same empty result as a wrong number of
            // files.
            case Dialogs::Answer::cancel: break;
        }
        return none;
    };
    show_outcome(installer_->_restore_attract_cfg(frontend_paths(), stored, choose, choose_target));
}

}  // namespace vx::app

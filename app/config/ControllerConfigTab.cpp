/*
 * Builds the tab's two columns and keeps the controller form, its widgets and the deck's state in
 * step. build() has to run first, since it makes form_; before that, setting a value, saving and
 * the summary do nothing or give an empty result. A choice in a widget goes to form_->set, and the
 * form's changed callback carries values back to the deck, the widget and the summary. Saving
 * works on copies in a SaveJob, whose done step updates the deck's record and the status. Widgets
 * are found again by key or name through maps of QPointer.
 */
#include "ControllerConfigTab.hpp"
#include "whole_text_label.hpp"

#include <initializer_list>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "AppState.hpp"
#include "app_settings.hpp"
#include "Dialogs.hpp"
#include "ModernButton.hpp"
#include "config_widgets.hpp"
#include "controller_config.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"
#include "vx_theme.hpp"

namespace vx::app {

using namespace config_ui;

ControllerConfigTab::ControllerConfigTab(TabHost& host) : AppTab(host) {}

// The deck must not go on using the values of a form that is gone. Without a form, build() never
// set them, so they are left alone.
ControllerConfigTab::~ControllerConfigTab() {
    if (form_) state_.deck.controller_form = nullptr;
}

void ControllerConfigTab::build(QWidget* frame) {
    AppTab::build(frame);
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(16, 8, 16, 6);

    auto* head = new QHBoxLayout();
    head->addWidget(text_label(frame, "CONTROLLER CONFIG", 14, true, "SYS"));
    head->addWidget(text_label(frame, "Tell us what hardware you have installed", 9, false, "TEXT_DIM"));
    head->addStretch(1);
    outer->addLayout(head);

    auto* body = new QHBoxLayout();
    QGroupBox* config = panel(frame, "CONFIGURATION", "P1");
    QGroupBox* settings = panel(frame, "APP SETTINGS", "SYS");
    // The columns share the width 3 : 2 whatever their contents ask for: a
    // long text in one of them wraps there instead of squeezing the other.
    for (QGroupBox* column : {config, settings}) {
        QSizePolicy p = column->sizePolicy();
        p.setHorizontalPolicy(QSizePolicy::Ignored);
        column->setSizePolicy(p);
    }
    body->addWidget(config, 3);
    body->addWidget(settings, 2);
    outer->addLayout(body, 1);

    // The column's variables come first: the form's external-files box and
    // the summary's first computation both read them.
    auto* settings_col = new QVBoxLayout(settings);
    settings_col->addWidget(build_app_settings(settings));
    settings_col->addStretch(1);

    // The rows read form_->vars() while they are being made, so the form has to exist before
    // build_form_rows runs.
    form_ = std::make_unique<ControllerForm>(state_.deck.controller_config);
    // The form's rows keep their own heights, apart from the SUMMARY beside
    // them: a taller summary or status must not spread the rows out. The
    // external files and front-ends boxes take the panel's whole width
    // below both, where their entries and buttons have room at 3 : 2.
    auto* config_col = new QVBoxLayout(config);
    config_col->setSpacing(2);
    auto* config_row = new QHBoxLayout();
    config_col->addLayout(config_row);
    auto* form = new QWidget(config);
    form->setObjectName("controller_form");
    auto* form_col = new QVBoxLayout(form);
    form_col->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(4);
    form_col->addLayout(grid);
    form_col->addStretch(1);
    config_row->addWidget(form, 3);
    build_form_rows(config, grid, config_row, config_col);

    // The deck and the input test count buttons from what the form shows.
    state_.deck.controller_form = form_->vars();
    // Assigned once the rows exist, because it looks their widgets up by key. It updates the deck
    // first, then the one widget of that key, then the summary. This also brings a widget up to
    // date when the value was set from code, as through set_controller_var, and not by the user.
    form_->changed = [this](const std::string& key) {
        state_.deck.controller_form = form_->vars();
        if (auto* box = chooser(key)) show_choice(box, form_->vars()[key].get<std::string>());
        if (auto* c = check(key)) {
            // Without the blocker, setChecked would emit toggled, and its handler would call
            // form_->set again from inside the form's own notification.
            const QSignalBlocker block(c);
            c->setChecked(form_->vars()[key].get<bool>());
        }
        _controller_update_summary();
    };
    _controller_update_summary();
}

// Fills the grid's rows 0 to 6, puts the SUMMARY panel into `beside` and the two file boxes into
// `below`. The bind helpers tie a widget to a form key in both directions: the widget shows the
// form's value, and its signal writes back. The maps they fill are what chooser() and check()
// search later.
void ControllerConfigTab::build_form_rows(QWidget* box, QGridLayout* grid, QBoxLayout* beside, QBoxLayout* below) {
    const auto row_caption = [&](int row, const char* text) {
        grid->addWidget(text_label(box, text, 9, true, "TEXT"), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    };
    // The key must name a form field with choices, since the field pointer is used unchecked, and
    // its value must be a string. The items and the current choice are set before the signal is
    // connected, so filling the box does not write to the form. With the chooser as the
    // connection's context, the handler goes away together with the widget.
    const auto bind_chooser = [&](QComboBox* c, const std::string& key) {
        const ControllerFormField* f = controller_form_field(key);
        for (const auto& v : f->choices) c->addItem(q(v));
        c->setObjectName(q(key));
        show_choice(c, form_->vars()[key].get<std::string>());
        QObject::connect(c, &QComboBox::currentTextChanged, c, [this, key](const QString& text) {
            guarded("controller field " + key, [&] { form_->set(key, text.toStdString()); });
        });
        choosers_[key] = c;
        return c;
    };
    // As with the choosers, the starting state is set before the connection, so it does not count
    // as a change by the user. The key's value must be a boolean.
    const auto bind_switch = [&](QCheckBox* c, const std::string& key) {
        c->setObjectName(q(key));
        c->setChecked(form_->vars()[key].get<bool>());
        QObject::connect(c, &QCheckBox::toggled, c, [this, key](bool on) {
            guarded("controller switch " + key, [&] { form_->set(key, on); });
        });
        checks_[key] = c;
        return c;
    };
    const auto simple_row = [&](int row, const char* caption_text, const std::string& key) {
        row_caption(row, caption_text);
        grid->addWidget(bind_chooser(read_only_chooser(box), key), row, 1, Qt::AlignLeft);
    };
    // Short choosers share a line, each after its own caption, so the form
    // keeps to the height of the 720-pixel minimum.
    const auto shared_row = [&](int row, std::initializer_list<std::pair<const char*, const char*>> fields) {
        auto* line = new QWidget(box);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        bool first = true;
        // The first caption goes into the grid's column 0, in line with the other rows' captions;
        // the later ones stand inside the shared line. In row 2, "Players" is in column 0, while
        // "Max Players" comes after the first chooser and 12 pixels of space.
        for (const auto& [caption_text, key] : fields) {
            if (first) row_caption(row, caption_text);
            else {
                h->addSpacing(12);
                h->addWidget(text_label(line, caption_text, 9, true, "TEXT"));
            }
            h->addWidget(bind_chooser(read_only_chooser(line), key));
            first = false;
        }
        grid->addWidget(line, row, 1, Qt::AlignLeft);
    };

    row_caption(0, "Controller");
    auto* type_row = new QWidget(box);
    auto* type_layout = new QHBoxLayout(type_row);
    type_layout->setContentsMargins(0, 0, 0, 0);
    type_layout->addWidget(bind_chooser(read_only_chooser(type_row), "controller_type"));
    auto* firmware = action_button(type_row, "FIRMWARE...", "SURFACE_LIGHT", "white",
                                   [this] { _open_controller_firmware(); });
    buttons_["FIRMWARE..."] = firmware;
    type_layout->addWidget(firmware);
    grid->addWidget(type_row, 0, 1, Qt::AlignLeft);

    simple_row(1, "Style", "controller_style");
    shared_row(2, {{"Players", "players"}, {"Max Players", "max_players"}});
    simple_row(3, "Buttons/Player", "buttons_per_player");

    row_caption(4, "Buttons by player");
    auto* per_player = new QWidget(box);
    auto* pp = new QHBoxLayout(per_player);
    pp->setContentsMargins(0, 0, 0, 0);
    // The keys are put together from the player's number, buttons_per_player_p1 to
    // buttons_per_player_p4, and must match the form's field names.
    for (int p = 1; p <= 4; ++p) {
        pp->addWidget(text_label(per_player, "P" + std::to_string(p), 9, false, "TEXT"));
        pp->addWidget(bind_chooser(read_only_chooser(per_player), "buttons_per_player_p" + std::to_string(p)));
    }
    grid->addWidget(per_player, 4, 1, Qt::AlignLeft);

    shared_row(5, {{"Sticks/Player", "sticks_per_player"},
                   {"Triggers/Player", "triggers_per_player"},
                   {"D-Pad/Player", "dpad_per_player"}});
    // The three switches stand in one column beside EXTRAS: one row of the
    // form for four, so the whole form fits the 720-pixel minimum.
    auto* switches = new QWidget(box);
    auto* switch_col = new QVBoxLayout(switches);
    switch_col->setContentsMargins(0, 0, 0, 0);
    switch_col->addWidget(bind_switch(switch_box(switches, "Include START buttons"), "include_start"));
    switch_col->addWidget(bind_switch(switch_box(switches, "Include COIN buttons"), "include_coin"));
    switch_col->addWidget(bind_switch(switch_box(switches, "Buttons are LED enabled"), "led_enabled"));
    switch_col->addStretch(1);

    QGroupBox* extras = panel(box, "EXTRAS", "TEXT_DIM");
    auto* eg = new QGridLayout(extras);
    const std::pair<const char*, const char*> extra_switches[] = {
        {"Trackball", "trackball"},           {"Spinner", "spinner"},
        {"L Flipper", "pinball_left_flipper"}, {"L Nudge", "pinball_left_nudge"},
        {"R Flipper", "pinball_right_flipper"}, {"R Nudge", "pinball_right_nudge"},
    };
    // Two switches to a row: i / 2 is the row and i % 2 the column, so index 3, "L Nudge", lands
    // in row 1, column 1. The bound 6 must follow the length of the table above.
    for (int i = 0; i < 6; ++i)
        eg->addWidget(bind_switch(switch_box(extras, extra_switches[i].first), extra_switches[i].second), i / 2, i % 2);
    auto* flags = new QHBoxLayout();
    flags->addWidget(switches);
    flags->addWidget(extras, 1);
    // Spans both grid columns, so the switches and EXTRAS are not held to the width of the chooser
    // column.
    grid->addLayout(flags, 6, 0, 1, 2);

    auto* files = new QWidget(box);
    auto* files_row = new QHBoxLayout(files);
    files_row->setContentsMargins(0, 0, 0, 0);
    files_row->addWidget(build_external_game_files(files, 380), 1);
    files_row->addWidget(build_frontend_integration(files, 380), 1);

    QGroupBox* summary = panel(box, "SUMMARY", "SUCCESS");
    auto* sc = new QVBoxLayout(summary);
    sc->setContentsMargins(8, 4, 8, 4);
    auto* text = status_label(summary, "", 9, "TEXT");
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setObjectName("controller_summary");
    labels_["controller_summary"] = text;
    // The summary gives way to a status below it (see the status): its lines
    // scroll then.
    QWidget* summary_place = status_box(text, 40);
    sc->addWidget(summary_place, 1);
    auto* foot = new QHBoxLayout();
    auto* save = action_button(summary, "SAVE CONFIG", "SYS", "black", [this] { save_controller_config(); });
    auto* reload = action_button(summary, "RELOAD", "SURFACE_LIGHT", "white", [this] { _controller_reload(); });
    buttons_["SAVE CONFIG"] = save;
    buttons_["RELOAD"] = reload;
    auto* status = status_label(summary, "", 9, "TEXT_DIM");
    status->setObjectName("controller_status");
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labels_["controller_status"] = status;
    foot->addWidget(save, 0, Qt::AlignTop);
    foot->addWidget(reload, 0, Qt::AlignTop);
    foot->addStretch(1);
    sc->addLayout(foot);
    // The status has the panel's width below the buttons (beside them a
    // failure's reason had a few letters a line) and takes the summary's
    // room, up to six lines; a longer one scrolls in its box, so the column
    // never grows taller than the window's 720-pixel minimum allows.
    QWidget* status_place = status_box(status, 6);
    // Ignored keeps a long status from asking for more width, which would push the form aside;
    // height for width lets the layout ask how tall the text gets once it wraps at the width it
    // has.
    QSizePolicy status_policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_policy.setHeightForWidth(true);
    status_place->setSizePolicy(status_policy);
    sc->addWidget(status_place);
    // The two boxes are linked only if the status box really is a TextBox; otherwise each keeps
    // its own height.
    if (auto* status_text = dynamic_cast<TextBox*>(status_place))
        status_text->take_room_from(dynamic_cast<TextBox*>(summary_place));
    beside->addWidget(summary, 2);
    // A taller window leaves its room below them, not between the form and
    // the boxes.
    below->addWidget(files);
    below->addStretch(1);
}

// ---------------------------------------------------------------- form

std::optional<json> ControllerConfigTab::controller_vars() const {
    // Nothing, rather than an empty object, tells the caller that the tab has not been built.
    if (!form_) return std::nullopt;
    return form_->vars();
}

void ControllerConfigTab::_controller_update_summary() {
    if (!form_) return;
    show_whole(label("controller_summary"), q(form_->summary()));
}

// Computed from the form and not read from the label, so it is right even when the label is out of
// date.
std::string ControllerConfigTab::summary_text() const { return form_ ? form_->summary() : std::string(); }

// The summary is refreshed here as well, so it does not depend on the form calling `changed` for
// this value. Before build() the value is dropped, not kept for later.
void ControllerConfigTab::set_controller_var(const std::string& key, const json& value) {
    if (!form_) return;
    form_->set(key, value);
    _controller_update_summary();
}

std::string ControllerConfigTab::controller_summary() {
    _controller_update_summary();
    return summary_text();
}

// Saves the form as it stands at this moment; edits made while the save waits are not part of it.
// The write step gets everything it needs by value or shared pointer and touches neither `this`
// nor state_, which must stay so because it may run on a worker. Only `waiting` and `done` reach
// back into the tab, after checking that it still exists.
void ControllerConfigTab::save_controller_config() {
    if (!form_) return;
    // The write works on copies: it may end on a worker, after waiting for
    // another program's writer lock, while the form stays in use.
    const json vars = form_->vars();
    const std::filesystem::path file = state_.paths.controller_config_file;
    // Shared because the job can outlive this call: the write step fills both, and the done step
    // reads them afterwards. The deck's own record stays untouched until the outcome is known.
    auto result = std::make_shared<ControllerSaveResult>();
    auto record = std::make_shared<json>(state_.deck.controller_config);
    SaveJob job;
    job.file = file;
    // An empty string reports success, anything else is the reason for the failure. The name is
    // qualified because the member function of the same name would otherwise hide the free one.
    job.write = [vars, file, result, record] {
        *result = vx::app::save_controller_config(&vars, *record, file);
        return result->ok ? std::string() : result->status;
    };
    // Another program's lock can be held for longer than the tab lives, so the weak token from
    // alive() is checked before any member is used.
    job.waiting = [this, life = alive()](const std::filesystem::path& held) {
        if (!life.expired()) set_status(save_waiting_text(held));
    };
    // Touches widgets and the deck's state, so it has to run on the GUI thread. The deck takes the
    // new record only after a successful write, and a failed one leaves the earlier record in
    // place. When nothing was attempted the status keeps its text. A failure after waiting goes
    // through save_failed_text, since the waiting message has been shown in the meantime; an
    // immediate failure shows its own status.
    job.done = [this, life = alive(), result, record](const SaveOutcome& outcome) {
        if (life.expired()) return;
        if (result->ok) state_.deck.controller_config = *record;
        if (!result->attempted) return;
        set_status(outcome.waited && !result->ok ? save_failed_text(result->status) : result->status);
    };
    run_save(state_.saves.get(), std::move(job));
}

// The deck's record is replaced first, and the form is then loaded from that same record, so both
// start from one reading of the file.
void ControllerConfigTab::_controller_reload() {
    state_.deck.controller_config = load_controller_config(state_.paths.controller_config_file);
    if (form_) form_->reload(state_.deck.controller_config);
    set_status("Reloaded.");
    _refresh_lumora_startup_status();
}

// Finds the page in two steps: the controller type leads to its definition, which names a setting,
// and that setting holds the address. If either step gives nothing, the user gets a message and no
// browser is started.
void ControllerConfigTab::_open_controller_firmware() {
    const std::string type = trim(form_ ? form_->vars()["controller_type"].get<std::string>() : std::string());
    std::string label_text = type, setting;
    // The comma keeps both assignments under the if. A type without a definition keeps its raw key
    // as the label and has no setting, so the message below leaves out the hint about the settings
    // file.
    for (const auto& d : CONTROLLER_DEFS())
        if (d.key == type) label_text = d.label, setting = d.firmware_setting;
    const std::string page = setting.empty() ? std::string() : trim(setting_text(state_.settings.values, setting));
    if (page.empty()) {
        std::string text = "No firmware site configured for: " + label_text;
        if (!setting.empty())
            text += "\n\nSet \"" + setting + "\" in " + path_to_utf8(state_.paths.settings_file.filename()) +
                    " to the address of its firmware page.";
        host_.dialogs().information("Firmware", text);
        return;
    }
    // The address comes from a setting the user can edit, so a refusal or a failed start is
    // reported together with the address.
    if (!host_._open_vendor_url(page)) host_.dialogs().error("Firmware", "Failed to open:\n" + page);
}

// ---------------------------------------------------------------- shared bits

void ControllerConfigTab::set_status(const std::string& text) {
    show_whole(label("controller_status"), q(text));
    // The tooltip carries the whole text too, as a long status may have to scroll in its box. The
    // label is missing before build().
    if (auto* l = label("controller_status")) l->setToolTip(q(text));
}

std::string ControllerConfigTab::controller_status() const {
    auto* l = label("controller_status");
    return l ? l->text().toStdString() : std::string();
}

// Gives nullptr for an unknown key and also for a widget Qt has already destroyed, because the
// QPointer clears itself then. Callers must test the result. Using find instead of operator[]
// keeps a lookup from adding an empty entry; the four lookups below work the same way.
QComboBox* ControllerConfigTab::chooser(const std::string& key) const {
    auto it = choosers_.find(key);
    return it == choosers_.end() ? nullptr : it->second.data();
}

QCheckBox* ControllerConfigTab::check(const std::string& key) const {
    auto it = checks_.find(key);
    return it == checks_.end() ? nullptr : it->second.data();
}

QLineEdit* ControllerConfigTab::path_entry(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.data();
}

QLabel* ControllerConfigTab::label(const std::string& name) const {
    auto it = labels_.find(name);
    return it == labels_.end() ? nullptr : it->second.data();
}

// Buttons are filed under their caption, such as "SAVE CONFIG" or "FIRMWARE...", so a changed
// caption needs its map key and its callers checked too.
ModernButton* ControllerConfigTab::button(const std::string& name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second.data();
}

}  // namespace vx::app

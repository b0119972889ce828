// The APP SETTINGS column and the EXTERNAL GAME FILES box of the CONTROLLER
// CONFIG tab: every control saves the settings this view changed, and the
// column follows what other views save.

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "external_game_files.hpp"
#include "game_library.hpp"
#include "AppState.hpp"
#include "ControllerConfigTab.hpp"
#include "Dialogs.hpp"
#include "ModernButton.hpp"
#include "Theme.hpp"
#include "app_settings.hpp"
#include "app_settings_rules.hpp"
#include "config_widgets.hpp"
#include "guarded.hpp"
#include "lumora_launcher.hpp"
#include "serial_port_text.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"
#include "vx_theme.hpp"

namespace vx::app {

using namespace config_ui;

namespace {

// Each key must be a switch in app_config_keys, because the checkbox builders read its variable
// with get<bool>, which throws on a text.
struct SwitchRow {
    const char* key;
    const char* caption;
};

const SwitchRow START_SWITCHES[] = {
    {"skip_splash", "Skip splash screen"},
    {"skip_startup_sound", "Skip startup WAV"},
    {"auto_launch_lumora", "Prompt to start Lumora if offline"},
    {"card_outlines_enabled", "Show card outlines"},
    {"tray_enabled", "Enable tray icon"},
    {"fx_editor_video_enabled", "FX tab: play intro video"},
    {"fx_editor_video_audio_enabled", "FX tab: play intro audio"},
};

const SwitchRow EXTERNAL_SWITCHES[] = {
    {"external_game_files_enabled", "Use external Colors.ini / controls.xml (no DB import)"},
    {"external_game_files_include_in_library", "Include external-only games in game lists"},
    {"external_game_files_prefer_external", "Prefer external colors over database"},
};

// A missing key or a value that is not a string reads as "", so callers can compare and display
// the result without checking the type first.
std::string var_text(const json& vars, const std::string& key) {
    const auto it = vars.find(key);
    return it != vars.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Loads the variables first, then creates the controls from them and registers each under a name
// in checks_, labels_, buttons_ or choosers_. The refresh and follow methods find their widgets
// through those names. build_external_game_files reads the same variables as bools, so it has to
// run after this method.
QWidget* ControllerConfigTab::build_app_settings(QWidget* parent) {
    app_vars_ = app_config_vars_from(state_.settings.values);
    const PresetMap& presets = state_.effects.preset_map;
    const std::string offered = offered_preset_id(presets, var_text(app_vars_, "effects_preset_id"));
    // A preset the chooser does not offer is replaced at the next save.
    if (offered != var_text(app_vars_, "effects_preset_id")) changed_keys_.insert("effects_preset_id");
    app_vars_["effects_preset_id"] = offered;

    auto* col = new QWidget(parent);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    const auto add_switch = [&](QWidget* into, QLayout* layout, const SwitchRow& row, std::function<void()> then) {
        auto* c = switch_box(into, row.caption);
        // The initial state is set before the signal is connected; the other way round, building a
        // ticked box would mark its key as changed and start a save.
        c->setChecked(app_vars_[row.key].get<bool>());
        // The handler needs its own copy of the key, since it outlives the row it was built from;
        // the effects switch below passes a temporary row.
        const std::string key = row.key;
        QObject::connect(c, &QCheckBox::toggled, c, [this, key, then](bool on) {
            guarded("app setting " + key, [&] {
                // The variable and its mark must both be in place before `then` runs, because the
                // save it starts reads the value from app_vars_ and the key from changed_keys_.
                app_vars_[key] = on;
                changed_keys_.insert(key);
                then();
            });
        });
        checks_[key] = c;
        layout->addWidget(c);
    };
    for (const auto& row : START_SWITCHES) add_switch(col, v, row, [this] { _save_app_settings(); });

    QGroupBox* port_box = panel(col, "CONTROL DECK PORT", "SYS");
    auto* pg = new QGridLayout(port_box);
    pg->addWidget(text_label(port_box, "Driver port:", 9, true), 0, 0);
    auto* port_row = new QHBoxLayout();
    auto* port_label = text_label(port_box, "", 9, false, "TEXT", true);
    port_label->setObjectName("driver_port_label_var");
    labels_["driver_port_label_var"] = port_label;
    port_row->addWidget(port_label);
    auto* select = action_button(port_box, "SELECT...", "SURFACE_LIGHT", "white", [this] { host_.prompt_for_port(); });
    buttons_["SELECT..."] = select;
    port_row->addWidget(select);
    port_row->addStretch(1);
    pg->addLayout(port_row, 0, 1);

    pg->addWidget(text_label(port_box, "LED layout:", 9, true), 1, 0);
    auto* layout_box = read_only_chooser(port_box);
    layout_box->setObjectName("lumora_layout_var");
    for (const auto& l : LED_LAYOUTS()) layout_box->addItem(q(l.label));
    show_choice(layout_box, initial_layout_label(state_.settings.values));
    // Qt emits activated for a user's pick and not for a change made by code, so showing a stored
    // layout does not save or contact the driver. The text of the picked item is the label that
    // led_layout_of looks up.
    QObject::connect(layout_box, &QComboBox::activated, layout_box, [this, layout_box](int) {
        guarded("LED layout choice", [&] { _apply_lumora_layout(layout_box->currentText().toStdString()); });
    });
    choosers_["lumora_layout_var"] = layout_box;
    pg->addWidget(layout_box, 1, 1, Qt::AlignLeft);

    pg->addWidget(text_label(port_box, "Baud:", 9, true), 2, 0);
    auto* baud_box = read_only_chooser(port_box);
    baud_box->setObjectName("lumora_baud_var");
    for (const auto& b : BAUD_CHOICES()) baud_box->addItem(q(b));
    show_choice(baud_box, initial_baud_choice(state_.settings.values));
    QObject::connect(baud_box, &QComboBox::activated, baud_box, [this, baud_box](int) {
        guarded("baud choice", [&] { _apply_lumora_baud(baud_box->currentText().toStdString()); });
    });
    choosers_["lumora_baud_var"] = baud_box;
    pg->addWidget(baud_box, 2, 1, Qt::AlignLeft);

    pg->addWidget(text_label(port_box, "Quick:", 9, true), 3, 0);
#ifdef _WIN32
    auto* quick = new QHBoxLayout();
    for (const char* com : {"COM3", "COM4"}) {
        const std::string port = com;
        auto* b = action_button(port_box, std::string("USE ") + com, "SURFACE_LIGHT", "white",
                                [this, port] { _quick_set(port); });
        buttons_[std::string("USE ") + com] = b;
        quick->addWidget(b);
    }
    quick->addStretch(1);
    pg->addLayout(quick, 3, 1);
#endif
    v->addWidget(port_box);

    add_switch(col, v, {"effects_enabled", "Enable default effects engine"}, [this] { _save_app_settings(); });

    v->addWidget(text_label(col, "Default effects preset", 9, true));
    auto* preset_box = read_only_chooser(col);
    preset_box->setObjectName("effects_preset_name_var");
    for (const auto& c : preset_choices(presets)) preset_box->addItem(q(c.name));
    show_choice(preset_box, preset_name_of(presets, var_text(app_vars_, "effects_preset_id")));
    // The index is not needed: save_app_settings reads the chosen name back from this box and
    // turns it into a preset id.
    QObject::connect(preset_box, &QComboBox::activated, preset_box,
                     [this](int) { guarded("effects preset choice", [&] { _save_app_settings(); }); });
    choosers_["effects_preset_name_var"] = preset_box;
    v->addWidget(preset_box);
    auto* desc = text_label(col, "", 9, false, "SYS");
    desc->setWordWrap(true);
    desc->setMaximumWidth(280);
    desc->setObjectName("effects_preset_desc_var");
    labels_["effects_preset_desc_var"] = desc;
    v->addWidget(desc);
    // The description label has to be registered before this call, which looks it up by name and
    // does nothing without it.
    _refresh_preset_description();

    auto* line = new QFrame(col);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("background: %1;").arg(q(color("SURFACE_LIGHT"))));
    v->addWidget(line);

    QGroupBox* startup = panel(col, "LUMORA STARTUP SERVICE", "P1");
    auto* sg = new QVBoxLayout(startup);
    auto* status_row = new QHBoxLayout();
    status_row->addWidget(text_label(startup, "Status:", 9, true));
    auto* status = text_label(startup, "Checking...", 9, true);
    status->setObjectName("lumora_startup_status_lbl");
    labels_["lumora_startup_status_lbl"] = status;
    status_row->addWidget(status);
    status_row->addStretch(1);
    sg->addLayout(status_row);
    auto* cmd = text_label(startup, "Checking...", 8, false, "TEXT_DIM", true);
    cmd->setWordWrap(true);
    cmd->setObjectName("lumora_startup_cmd_var");
    labels_["lumora_startup_cmd_var"] = cmd;
    sg->addWidget(cmd);
    auto* startup_buttons = new QHBoxLayout();
    // Install and remove both end with a refresh, so the status, the command line and the enabled
    // buttons show the state after the action.
    buttons_["INSTALL"] = action_button(startup, "INSTALL", "SUCCESS", "black", [this] {
        host_._install_lumora_startup();
        _refresh_lumora_startup_status();
    });
    buttons_["REMOVE"] = action_button(startup, "REMOVE", "DANGER", "white", [this] {
        host_._remove_lumora_startup();
        _refresh_lumora_startup_status();
    });
    buttons_["REFRESH"] =
        action_button(startup, "REFRESH", "SURFACE_LIGHT", "white", [this] { _refresh_lumora_startup_status(); });
    for (const char* b : {"INSTALL", "REMOVE", "REFRESH"}) startup_buttons->addWidget(buttons_[b]);
    startup_buttons->addStretch(1);
    sg->addLayout(startup_buttons);
    v->addWidget(startup);

    _refresh_driver_port_label();
    _refresh_lumora_startup_status();
    // Both connections use the column as their context object, so Qt drops them when the column is
    // destroyed and no event reaches its handlers afterwards.
    QObject::connect(&host_.events(), &AppEvents::settings_changed, col, [this](const std::vector<std::string>& keys) {
        guarded("APP SETTINGS following the settings", [&] { follow_settings(keys); });
    });
    QObject::connect(&host_.events(), &AppEvents::effects_switch_changed, col, [this](bool on) {
        guarded("APP SETTINGS effects switch", [&] { set_app_config_var("effects_enabled", on); });
    });
    return col;
}

// Builds its controls from the variables loaded by build_app_settings. A toggled switch is saved
// and applied at once, while a typed path just marks its key and waits for the next save, so
// half-typed paths are not stored on each keystroke. RELOAD NOW runs the same apply step and
// therefore also stores a waiting path.
QWidget* ControllerConfigTab::build_external_game_files(QWidget* parent, int wrap) {
    QGroupBox* box = panel(parent, "EXTERNAL GAME FILES", "SYS");
    auto* v = new QVBoxLayout(box);
    for (const auto& row : EXTERNAL_SWITCHES) {
        auto* c = switch_box(box, row.caption);
        c->setChecked(app_vars_[row.key].get<bool>());
        const std::string key = row.key;
        QObject::connect(c, &QCheckBox::toggled, c, [this, key](bool on) {
            guarded("external game files switch", [&] {
                app_vars_[key] = on;
                changed_keys_.insert(key);
                _apply_external_game_files();
            });
        });
        checks_[key] = c;
        v->addWidget(c);
    }
    const std::pair<const char*, const char*> rows[] = {{"Colors.ini", "external_colors_ini_path"},
                                                        {"controls.xml", "external_controls_xml_path"}};
    auto* grid = new QGridLayout();
    int r = 0;
    for (const auto& [caption, key] : rows) {
        grid->addWidget(text_label(box, caption, 9, true), r, 0);
        auto* entry = new QLineEdit(q(var_text(app_vars_, key)), box);
        entry->setObjectName(key);
        const std::string k = key;
        // Typing only changes the variable; the next save of the column takes it.
        QObject::connect(entry, &QLineEdit::textChanged, entry, [this, k](const QString& t) {
            app_vars_[k] = t.toStdString();
            changed_keys_.insert(k);
        });
        entries_[key] = entry;
        grid->addWidget(entry, r, 1);
        auto* browse = action_button(box, "BROWSE", "SURFACE_LIGHT", "white", [this, k] { _browse_external(k); });
        buttons_[std::string("BROWSE ") + caption] = browse;
        grid->addWidget(browse, r, 2);
        ++r;
    }
    v->addLayout(grid);
    auto* status = text_label(box, "—", 8, false, "SYS", true);
    status->setWordWrap(true);
    status->setMaximumWidth(wrap);
    status->setObjectName("external_game_files_status_var");
    labels_["external_game_files_status_var"] = status;
    v->addWidget(status);
    auto* reload = action_button(box, "RELOAD NOW", "SURFACE_LIGHT", "white", [this] { _apply_external_game_files(); });
    buttons_["RELOAD NOW"] = reload;
    v->addWidget(reload, 0, Qt::AlignLeft);
    _refresh_external_status_label();
    return box;
}

// ---------------------------------------------------------------- saving

void ControllerConfigTab::_save_app_settings() { save_app_settings(); }

// Writes the marked keys through the store, then applies the variables to the theme, the external
// game files and the effects engine whatever the outcome of the write. It returns true only when
// the store reports the save as done at once. A waiting save returns false, and after_saved is
// then left to the callback given to the store. With no variables loaded it returns false and does
// nothing.
bool ControllerConfigTab::save_app_settings(std::function<void()> after_saved) {
    if (app_vars_.empty()) return false;
    // Read before the store receives the new values, so the later test can tell a switch just
    // turned on from one that was on already. Stored off and now ticked leads to the offer to
    // start the service; stored on does not.
    const bool auto_launch_before = setting_is_on(state_.settings.values, "auto_launch_lumora", true);
    const PresetMap& presets = state_.effects.preset_map;
    std::string preset_id = var_text(app_vars_, "effects_preset_id");
    // The chooser is the source of the preset here, because picking an entry does not touch the
    // variable itself. A shown name that matches no preset keeps the current id.
    if (auto* box = chooser("effects_preset_name_var"))
        preset_id = preset_id_of_name(presets, box->currentText().toStdString(), preset_id);
    // Marks the preset only when the id really differs, so a save started by another control does
    // not write the preset back over a value stored elsewhere.
    if (preset_id != var_text(app_vars_, "effects_preset_id")) changed_keys_.insert("effects_preset_id");
    app_vars_["effects_preset_id"] = preset_id;

    const json data = app_settings_to_write(app_vars_, changed_keys_);
    // The marks are dropped once their values are copied into data. Clearing before the write also
    // means that a mark set while the save runs survives for the next one.
    changed_keys_.clear();
    // The session runs on the new values even when the file could not take
    // them (they go into its next save); every view hears of them.
    SettingsStore::Saved saved;
    if (!data.empty()) {
        // The outcome may arrive after this tab is gone, so the callback holds a life token and
        // checks it before touching `this`. It owns a copy of after_saved, which may have to
        // outlast the present call.
        auto told = [this, life = alive(), after_saved](const SaveOutcome& outcome) {
            if (life.expired()) return;
            set_status(outcome.saved ? "App settings saved." : save_failed_text("Save failed: " + outcome.error));
            if (outcome.saved && after_saved) after_saved();
        };
        saved = state_.settings.save(data, SettingsStore::OnFailure::caller_tells, std::move(told));
    }
    using State = SettingsStore::Saved::State;

    guarded("card outlines", [&] {
        host_.theme()._apply_card_outline_setting(host_.window(), app_vars_["card_outlines_enabled"].get<bool>());
    });
    // The lists follow the rebuilt catalogue themselves, each keeping its
    // highlighted game: no list reselects its first row or runs its
    // selection handler, so unsaved deck edits are not replaced.
    guarded("external game files after a settings save", [&] { follow_external_game_files(state_, host_.events()); });
    _refresh_external_status_label();

    // The offer is put off by 150 ms, so it runs from the event loop after the present handler has
    // returned. Using frame_ as the context cancels the call if the frame is destroyed in that
    // time, and without a frame no offer is scheduled.
    if (app_vars_["auto_launch_lumora"].get<bool>() && !auto_launch_before && frame_) {
        QTimer::singleShot(150, frame_, [this] {
            guarded("service check after the setting", [&] { host_._offer_start_lumora_if_offline("settings", true); });
        });
    }

    state_.effects.enabled = app_vars_["effects_enabled"].get<bool>();
    state_.effects.preset_id = preset_id;
    guarded("effects preset", [&] { host_.effects()._apply_effects_preset(preset_id); });

    _refresh_preset_description();
    // Reported last, so the result of the save is the message set after the steps above have run.
    // When nothing was marked, `saved` is still as constructed and its initial state decides the
    // branch.
    switch (saved.state) {
    case State::saved:
        set_status("App settings saved.");
        if (after_saved) after_saved();
        return true;
    case State::waiting: set_status(save_waiting_text(path_from_utf8(saved.text))); return false;
    case State::failed: set_status("Save failed: " + saved.text); return false;
    }
    return false;
}

// Takes over stored values for the named keys the column holds and leaves its other unsaved edits
// alone. If a path was typed but not saved and another view stores a different one, the stored
// path replaces the typed one and its mark is dropped.
void ControllerConfigTab::follow_settings(const std::vector<std::string>& keys) {
    // A port choice saves the port as the connection's own.
    if (std::find(keys.begin(), keys.end(), "port") != keys.end()) _refresh_driver_port_label();
    const json& values = state_.settings.values;
    // Built with the same conversion as app_vars_, so the comparison below sees equal types: a
    // stored number 115200 and the variable "115200" count as the same value.
    const json fresh = app_config_vars_from(values);
    for (const std::string& key : keys) {
        if (!app_vars_.contains(key) || !fresh.contains(key)) continue;
        // Erased before the equality test, because even an unchanged value no longer needs writing
        // once the store has announced it.
        changed_keys_.erase(key);
        if (app_vars_[key] == fresh[key]) continue;
        set_app_var_quietly(key, fresh[key]);
        if (auto* e = path_entry(key)) {
            // Without the blocker, setText would fire textChanged, and its handler would mark the
            // key again as an edit made in this view.
            const QSignalBlocker block(e);
            e->setText(q(var_text(app_vars_, key)));
        }
        // The layout label depends on both the pin map and the LED count, so a change to either
        // one picks it again. It is worked out from the stored settings and not from the
        // variables.
        if (key == "lumora_pinmap" || key == "lumora_led_count")
            if (auto* box = chooser("lumora_layout_var")) show_choice(box, initial_layout_label(values));
        if (key == "driver_baud")
            if (auto* box = chooser("lumora_baud_var")) show_choice(box, initial_baud_choice(values));
    }
}

// Changes a variable together with the control that shows it, without marking the key or starting
// a save. Callers that need the value written must add the mark themselves, as set_app_config_var
// does.
void ControllerConfigTab::set_app_var_quietly(const std::string& key, const json& value) {
    app_vars_[key] = value;
    if (auto* c = check(key)) {
        // An unblocked setChecked would emit toggled, whose handler marks the key and saves,
        // turning a followed change into a new write.
        const QSignalBlocker block(c);
        c->setChecked(value.is_boolean() ? value.get<bool>() : value_is_on(value));
        // Read back from the box so the variable is a bool even if the incoming value was a text
        // or number; later readers use get<bool>, which throws on other types.
        app_vars_[key] = c->isChecked();
    }
    if (key == "effects_preset_id") {
        if (auto* box = chooser("effects_preset_name_var"))
            show_choice(box, preset_name_of(state_.effects.preset_map, var_text(app_vars_, key)));
        _refresh_preset_description();
    }
}

// Entry point for a change made outside the column, such as the effects switch event. It updates
// the variable and control but does not save, and it ignores keys the column does not hold as well
// as calls made before the variables are loaded.
void ControllerConfigTab::set_app_config_var(const std::string& key, const json& value) {
    if (app_vars_.empty() || !app_vars_.contains(key)) return;
    set_app_var_quietly(key, value);
    // Written by the column's next save unless the store already holds it.
    if (app_vars_[key] != app_config_vars_from(state_.settings.values).value(key, json())) changed_keys_.insert(key);
}

void ControllerConfigTab::_refresh_preset_description() {
    if (auto* l = label("effects_preset_desc_var"))
        l->setText(q(preset_description(state_.effects.preset_map, var_text(app_vars_, "effects_preset_id"))));
}

// ---------------------------------------------------------------- driver

void ControllerConfigTab::send_driver_request(const DriverRequest& r, const std::string& applied,
                                              const std::string& no_answer, const std::string& no_port) {
    // An empty port ends here with its own message and without contacting the service; the
    // settings were stored before this call, which is why the callers' texts say "saved".
    if (r.driver_port.empty()) {
        set_status(no_port);
        return;
    }
    auto& cab = state_.service.cab;
    std::optional<json> reply;
    // No connection object and no reply both leave `reply` empty and give the same message. Any
    // reply counts as applied; its content is not examined.
    if (cab) reply = cab->set_driver_config(r.driver_port, r.driver_baud, r.led_count, r.pinmap, Seconds(1.5));
    set_status(reply ? applied : no_answer);
}

// Sets the pin map and the LED count together so the two stay in step: "Dev Board (20 LEDs)"
// stores DEV20 and "20". The count is kept as text like the other non-switch variables. The driver
// is contacted after the save has succeeded, not before.
void ControllerConfigTab::_apply_lumora_layout(const std::string& label_text) {
    const LedLayout layout = led_layout_of(label_text);
    app_vars_["lumora_pinmap"] = layout.pinmap;
    app_vars_["lumora_led_count"] = std::to_string(layout.count);
    changed_keys_.insert({"lumora_pinmap", "lumora_led_count"});
    // The request is built now and carried by value, so a save that completes later still sends
    // the port, baud and layout as they were when the user chose.
    save_app_settings([this, request = layout_request(trim(state_.service.port.value_or("")), app_vars_, layout)] {
        send_driver_request(request, "Lumora LED layout applied.", "Lumora LED layout saved. Lumora did not answer.",
                            "Lumora LED layout saved. Select a port to apply.");
    });
}

void ControllerConfigTab::_apply_lumora_baud(const std::string& baud) {
    // A text that is not all digits changes nothing and saves nothing; past this point
    // integer_or_null can fail only on a number too large for it.
    if (!all_digits(baud)) return;
    app_vars_["driver_baud"] = baud;
    changed_keys_.insert("driver_baud");
    // The request also carries the column's present LED count and pin map, so the new baud is sent
    // along with the layout already chosen.
    save_app_settings([this, request = baud_request(trim(state_.service.port.value_or("")), app_vars_, baud)] {
        send_driver_request(request, "Lumora baud applied.", "Lumora baud saved. Lumora did not answer.",
                            "Lumora baud saved. Select a port to apply.");
    });
}

void ControllerConfigTab::_quick_set(const std::string& port) {
    guarded("quick port " + port, [&] {
        // A name the normaliser rejects is dropped without a message. The port label is not
        // touched here; it follows when settings_changed names "port".
        if (const auto normal = _normalize_serial_port(json(port))) host_.set_port(*normal);
    });
}

void ControllerConfigTab::_refresh_driver_port_label() {
    // The port is optional, and both an unset and a blank one are shown as "(auto)".
    const std::string port = trim(state_.service.port.value_or(""));
    if (auto* l = label("driver_port_label_var")) l->setText(q(port.empty() ? "(auto)" : port));
}

void ControllerConfigTab::_refresh_lumora_startup_status() {
    LumoraStartupPanel* p = host_.lumora_startup_panel();
    // Does nothing if the host has no panel or the column's status label does not exist yet, so
    // the label must be registered before the first refresh.
    if (!p || !label("lumora_startup_status_lbl")) return;
    p->built = true;
    // The host's refresh has to run before the panel's fields are copied into the labels and
    // buttons below; copied earlier, they would show the previous state.
    host_._refresh_lumora_startup_status();
    auto* status = label("lumora_startup_status_lbl");
    status->setText(q(p->status));
    status->setStyleSheet(QString("color: %1; background: transparent;").arg(q(color(p->status_colour))));
    if (auto* cmd = label("lumora_startup_cmd_var")) {
        cmd->setText(q(p->command_line));
    }
    if (auto* b = button("INSTALL")) b->configure({.state = p->install_enabled ? "normal" : "disabled"});
    if (auto* b = button("REMOVE")) b->configure({.state = p->remove_enabled ? "normal" : "disabled"});
    if (!p->tab_status.empty()) {
        set_status(p->tab_status);
        // The message is meant for one showing. Left in place, each later refresh would put it
        // over newer status texts.
        p->tab_status.clear();
    }
}

// ---------------------------------------------------------------- external game files

void ControllerConfigTab::_apply_external_game_files() {
    // The save re-reads the files, rebuilds the catalogue and refills the
    // lists, each step in its own guard.
    _save_app_settings();
    // Also covers the case where the save returns early for lack of variables and so skips its own
    // refresh of this label.
    _refresh_external_status_label();
}

void ControllerConfigTab::_browse_external(const std::string& key) {
    const bool ini = key == "external_colors_ini_path";
    const FileFilter own = ini ? FileFilter{"INI", "*.ini"} : FileFilter{"XML", "*.xml"};
    const auto chosen = host_.dialogs().open_file(ini ? "Select Colors.ini" : "Select controls.xml",
                                                  {own, {"All files", "*.*"}});
    // A cancelled dialog leaves the entry, the variable and the marks as they were, and nothing is
    // saved.
    if (!chosen) return;
    if (auto* e = path_entry(key)) {
        // The variable and the mark are set directly below, so the entry's own handler is kept
        // quiet. Unlike a typed path, a chosen file is saved and applied at once.
        const QSignalBlocker block(e);
        e->setText(q(*chosen));
    }
    app_vars_[key] = *chosen;
    changed_keys_.insert(key);
    _apply_external_game_files();
}

void ControllerConfigTab::_refresh_external_status_label() {
    auto* l = label("external_game_files_status_var");
    if (!l) return;
    const json& ext = state_.deck.external_game_files;
    std::string text;
    // The checks run in this order because contains must come before the const lookup, which is
    // undefined for a missing key, and is_string before get, which throws on another type. A
    // failed check leaves the text empty and the label shows a dash.
    if (ext.is_object() && ext.contains("status") && ext["status"].is_string()) text = ext["status"].get<std::string>();
    l->setText(q(text.empty() ? "—" : text));
}

}  // namespace vx::app

#pragma once
// The CONTROLLER CONFIG tab: the CONFIGURATION form with its live SUMMARY
// (controller_config.json, saved on SAVE CONFIG), the APP SETTINGS column and
// the EXTERNAL GAME FILES box (vx_settings.json, saved on every change), and
// the FRONTENDS box (the front-end plug-in installer). The service launcher
// and the driver port belong to the main window; the tab shows their state
// and calls them through its host.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "AppTab.hpp"
#include "ModernButton.hpp"
#include "controller_form.hpp"
#include "plugin_installer.hpp"
#include "seams.hpp"

class QBoxLayout;
class QGridLayout;
class QWidget;

namespace vx::app {

struct DriverRequest;

class ControllerConfigTab : public AppTab, public ConfigServices {
public:
    explicit ControllerConfigTab(TabHost& host);
    ~ControllerConfigTab() override;
    void build(QWidget* frame) override;

    void _controller_reload();
    void _save_frontend_settings();
    // Shows the connection's driver port (or "(auto)") in the CONTROL DECK
    // PORT box; the settings' announcement of a port choice runs it.
    void _refresh_driver_port_label();

    // ConfigServices.
    void _save_app_settings() override;
    std::optional<json> controller_vars() const;
    void set_app_config_var(const std::string& key, const json& value);
    void set_controller_var(const std::string& key, const json& value) override;
    // The summary recomputed, and its text.
    std::string controller_summary();

    // The form's operations.
    void _controller_update_summary();
    void save_controller_config();
    void _open_controller_firmware();

    // The APP SETTINGS column's operations.
    void _apply_lumora_layout(const std::string& label);
    void _apply_lumora_baud(const std::string& baud);
    void _quick_set(const std::string& port);
    void _refresh_preset_description();
    void _refresh_lumora_startup_status();
    void _apply_external_game_files();
    void _browse_external(const std::string& key);
    void _refresh_external_status_label();

    // The FRONTENDS box's operations.
    void _install_vexbridge_attract();
    void _restore_attract_cfg();
    void _browse_frontend(const std::string& row);

    // For tests and the other tabs' writers.
    const json& app_config_vars() const { return app_vars_; }
    std::string controller_status() const;
    std::string summary_text() const;
    const ControllerForm* form() const { return form_.get(); }
    QComboBox* chooser(const std::string& key) const;
    QCheckBox* check(const std::string& key) const;
    QLineEdit* path_entry(const std::string& key) const;
    QLabel* label(const std::string& name) const;
    // The session's self-test runner, which this tab shows; nullptr before
    // the main window's start-up made it.
    selftest::DevSmokeRunner* dev_smoke_runner() const { return host_.dev_smoke_runner(); }
    ModernButton* button(const std::string& name) const;

private:
    // A save of the column: the keys this view changed since its last save
    // are merge-written (the others stay as the store holds them, which may
    // be another view's or the service's newer values), then their effects
    // applied. False unless the file took them at once. `after_saved` runs
    // once they are in the file, at once or when a save that waited for
    // another program's lock ends.
    bool save_app_settings(std::function<void()> after_saved = {});
    // Another view or writer changed settings: the column shows the store's
    // values of those keys.
    void follow_settings(const std::vector<std::string>& keys);
    void set_status(const std::string& text);
    void send_driver_request(const DriverRequest& request, const std::string& applied,
                             const std::string& no_answer, const std::string& no_port);
    void set_app_var_quietly(const std::string& key, const json& value);

    QWidget* build_app_settings(QWidget* parent);
    QWidget* build_external_game_files(QWidget* parent, int wrap);
    QWidget* build_frontend_integration(QWidget* parent, int wrap);
    // `beside`: the form's row, where the SUMMARY goes; `below`: the panel's
    // column under it, for the external files and front-ends.
    void build_form_rows(QWidget* box, QGridLayout* grid, QBoxLayout* beside, QBoxLayout* below);

    FrontendPaths frontend_paths() const;
    void show_outcome(const FrontendOutcome& out);

    std::unique_ptr<ControllerForm> form_;
    json app_vars_ = json::object();
    std::set<std::string> changed_keys_;  // changed here since the last save
    std::map<std::string, QPointer<QComboBox>> choosers_;
    std::map<std::string, QPointer<QCheckBox>> checks_;
    std::map<std::string, QPointer<QLineEdit>> entries_;
    std::map<std::string, QPointer<QLabel>> labels_;
    std::map<std::string, QPointer<ModernButton>> buttons_;

    std::unique_ptr<FrontendInstaller> installer_;
    std::string frontend_log_path_;  // the log path has no row: settings or its default
};

}  // namespace vx::app

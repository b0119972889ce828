#pragma once
// The CONTROLLER CONFIG form without widgets: `controller_vars` (the 21 keys
// of controller_config.json other than `notes`, each held as the form holds
// it: decimal or plain text for a chooser, a boolean for a switch), the
// values each chooser offers, and the live summary every write recomputes.

#include <functional>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

struct ControllerFormField {
    std::string key;
    bool is_switch = false;
    std::vector<std::string> choices;  // what the chooser offers; empty for a switch
};

// The 21 fields in file order.
const std::vector<ControllerFormField>& controller_form_fields();
const ControllerFormField* controller_form_field(const std::string& key);

// The summary's 16 lines for these field values (no break after the last).
std::string controller_summary_text(const json& vars);

class ControllerForm {
public:
    // controller_vars from a loaded record.
    explicit ControllerForm(const json& record);

    // key -> text or boolean, one entry per field.
    const json& vars() const { return vars_; }
    const std::string& summary() const { return summary_; }

    // One write: a switch takes the value's truth, a chooser its text; the
    // summary follows, then `changed` hears of it.
    void set(const std::string& key, const json& value);
    // RELOAD: every field the record holds is written; a field it lacks
    // keeps its value.
    void reload(const json& record);

    std::function<void(const std::string& key)> changed;

private:
    json vars_ = json::object();
    std::string summary_;
};

}  // namespace vx::app

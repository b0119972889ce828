#pragma once
// The FX editor's values by state key, without any widget: what the controls
// of the tab show and edit. Every value is kept exactly as written, also one
// that a control could not show (a rate of 5, the curve "Ease Out", trims
// 100 and 100 from a stored record), so that collecting the editor's state
// gives back what was applied. Every write notifies, also of an unchanged
// value, because several operations redraw on a write of the same value.
//
// A key that was never written (or was erased) reads as its control's value
// without the control: rate 1.0, width 0.5, curve "Linear", ...

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app::fx {

class FxEditorModel {
public:
    using Listener = std::function<void(const std::string& key, const json& value)>;

    // With the values the tab starts with.
    FxEditorModel();

    // The values the tab starts with, by key.
    static const json& initial_values();
    // What an operation takes for a key without its control.
    static const json& absent_values();

    // Forgets every value (listeners stay).
    void clear();
    // Writes the values the tab starts with, each with its notice.
    void load_initial();

    bool has(const std::string& key) const { return values_.contains(key); }
    // The value, else the absent value, else null.
    const json& get(const std::string& key) const;
    void set(const std::string& key, json value);
    void erase(const std::string& key);

    // The value read as a number (a number, or a wholly numeric text), else
    // the absent value's number, else `fallback`.
    double number(const std::string& key, double fallback = 0.0) const;
    std::string text(const std::string& key, const std::string& fallback = {}) const;
    bool flag(const std::string& key, bool fallback = false) const;

    // Listeners hear every write; the id takes one away again.
    int listen(Listener listener);
    void unlisten(int id);

private:
    json values_ = json::object();
    std::map<int, Listener> listeners_;
    int next_id_ = 1;
};

// A value read as a number: a number, or a text that is a decimal number
// with nothing else in it (surrounding blanks allowed). Booleans are not numbers.
std::optional<double> number_of(const json& value);
// A value read as a flag: a boolean, or a number (non-zero is on).
std::optional<bool> flag_of(const json& value);

}  // namespace vx::app::fx

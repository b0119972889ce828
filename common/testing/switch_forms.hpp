#pragma once
// The forms a switch takes in the settings file, by hand or by a program,
// and what every reader of a switch must make of each: the same answer
// whichever program or box reads it.

#include <vector>

#include "vx/json_io.hpp"

namespace vx::testing {

struct SwitchForm {
    json value;
    bool on_when_default_off;  // read by a switch whose default is off
    bool on_when_default_on;   // read by a switch whose default is on
};

inline const std::vector<SwitchForm>& switch_forms() {
    static const std::vector<SwitchForm> forms = {
        {true, true, true},       {false, false, false},   {"true", true, true},
        {"false", false, false},  {" False ", false, false}, {"0", false, false},
        {"1", true, true},        {"off", false, false},   {"yes", true, true},
        {"", false, false},       {2, true, true},         {0, false, false},
        {0.5, true, true},        {json::array({1}), false, false},
        {json::object(), false, false}, {nullptr, false, false},
        // A text of no switch form leaves the reader's default.
        {"maybe", false, true},
    };
    return forms;
}

}  // namespace vx::testing

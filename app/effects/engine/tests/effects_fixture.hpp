#pragma once
// A deck and contexts shared by the effects tests.

#include <ostream>
#include <string>
#include <vector>

#include "engine/effects_engine.hpp"
#include "engine/layout.hpp"

namespace vx::app {
// Readable failure messages.
inline void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }
}  // namespace vx::app

namespace vx::app::fxtest {

// The 25 buttons of the two-player deck.
inline std::vector<std::string> deck25() {
    return {"P1_A",  "P1_B",  "P1_C",  "P1_X",  "P1_Y",  "P1_Z",     "P1_L1",    "P1_R1", "P1_L2",
            "P1_R2", "P2_A",  "P2_B",  "P2_C",  "P2_X",  "P2_Y",     "P2_Z",     "P2_L1", "P2_R1",
            "P2_L2", "P2_R2", "P1_START", "P2_START", "MENU", "REWIND", "TRACKBALL"};
}

// A context whose config holds the default layout of `names` (no file), and a
// clock that tests can set.
struct DeckContext {
    explicit DeckContext(std::vector<std::string> names = deck25(), bool with_layout = true)
        : context(names, index_buttons(names), 1337, [this] { return clock_s; },
                  with_layout ? build_button_layout(names, "/nonexistent/layout_config.json").to_context_config()
                              : json::object()) {}

    int pos(const std::string& name) const { return context.position_of(name); }

    double clock_s = 0.0;
    EffectContext context;
};

inline InputState input_at(double now_ms, double idle_ms = 0.0, std::set<std::string> pressed = {}) {
    InputState in;
    in.now_ms = now_ms;
    in.idle_ms = idle_ms;
    in.pressed_buttons = std::move(pressed);
    return in;
}

}  // namespace vx::app::fxtest

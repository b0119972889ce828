/*
 * Builds two constant tables, help texts by tab caption and colour effect presets as JSON, each on
 * the first call of its function. A lambda fills a function-local static, which C++ initialises
 * once even when threads race for it, and later calls hand out a reference to the same object.
 * Neither table needs the other, so the order of calls is free.
 */
#include "startup_tables.hpp"

#include "vx/text.hpp"

namespace vx::app {

// A vector of pairs keeps the captions in the order written here, where a std::map would sort
// them. Nothing in the type stops a caption from being entered twice, so a new entry needs a
// caption of its own.
const std::vector<std::pair<std::string, TabHelp>>& TAB_HELP_MAP() {
    static const std::vector<std::pair<std::string, TabHelp>> map = [] {
        // An empty string in a list becomes a blank line between its neighbours. Adjacent literals
        // with no comma between them are a single line, as in the closing note of FX EDITOR.
        auto lines = [](std::vector<std::string> l) { return join(l, "\n"); };
        return std::vector<std::pair<std::string, TabHelp>>{
            {"VEXILON",
             {"Build and apply game button color maps to deck/hardware.",
              lines({"Purpose:", "Build button profiles and assign/preview game-specific button colors on the control deck.",
                     "", "You can:", "- Select games and load their mapped controls.",
                     "- Edit live button colors/effects for deck groups.",
                     "- Apply to hardware/emulator and run quick control tests."})}},
            {"EMULATOR",
             {"Preview game maps/effects on the virtual control deck.",
              lines({"Purpose:",
                     "Preview what a game profile, effect, or animation looks like on the virtual control deck.", "",
                     "You can:", "- Load a game and view DB-driven button map colors.",
                     "- Apply shared effects/animations to preview behavior.",
                     "- Validate visual results before sending to hardware."})}},
            {"GAME MANAGER",
             {"Edit game DB metadata, profile policy, and event assignments.",
              lines({"Purpose:", "Manage each game's database record, profile settings, and event mapping.", "",
                     "You can:", "- Edit catalog metadata and ROM-key-linked profile fields.",
                     "- Assign event-to-animation and button-map behavior.",
                     "- Preview assignment impact and save overrides to the shared DB."})}},
            {"FX EDITOR",
             {"Create/tune FX and animations in a sandbox preview.",
              lines({"Purpose:",
                     "Design and test effects/animations, then save to the shared FX library and game profile events.",
                     "", "You can:", "- Build/tune modulation, audio-driven behavior, and animations.",
                     "- Save/load FX library entries and assign FX start/end for a game.",
                     "- Preview in-editor and publish shared FX choices.", "", "Note:",
                     "FX Editor does not overwrite a game's default button color map (controls) unless you "
                     "explicitly update controls elsewhere."})}},
            {"CONTROLLER CONFIG",
             {"Set global controller capabilities and app behavior.",
              lines({"Purpose:", "Configure hardware capabilities and global app settings used across all tabs.", "",
                     "You can:", "- Set controller type/layout/player configuration.",
                     "- Configure app defaults (startup behavior/effects engine settings).",
                     "- Review summary stats and planned enhancement items."})}},
        };
    }();
    return map;
}

// Callers share this one value through a const reference, so a preset that is to be changed has to
// be copied first.
const json& FX_PRESETS() {
    static const json presets = [] {
        auto preset = [](const char* name, std::vector<std::string> colors, double rate, double intensity,
                         double stagger, const char* curve) {
            json p = json::object();
            p["name"] = name;
            // The vector turns into a JSON array of strings in the same order.
            p["colors"] = colors;
            p["rate"] = rate;
            p["intensity"] = intensity;
            p["stagger"] = stagger;
            p["curve"] = curve;
            return p;
        };
        // json::array states the type outright, where a bare brace list leaves the library to
        // choose between array and object by its contents.
        return json::array({
            preset("Warm Pulse", {"#FFB703", "#FB8500", "#E63946", "#FF006E"}, 1.1, 0.9, 0.05, "Linear"),
            preset("Cool Wave", {"#00C7BE", "#007AFF", "#5856D6", "#5AC8FA"}, 0.8, 1.0, 0.1, "Linear"),
            // The curve by the name the editor's Curve box offers and shapes.
            preset("Neon Rush", {"#FF2D55", "#AF52DE", "#5856D6", "#00C7BE"}, 1.6, 1.0, 0.15, "Ease-In"),
            preset("Arcade Classic", {"#FF3B30", "#FFCC00", "#34C759", "#007AFF"}, 1.0, 0.85, 0.0, "Linear"),
            preset("Monochrome", {"#FFFFFF", "#B0B0B0", "#808080", "#4D4D4D"}, 0.6, 0.7, 0.0, "Ease Out"),
        });
    }();
    return presets;
}

}  // namespace vx::app

#pragma once
// Console colours: a primary and a secondary colour per front-end system,
// from the operator's console_palette.json, e.g.
//   {"nes": {"primary": "#E60012", "secondary": "255,255,255"},
//    "default": {"p1": [57, 255, 20], "p2": "0,229,255"}}

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::cuevane {

inline constexpr std::string_view CONSOLE_FALLBACK_PRIMARY = "57,255,20";
inline constexpr std::string_view CONSOLE_FALLBACK_SECONDARY = "0,229,255";

// Lower-case letters and digits of a name ("Sega Genesis" -> "segagenesis").
std::string _console_key(std::string_view name);

// The palette key a console key stands for ("supernintendo" -> "snes"), or the key itself.
std::string console_alias(const std::string& console_key);

// The palette file, read at most once per run from the first candidate that
// holds a JSON object.
class ConsolePalette {
public:
    explicit ConsolePalette(std::vector<fs::path> candidates) : candidates_(std::move(candidates)) {}

    // The candidates in the dispatcher's order: CUEVANE_CONSOLE_PALETTE when
    // set, the data folder's file, then the one beside the program.
    static std::vector<fs::path> default_candidates();

    const json& _load_console_palette();

    // (primary, secondary) as "r,g,b"; never empty.
    std::pair<std::string, std::string> _console_palette_for(std::string_view system);

private:
    std::vector<fs::path> candidates_;
    std::optional<json> palette_;
};

// The console colours of the deck: P1 buttons, P1_START and MENU primary; P2
// buttons, P2_START, REWIND and TRACKBALL secondary; the rest as usual.
json _build_console_button_map(const std::string& primary, const std::string& secondary);

}  // namespace vx::cuevane

#pragma once
// Fixed values of the dispatcher.

#include <array>
#include <string_view>
#include <utility>

namespace vx::cuevane {

inline constexpr std::string_view LUMORA_HOST = "127.0.0.1";
inline constexpr int LUMORA_PORT = 6006;

inline constexpr std::string_view DEFAULT_ACTION_COLOR = "40,40,40";

// The 40 action LEDs: ten per player, in the order every colour map lists them.
inline constexpr std::array<std::string_view, 40> ACTION_BUTTONS = {
    "P1_A", "P1_B", "P1_C", "P1_X", "P1_Y", "P1_Z", "P1_R1", "P1_L1", "P1_R2", "P1_L2",
    "P2_A", "P2_B", "P2_C", "P2_X", "P2_Y", "P2_Z", "P2_R1", "P2_L1", "P2_R2", "P2_L2",
    "P3_A", "P3_B", "P3_C", "P3_X", "P3_Y", "P3_Z", "P3_R1", "P3_L1", "P3_R2", "P3_L2",
    "P4_A", "P4_B", "P4_C", "P4_X", "P4_Y", "P4_Z", "P4_R1", "P4_L1", "P4_R2", "P4_L2"};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> SYSTEM_DEFAULTS = {{
    {"P1_START", "255,255,255"},
    {"P2_START", "255,255,255"},
    {"P3_START", "255,255,255"},
    {"P4_START", "255,255,255"},
    {"MENU", "255,255,255"},
    {"REWIND", "255,0,0"},
    {"TRACKBALL", "0,0,0"},
}};

// Longest restore a binding may ask for.
inline constexpr int MAX_RESTORE_DELAY_MS = 30000;

}  // namespace vx::cuevane

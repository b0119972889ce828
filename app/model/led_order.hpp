#pragma once
// The application's LED name vocabulary: buttons per player, the canonical
// order every list and animation walks, and the walk list without names that
// drive an LED already listed.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"
#include "vx/pinmap.hpp"

namespace vx::app {
struct DeckModel;
}
namespace vx::app::adapter {
class Arcade;
}

namespace vx::app::led {

// "A", "B", "C", "X", "Y", "Z", "R1", "L1", "R2", "L2".
const std::vector<std::string>& _action_suffix_order();
// "REWIND", "REWIND_ALT", "MENU", ... "ADMIN4", in listing order.
const std::vector<std::string>& system_led_names();

// The value as a whole number clamped to 1..10; `fallback` (clamped) otherwise.
int _clamp_button_count(const json& value, int fallback = 6);

// Where the button counts come from: the CONTROLLER CONFIG tab's fields while
// the tab exists (so an unsaved edit counts at once), else the loaded
// controller configuration.
struct ButtonCountSource {
    // Field value by configuration key; unset while the tab does not exist.
    std::function<std::optional<json>(std::string_view key)> tab_field;
    const json* controller_config = nullptr;
};

// The counts of the deck model: its CONTROLLER CONFIG form values while a
// form shows them (DeckModel::controller_form), else its loaded configuration.
ButtonCountSource button_count_source(const DeckModel& deck);

// Action buttons of a player (1..10); no or a non-positive player: the base count.
int _configured_buttons_per_player(const ButtonCountSource& source, const json& player = nullptr, int fallback = 6);

// One player card's names: the first N action names, then the START name;
// names the (non-empty) state lacks are left out.
std::vector<std::string> _player_card_buttons(const json& led_state, const ButtonCountSource& source,
                                              const json& player);

// What the order rules need of the service client.
struct ClientLeds {
    std::vector<std::pair<std::string, int>> LEDS;  // representative names in index order
    PinMap name_to_index;                           // every name of the active profile
    static ClientLeds of(const adapter::Arcade* client);
};

std::vector<std::string> _ordered_led_keys(const json& led_state, const ClientLeds& client);
// The canonical order with each LED once: the first name in canonical order
// wins an LED that several names share.
std::vector<std::string> _animation_led_keys(const json& led_state, const ClientLeds& client);
std::vector<std::string> _effect_button_names(const json& led_state, const ClientLeds& client);

}  // namespace vx::app::led

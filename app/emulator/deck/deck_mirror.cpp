/*
 * Passes the deck's colours to the owner's hardware callbacks. Each send asks hw_connected afresh,
 * turns the hex text into components and runs the callback guarded, so a throw is noted and does
 * not reach the caller. The failure recorder is held by reference and must outlive this object.
 */
#include "deck_mirror.hpp"

#include "deck_colour.hpp"

namespace vx::app {

DeckMirror::DeckMirror(HwSet hw_set, HwSetAll hw_set_all, HwShow hw_show, HwConnected hw_connected,
                       DeckFailures& failures)
    : hw_set_(std::move(hw_set)),
      hw_set_all_(std::move(hw_set_all)),
      hw_show_(std::move(hw_show)),
      hw_connected_(std::move(hw_connected)),
      failures_(failures) {}

// Catches by hand because guarded discards what its body returns.
bool DeckMirror::hw_is_connected() {
    if (!hw_connected_) return false;
    try {
        return hw_connected_();
    } catch (const std::exception& e) {
        failures_.note_failure("hw_connected", e.what());
    } catch (...) {
        failures_.note_failure("hw_connected", "unknown failure");
    }
    return false;
}

void DeckMirror::_send_hw_color(const std::string& id, const std::optional<std::string>& colour) {
    if (!hw_set_ || !may_mirror()) return;
    // No colour means black, but text that is not six hex digits sends nothing.
    const std::optional<Rgb> rgb = colour ? _hex_to_rgb(colour) : Rgb{0, 0, 0};
    if (!rgb) return;
    failures_.guarded("hw_set", [&] { hw_set_(id, *rgb); });
}

void DeckMirror::_send_hw_all(const std::optional<std::string>& colour) {
    if (!hw_set_all_ || !may_mirror()) return;
    const std::optional<Rgb> rgb = colour ? _hex_to_rgb(colour) : Rgb{0, 0, 0};
    if (!rgb) return;
    failures_.guarded("hw_set_all", [&] { hw_set_all_(*rgb); });
}

void DeckMirror::_send_hw_show() {
    if (!hw_show_ || !may_mirror()) return;
    failures_.guarded("hw_show", [&] { hw_show_(); });
}

}  // namespace vx::app

#pragma once
// The virtual deck's way to the hardware: what it paints on its own is sent
// through the owner's callbacks, and only while `hw_connected` answers true.

#include <functional>
#include <optional>
#include <string>

#include "deck_failures.hpp"
#include "vx/rgb.hpp"

namespace vx::app {

using HwSet = std::function<void(const std::string& led_id, const Rgb& rgb)>;
using HwSetAll = std::function<void(const Rgb& rgb)>;
using HwShow = std::function<void()>;
using HwConnected = std::function<bool()>;

class DeckMirror {
public:
    DeckMirror(HwSet hw_set, HwSetAll hw_set_all, HwShow hw_show, HwConnected hw_connected, DeckFailures& failures);

    // What `hw_connected` answers; false without it or when it throws.
    bool hw_is_connected();
    // Mirroring needs a positive answer: a deck that cannot tell whether the
    // hardware path is usable keeps its paints to itself.
    bool may_mirror() { return hw_is_connected(); }
    // One LED, every LED, the frame shown; no colour sends black.
    void _send_hw_color(const std::string& id, const std::optional<std::string>& colour);
    void _send_hw_all(const std::optional<std::string>& colour);
    void _send_hw_show();

private:
    HwSet hw_set_;
    HwSetAll hw_set_all_;
    HwShow hw_show_;
    HwConnected hw_connected_;
    DeckFailures& failures_;
};

}  // namespace vx::app

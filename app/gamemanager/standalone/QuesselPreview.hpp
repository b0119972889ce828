#pragma once
// The standalone game manager's live preview: a service client of its own
// (hosts and port from the environment only) and the requests the window
// sends through it. Widget-free; runs on the window's thread and blocks it
// for the client's time-outs.
//
// What goes out, one TCP connection per request (wire form):
//   colour maps   {"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "255,0,0", ...}}
//   LED FX        {"command": "ANIMATION", "type": "PULSE_RED"}
//   stop          {"command": "STATE_UPDATE", "mode": "IDLE", "data": {}}
// plus bare connections that send nothing, to see whether the service is up.

#include <memory>
#include <string>

#include "ServiceAdapter.hpp"
#include "quessel_prompts.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

class QuesselPreview {
public:
    // Makes the client, which tries one bare connection.
    explicit QuesselPreview(QuesselPrompts& prompts);

    // Whether the service is reachable; the first failure in the life of the
    // window shows "Lumora Offline", later ones are silent.
    bool _ensure_connected();
    bool warned_offline() const { return _warned_offline; }

    // Puts a controls map (LED name -> slot text) on the deck: everything
    // black first, then each readable first slot, then one send.
    void apply_profile_to_hw(const json& controls);
    // Sets one LED in the client's colour map from a "#rrggbb" text; false
    // when the text cannot be read.
    bool _send_led(const std::string& name, const std::string& colour);
    // A picked primary colour: that LED changed, the whole map sent.
    void send_picked(const std::string& name, const std::string& colour);
    // Every LED black, the whole map sent (no IDLE request).
    void all_off();
    void send_animation(const std::string& type);
    void preview_animation(const std::string& type);
    void stop_animation();

    // The status poll: reconnects while not counted as connected; whether
    // the client counts as connected afterwards. Never shows a box.
    bool refresh_status();

    adapter::Arcade& cab() { return *cab_; }

private:
    // Black for every name of the pin map and every name the map already holds.
    void blackout();
    // Inside a catch block: records the failure being handled.
    void record();

    QuesselPrompts& prompts_;
    std::unique_ptr<adapter::Arcade> cab_;
    bool _warned_offline = false;
};

}  // namespace vx::app

/*
 * Drives the LED deck through one client object, whose colour map is filled first and then sent
 * whole by show(). A profile or an all-off starts with blackout(), so no colour from the previous
 * game survives, while a picked colour changes one entry of the map as it stands. Animations and
 * the stop request bypass the map and go out as packets. Failures are recorded and end there, so
 * callers see at most a false.
 */
#include "QuesselPreview.hpp"

#include "quessel_module.hpp"
#include "guarded.hpp"
#include "vx/hex_rgb.hpp"

namespace vx::app {

namespace {

// The length test comes first so that reading colour[0] is valid. Only the six characters after
// '#' are used: "#ff8000" passes on "ff8000", and further text is ignored.
std::optional<Rgb> hex_triple(const std::string& colour) {
    if (colour.size() < 7 || colour[0] != '#') return std::nullopt;
    return read_hex_rgb(std::string_view(colour).substr(1, 6));
}

const json BLACK = json::array({0, 0, 0});

}  // namespace

QuesselPreview::QuesselPreview(QuesselPrompts& prompts)
    : prompts_(prompts), cab_(std::make_unique<adapter::Arcade>()) {}

void QuesselPreview::record() { record_current_failure("Game Manager window: live preview"); }

bool QuesselPreview::_ensure_connected() {
    bool reachable = false;
    try {
        // A successful reconnect() is not enough by itself; the client must also count as
        // connected afterwards.
        reachable = cab_->is_connected() || (cab_->reconnect() && cab_->is_connected());
    } catch (...) {
        record();
        reachable = false;
    }
    if (reachable) return true;
    if (!_warned_offline) {
        // Set before the box opens, since a modal box can run an event loop in which another
        // request fails and would open a second one.
        _warned_offline = true;
        prompts_.warning("Lumora Offline", "Lumora is not running or unreachable.\nStart Lumora.exe to enable live preview.");
    }
    return false;
}

void QuesselPreview::blackout() {
    cab_->set_all(BLACK);
    // Names set earlier that the pin map does not list (P1_R1 on the default
    // map) share an LED with a listed name on the larger boards; they would
    // stay lit there and go out again with every later send.
    const json current = cab_->pixels();
    for (auto it = current.begin(); it != current.end(); ++it) cab_->set(it.key(), BLACK);
}

bool QuesselPreview::_send_led(const std::string& name, const std::string& colour) {
    const auto rgb = hex_triple(colour);
    if (!rgb) return false;
    cab_->set(name, json::array({(*rgb)[0], (*rgb)[1], (*rgb)[2]}));
    return true;
}

void QuesselPreview::apply_profile_to_hw(const json& controls) {
    if (!_ensure_connected()) return;
    try {
        blackout();
        if (controls.is_object()) {
            for (auto it = controls.begin(); it != controls.end(); ++it) {
                if (!it.value().is_string()) continue;
                const std::string text = it.value().get<std::string>();
                // The first slot ends at '|': "#ff0000|#00ff00" gives "#ff0000". Without a '|',
                // find returns npos and substr keeps the whole text.
                const std::string primary = vxgm::_ensure_hex(text.substr(0, text.find('|')));
                // An unset slot needs no call, as blackout() has already made that LED black.
                if (primary == vxgm::unset_color()) continue;
                _send_led(it.key(), primary);
            }
        }
        cab_->show();
    } catch (...) {
        record();
    }
}

void QuesselPreview::send_picked(const std::string& name, const std::string& colour) {
    if (!_ensure_connected()) return;
    try {
        if (_send_led(name, colour)) cab_->show();
    } catch (...) {
        record();
    }
}

void QuesselPreview::all_off() {
    if (!_ensure_connected()) return;
    try {
        blackout();
        cab_->show();
    } catch (...) {
        record();
    }
}

// Does not check the connection; preview_animation and QuesselData::apply_to_hw do so before they
// call it.
void QuesselPreview::send_animation(const std::string& type) {
    try {
        json request = json::object();
        request["command"] = "ANIMATION";
        request["type"] = type;
        cab_->_send_packet(request);
    } catch (...) {
        record();
    }
}

void QuesselPreview::preview_animation(const std::string& type) {
    if (!_ensure_connected()) return;
    send_animation(type);
}

void QuesselPreview::stop_animation() {
    if (!_ensure_connected()) return;
    try {
        json request = json::object();
        request["command"] = "STATE_UPDATE";
        request["mode"] = "IDLE";
        request["data"] = json::object();
        cab_->_send_packet(request);
    } catch (...) {
        record();
    }
}

bool QuesselPreview::refresh_status() {
    try {
        if (!cab_->is_connected()) cab_->reconnect();
        return cab_->is_connected();
    } catch (...) {
        record();
        return false;
    }
}

}  // namespace vx::app

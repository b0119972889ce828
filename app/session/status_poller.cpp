#include "status_poller.hpp"

#include "app_settings.hpp"
#include "guarded.hpp"
#include "service_connection.hpp"

namespace vx::app {

void StatusPoller::update_status_loop() {
    ticker_->start(INTERVAL_MS, [this] { guarded("status loop", [this] { pass(); }); });
    guarded("status loop", [this] { pass(); });
}

void StatusPoller::pass() {
    ServiceLink& link = state_.service;
    const bool auto_launch = setting_is_on(state_.settings.values, "auto_launch_lumora", true);
    bool connected = is_connected(state_);
    if (!connected && auto_launch && !link._lumora_checked_on_startup && hooks_.offer) {
        guarded("service offer from the status loop", [this] { hooks_.offer(); });
        connected = is_connected(state_);
    }
    // Only a connected client asks for status, and connected lasts a few
    // seconds past the last answer: a service that missed them (a stall of the
    // machine, a restart) is probed again at the status query's pace, or the
    // strip would read DISCONNECTED for good while the service is up.
    if (!connected && link.cab && clock_() - last_probe_ >= QUERY_INTERVAL_S) {
        last_probe_ = clock_();
        guarded("service probe from the status loop", [&] { link.cab->reconnect(nullptr, Seconds(QUERY_TIMEOUT_S)); });
        connected = is_connected(state_);
    }
    StatusStripInputs in;
    in.connected = connected;
    if (connected) in.status = _get_lumora_status(state_, false, QUERY_INTERVAL_S, QUERY_TIMEOUT_S, clock_);
    in.client_port = link.cab ? link.cab->port() : std::string();
    in.mode_text = status_mode_text(state_.modes);
    in.auto_launch = auto_launch;
    in.last_error = link._lumora_launch_last_error;
    in.last_target = link._lumora_launch_last_target;
    const StatusStrip strip = status_strip_text(in);
    link.status_text = strip.text;
    link.status_colour = strip.label_colour;
    link.port_button_colour = strip.port_colour;
    if (hooks_.changed) guarded("status strip", [this] { hooks_.changed(); });
    if (hooks_.refresh_title) guarded("window title", [this] { hooks_.refresh_title(); });
    if (hooks_.sync_vyra) guarded("virtual deck sync", [this] { hooks_.sync_vyra(); });
}

}  // namespace vx::app

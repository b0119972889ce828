/*
 * Wraps another LedDriver, forwards the calls to it and prints a trace line for show, reconnect
 * and close. set and set_all print nothing; they record what changed since the last show, which
 * prints that record, empties it and passes the frame on.
 */
#include "lumora/tracing_driver.hpp"

#include "lumora/logging.hpp"
#include "lumora/trace_text.hpp"

namespace vx::lumora {

namespace {
void trace(const std::string& text) { say(_ts() + " [Lumora][DRV] " + text); }
}  // namespace

TracingDriver::TracingDriver(std::unique_ptr<LedDriver> inner) : inner_(std::move(inner)) {}

void TracingDriver::set(int index, const Rgb& colour) {
    bool found = false;
    // Keeps one entry per LED in order of first change, so setting LED 0 twice still counts as
    // one.
    for (auto& [i, c] : changed_)
        if (i == index) {
            c = colour;
            found = true;
            break;
        }
    if (!found) changed_.emplace_back(index, colour);
    inner_->set(index, colour);
}

void TracingDriver::set_all(const Rgb& colour) {
    set_all_ = colour;
    // The fill replaces earlier single changes, so they drop out of the record.
    changed_.clear();
    inner_->set_all(colour);
}

bool TracingDriver::show() {
    if (set_all_) {
        trace("show(set_all=" + colour_text(*set_all_) + ")");
    } else {
        std::string sample;
        for (std::size_t k = 0; k < changed_.size() && k < SAMPLE_SIZE; ++k) {
            if (k) sample += ", ";
            sample += "(" + std::to_string(changed_[k].first) + ", " + colour_text(changed_[k].second) + ")";
        }
        trace("show(changed=" + std::to_string(changed_.size()) + " sample=[" + sample + "])");
    }
    changed_.clear();
    set_all_.reset();
    return inner_->show();
}

bool TracingDriver::reconnect(const std::optional<std::string>& port) {
    trace("reconnect(port=" + (port ? literal_form(json(*port)) : std::string("None")) + ")");
    return inner_->reconnect(port);
}

void TracingDriver::close() {
    trace("close()");
    inner_->close();
}

}  // namespace vx::lumora

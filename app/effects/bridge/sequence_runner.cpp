#include "sequence_runner.hpp"

#include <algorithm>
#include <cmath>

#include "guarded.hpp"

namespace vx::app {

SequenceRunner::SequenceRunner(std::unique_ptr<Ticker> timer, Preview preview)
    : timer_(std::move(timer)), preview_(std::move(preview)) {}

void SequenceRunner::start(std::vector<AnimationStep> queue) {
    cancel();
    queue_ = std::move(queue);
    index_ = 0;
    if (queue_.empty()) return;
    _vyra_anim_sequence_tick();
}

void SequenceRunner::cancel() {
    timer_->stop();
    pending_ms_ = 0;
}

void SequenceRunner::_vyra_anim_sequence_tick() {
    // The timer repeats; each step re-arms it with its own delay.
    timer_->stop();
    if (index_ >= queue_.size()) {
        pending_ms_ = 0;
        return;
    }
    const AnimationStep entry = queue_[index_];
    ++index_;
    // A preview that fails keeps the sequence going: the next entry is still armed.
    if (!entry.anim.empty()) guarded("animation sequence step", [&] { preview_(entry.anim); });
    const double seconds = std::isfinite(entry.duration) ? entry.duration : DEFAULT_STEP_SECONDS;
    pending_ms_ = static_cast<int>(std::max(100.0, std::min(seconds * 1000.0, 86'400'000.0)));
    timer_->start(pending_ms_, [this] { guarded("animation sequence", [this] { _vyra_anim_sequence_tick(); }); });
}

}  // namespace vx::app

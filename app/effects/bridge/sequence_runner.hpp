#pragma once
// Plays a flat queue of animation steps through the shared animation
// preview: each entry's preview starts when the earlier entries' durations
// have passed, one pending step at a time. After the last entry's duration
// the runner is idle again and leaves that preview running. Widget-free: the
// program gives it a toolkit timer, tests a ManualTicker.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Ticker.hpp"
#include "animation_records.hpp"

namespace vx::app {

class SequenceRunner {
public:
    using Preview = std::function<void(const std::string& anim)>;

    SequenceRunner(std::unique_ptr<Ticker> timer, Preview preview);

    // Replaces any running sequence; an empty queue leaves the runner idle.
    void start(std::vector<AnimationStep> queue);
    // Forgets the pending step; the preview that runs goes on.
    void cancel();
    // One step: the entry at the index, then the next one armed.
    void _vyra_anim_sequence_tick();

    bool idle() const { return !timer_->active(); }
    const std::vector<AnimationStep>& queue() const { return queue_; }
    std::size_t index() const { return index_; }
    // The pending step's delay in milliseconds (0 while idle).
    int pending_ms() const { return idle() ? 0 : pending_ms_; }

private:
    std::unique_ptr<Ticker> timer_;
    Preview preview_;
    std::vector<AnimationStep> queue_;
    std::size_t index_ = 0;
    int pending_ms_ = 0;
};

}  // namespace vx::app

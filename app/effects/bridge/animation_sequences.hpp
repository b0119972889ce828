#pragma once
// The application's one animation sequence runner. Whoever wants a step list
// played (an EMULATOR or GAME MANAGER preview, the self-test) announces it on
// AppEvents (animation_sequence_requested / animation_sequence_cancelled);
// this runner hears it and plays the steps through the host's animation
// previews, with names of the shared effect catalogue resolved. The session
// owns one; a test makes one on its own host.

#include <memory>
#include <string>

#include <QObject>

#include "Ticker.hpp"
#include "sequence_runner.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

class TabHost;

class AnimationSequences : public QObject {
public:
    AnimationSequences(TabHost& host, std::unique_ptr<Ticker> timer);
    ~AnimationSequences() override;

    // A start replaces a running sequence; an empty or non-list `steps` only
    // ends the deck's still preview.
    void start(const json& steps, const std::string& event);
    void cancel() { runner_.cancel(); }
    const SequenceRunner& runner() const { return runner_; }

private:
    TabHost& host_;
    SequenceRunner runner_;
};

}  // namespace vx::app

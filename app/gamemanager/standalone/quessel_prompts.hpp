#pragma once
// The questions and boxes of the standalone game manager window. The window
// shows them with the toolkit's dialogs; tests answer them from a script.

#include <optional>
#include <string>

namespace vx::app {

class QuesselPrompts {
public:
    virtual ~QuesselPrompts() = default;
    virtual void information(const std::string& title, const std::string& text) = 0;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    virtual bool ask_yes_no(const std::string& title, const std::string& question) = 0;
    // Nothing on cancel.
    virtual std::optional<std::string> ask_text(const std::string& title, const std::string& prompt) = 0;
    // A colour chooser without an initial colour: lower-case "#rrggbb", or nothing on cancel.
    virtual std::optional<std::string> choose_color() = 0;
};

}  // namespace vx::app

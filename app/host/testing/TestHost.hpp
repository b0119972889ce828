#pragma once
// A host for building and driving one tab in a test or a benchmark, without
// the main window: its own model (paths in the chosen application root),
// events, the built-in theme, and a record of what the tab asked of it.

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "ScriptedDialogs.hpp"
#include "TabHost.hpp"
#include "Theme.hpp"

namespace vx::app {

class TestHost : public NullTabHost {
public:
    TestHost();
    ~TestHost() override;

    AppState& model() override { return model_; }
    AppEvents& events() override { return events_; }
    const Theme& theme() const override { return theme_; }

    Dialogs& dialogs() override { return prompts; }
    std::string _log_runtime_error(const std::string& context, const std::string& trace) override;
    QWidget* window() const override { return window_.get(); }
    void quit_now() override { ++quits; }

    // The window's reference libraries (not owned); none unless set.
    void set_libraries(ReferenceLibraries* l) { libraries_ = l; }
    ReferenceLibraries* libraries() override { return libraries_; }

    // A frame to build a tab into, inside the host's window.
    QWidget* new_frame();

    struct LoggedError {
        std::string context, trace;
    };
    std::vector<LoggedError> errors;
    // Answers the tab's dialogs and records every box it showed.
    ScriptedDialogs prompts;
    int quits = 0;

private:
    AppState model_;
    AppEvents events_;
    Theme theme_;
    std::unique_ptr<QWidget> window_;
    ReferenceLibraries* libraries_ = nullptr;
};

}  // namespace vx::app

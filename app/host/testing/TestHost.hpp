#pragma once
// A host for building and driving one tab in a test or a benchmark, without
// the main window: its own model (paths in the chosen application root),
// events, the built-in theme, the null services of every other tab, and a
// record of what the tab asked of it.

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "ScriptedDialogs.hpp"
#include "TabHost.hpp"
#include "Theme.hpp"
#include "seams.hpp"

namespace vx::app {

class TestHost : public NullTabHost {
public:
    TestHost();
    ~TestHost() override;

    AppState& model() override { return model_; }
    AppEvents& events() override { return events_; }
    const Theme& theme() const override { return theme_; }

    DeckServices& deck() override { return deck_ ? *deck_ : null_deck_; }
    GameManagerServices& gm() override { return gm_ ? *gm_ : null_gm_; }
    FxEditorServices& fx_editor() override { return fx_ ? *fx_ : null_fx_; }
    EmulatorServices& vyra() override { return vyra_ ? *vyra_ : null_vyra_; }
    ConfigServices& controller() override { return controller_ ? *controller_ : null_controller_; }

    Dialogs& dialogs() override { return prompts; }
    std::string _log_runtime_error(const std::string& context, const std::string& trace) override;
    QWidget* window() const override { return window_.get(); }
    void quit_now() override { ++quits; }

    // Stand in other tabs' services (not owned); nullptr restores the null one.
    void set_deck(DeckServices* s) { deck_ = s; }
    void set_gm(GameManagerServices* s) { gm_ = s; }
    void set_fx_editor(FxEditorServices* s) { fx_ = s; }
    void set_vyra(EmulatorServices* s) { vyra_ = s; }
    void set_controller(ConfigServices* s) { controller_ = s; }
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
    NullDeckServices null_deck_;
    NullGameManagerServices null_gm_;
    NullFxEditorServices null_fx_;
    NullEmulatorServices null_vyra_;
    NullConfigServices null_controller_;
    DeckServices* deck_ = nullptr;
    GameManagerServices* gm_ = nullptr;
    FxEditorServices* fx_ = nullptr;
    EmulatorServices* vyra_ = nullptr;
    ConfigServices* controller_ = nullptr;
    ReferenceLibraries* libraries_ = nullptr;
};

}  // namespace vx::app

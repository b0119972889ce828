#pragma once
// The built-in self-test: Ctrl+Shift+F12 starts (or stops) a run of the
// steps, Ctrl+Shift+Escape stops one and clears up what it made. One step per
// timer callback on the GUI thread; progress in an overlay line at the
// window's bottom left, "[DEV SMOKE] " lines on the console and a report
// window at the end.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "Dialogs.hpp"
#include "selftest_rules.hpp"
#include "vx/json_io.hpp"

class QLabel;
class QShortcut;
class QWidget;

namespace vx::app {

class TabHost;

namespace selftest {

class DevSmokeRunner : public QObject {
public:
    // A step: returns text, null, or {"detail", "delay_ms"}; throws to fail.
    struct Step {
        std::string name;
        std::function<json()> run;
    };
    using StepList = std::vector<Step>;

    // Binds the keys on `window` for the whole application.
    DevSmokeRunner(TabHost& host, QWidget* window);
    ~DevSmokeRunner() override;

    void start();
    // Ends the run at once; the clean-up follows once the steps' writes are
    // in, its own writes on the session's saves, and the log says what it
    // removed once they are in. The window keeps answering throughout.
    void stop();
    // At quit: the steps' writes are let in within their bound (the window
    // repainting meanwhile) and the clean-up hands its writes to the saves,
    // which the quit then finishes.
    void stop_at_quit();
    void toggle();
    void log(const std::string& text);

    // The steps a start runs (the nine of the built-in run unless replaced),
    // and the clean-up a stop runs while the test context is filled.
    void set_step_factory(std::function<StepList()> f) { step_factory_ = std::move(f); }
    void set_cleanup(std::function<json()> f) { cleanup_ = std::move(f); }

    bool running() const { return running_; }
    // A stopped run whose clean-up has not ended yet.
    bool cleaning_up() const { return cleaning_up_; }
    const std::vector<StepResult>& results() const { return results_; }
    const std::vector<std::string>& log_lines() const { return log_lines_; }
    json& context() { return ctx_; }
    QLabel* overlay() const { return overlay_; }
    QWidget* report_window() const { return report_; }
    // The wait before the pending step, in ms; -1 when none is pending.
    int pending_wait_ms() const { return timer_.isActive() ? timer_.interval() : -1; }
    // The runner's own console (tests read it).
    std::function<void(const std::string&)> print;

    // A write the running step started on the session's saves, which may end
    // after the step: the next step waits for it, and a failure fails this
    // step with its text. The answer is called once: the failure or nothing.
    std::function<void(const std::optional<std::string>& failure)> step_write();
    // The rest of the running step, run once its writes are told, gives the
    // step's answer (a failed write fails the step without it); the step
    // returns what this returns.
    json after_writes(std::function<json()> rest);

    // While a step runs, the notices its clicks raise (an ASSIGN's
    // "Assigned ...") go to the run's log rather than wait for the operator;
    // questions, errors and pickers stay `window_dialogs`. nullptr between
    // steps: the operator's own boxes are the window's.
    Dialogs* dialogs_during_step(Dialogs& window_dialogs);

private:
    void run_next();
    void clean_up_after_stop();
    // The clean-up (or its rest) run at a stop; a failure is logged.
    json run_cleanup(const std::function<json()>& work);
    void finish();
    void overlay_show(const std::string& text, const std::string& colour = "SYS");
    void overlay_hide();
    void place_overlay();
    void show_report_window();
    void schedule(int ms);
    bool eventFilter(QObject* watched, QEvent* event) override;

    TabHost& host_;
    QPointer<QWidget> window_;
    bool running_ = false;
    bool cleaning_up_ = false;
    StepList steps_;
    std::size_t index_ = 0;
    std::vector<StepResult> results_;
    QTimer timer_;
    QTimer hide_timer_;
    std::chrono::steady_clock::time_point started_{};
    int delay_ms_ = 900;
    json ctx_ = json::object();
    std::vector<std::string> log_lines_;
    QLabel* overlay_ = nullptr;
    QPointer<QWidget> report_;
    QShortcut* toggle_key_ = nullptr;
    QShortcut* stop_key_ = nullptr;
    std::function<StepList()> step_factory_;
    std::function<json()> cleanup_;
    std::unique_ptr<class SmokeSteps> steps_impl_;
    class StepDialogs;
    std::unique_ptr<StepDialogs> step_dialogs_;
    bool in_step_ = false;
    std::size_t step_writes_ = 0;  // started by steps, not yet told
    std::optional<std::string> step_write_failed_;  // of the step still running
    std::function<json()> rest_;                    // of the step still running
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace selftest
}  // namespace vx::app

/*
 * Runs a list of steps one at a time from a single-shot timer and turns each outcome into a stored
 * result, an overlay line and, at the end, a report window. start() loads the steps and arms the
 * timer; each run_next() call then waits for writes, cleans up, finishes, or executes one step. A
 * step that writes in the background registers through step_write() and leaves its remainder with
 * after_writes(), so rest_, step_writes_ and step_write_failed_ carry it across several callbacks.
 * stop() sends the clean-up through the same timer, while stop_at_quit() pumps events and cleans
 * up before it returns.
 */
#include "DevSmokeRunner.hpp"

#include "AppState.hpp"
#include "TabHost.hpp"
#include "vx/file_lock.hpp"

#include <chrono>
#include <exception>
#include <iostream>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include "TabHost.hpp"
#include "guarded.hpp"
#include "selftest_steps.hpp"
#include "vx_theme.hpp"

namespace vx::app::selftest {

// Forwards every box except information() to `window`, which is null until dialogs_during_step()
// sets it; nothing may be called on this object before that.
class DevSmokeRunner::StepDialogs : public Dialogs {
public:
    explicit StepDialogs(DevSmokeRunner& runner) : runner_(runner) {}
    Dialogs* window = nullptr;

    void information(const std::string& title, const std::string& text) override {
        runner_.log("[" + title + "] " + text);
    }
    void warning(const std::string& title, const std::string& text) override { window->warning(title, text); }
    void error(const std::string& title, const std::string& text) override { window->error(title, text); }
    bool ask_yes_no(const std::string& title, const std::string& question) override {
        return window->ask_yes_no(title, question);
    }
    Answer ask_yes_no_cancel(const std::string& title, const std::string& question) override {
        return window->ask_yes_no_cancel(title, question);
    }
    std::optional<vx::Rgb> choose_colour() override { return window->choose_colour(); }
    std::optional<std::string> ask_text(const std::string& title, const std::string& prompt,
                                        const std::string& initial) override {
        return window->ask_text(title, prompt, initial);
    }
    std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir) override {
        return window->open_file(title, filters, start_dir);
    }
    std::optional<std::string> save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& initial_name) override {
        return window->save_file(title, filters, initial_name);
    }
    std::optional<std::string> open_folder(const std::string& title) override { return window->open_folder(title); }

private:
    DevSmokeRunner& runner_;
};

Dialogs* DevSmokeRunner::dialogs_during_step(Dialogs& window_dialogs) {
    // The second test keeps the wrapper from being given itself as its target, which would make
    // each forwarded call recurse without end.
    if (!in_step_ || &window_dialogs == step_dialogs_.get()) return nullptr;
    step_dialogs_->window = &window_dialogs;
    return step_dialogs_.get();
}

DevSmokeRunner::DevSmokeRunner(TabHost& host, QWidget* window)
    : host_(host),
      window_(window),
      steps_impl_(std::make_unique<SmokeSteps>(host, *this)),
      step_dialogs_(std::make_unique<StepDialogs>(*this)) {
    print = [](const std::string& line) { std::cout << line << std::endl; };
    timer_.setSingleShot(true);
    hide_timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { run_next(); });
    QObject::connect(&hide_timer_, &QTimer::timeout, this, [this] { overlay_hide(); });
    step_factory_ = [this] { return steps_impl_->steps(); };
    cleanup_ = [this] { return steps_impl_->cleanup(); };
    // The timers and default callbacks are set up by now. Without a window the overlay and
    // shortcuts stay null, and start() returns at once.
    if (!window_) return;
    overlay_ = new QLabel(window_);
    overlay_->setObjectName("dev_smoke_overlay");
    QFont f("monospace", 8);
    f.setStyleHint(QFont::Monospace);
    f.setBold(true);
    overlay_->setFont(f);
    overlay_->setContentsMargins(8, 3, 8, 3);
    overlay_->hide();
    window_->installEventFilter(this);
    toggle_key_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), window_);
    toggle_key_->setContext(Qt::ApplicationShortcut);
    QObject::connect(toggle_key_, &QShortcut::activated, this, [this] { toggle(); });
    stop_key_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Escape), window_);
    stop_key_->setContext(Qt::ApplicationShortcut);
    QObject::connect(stop_key_, &QShortcut::activated, this, [this] { stop(); });
}

DevSmokeRunner::~DevSmokeRunner() {
    if (window_) window_->removeEventFilter(this);
    // The report window has no parent to delete it. The pointer is already null if the operator
    // closed it, since it deletes itself on close.
    if (report_) delete report_.data();
}

void DevSmokeRunner::start() {
    if (!window_) return;
    // A new run would take copies of what the last clean-up still puts back.
    if (cleaning_up_) {
        log("The last run is still cleaning up; start again once it is done.");
        return;
    }
    timer_.stop();
    running_ = true;
    started_ = std::chrono::steady_clock::now();
    index_ = 0;
    results_.clear();
    // step_writes_ is deliberately not reset along with the rest: callbacks still outstanding
    // decrement it, and from zero the unsigned count would wrap.
    step_write_failed_.reset();
    rest_ = nullptr;
    log_lines_.clear();
    try {
        ctx_ = steps_impl_->init_context();
        steps_ = step_factory_ ? step_factory_() : StepList{};
    } catch (const std::exception& e) {
        // With no steps the timer is still armed, so run_next() goes straight to finish() and the
        // report shows the logged reason.
        steps_.clear();
        log(std::string("Start failed: ") + e.what());
    }
    overlay_show("DEV SMOKE STARTED (Ctrl+Shift+Esc to stop)");
    schedule(180);
}

// There is one single-shot timer, so a new call replaces the pending wait and at most one callback
// is ever due.
void DevSmokeRunner::schedule(int ms) {
    timer_.setInterval(ms);
    timer_.start();
}

void DevSmokeRunner::run_next() {
    if (!running_ && !cleaning_up_) return;
    // A step's writes are made on the save worker; what reads them (the
    // rest of the step, the next step, the clean-up) runs once they are in.
    if (host_.model().games.writing() || step_writes_ > 0) {
        schedule(10);
        return;
    }
    if (cleaning_up_) {
        clean_up_after_stop();
        return;
    }
    if (!rest_ && index_ >= steps_.size()) {
        finish();
        return;
    }
    const Step& step = steps_[index_];
    StepResult r{step.name, true, {}};
    int pause = delay_ms_;
    // rest_ is emptied before the work runs, so the work can call after_writes() again and
    // continue over as many rounds as it needs.
    std::function<json()> work = rest_ ? std::exchange(rest_, nullptr) : step.run;
    if (step_write_failed_) work = nullptr;  // what it wrote is not there to go on with
    if (work) {
        // Lowers in_step_ on every way out, exceptions included; otherwise dialogs_during_step()
        // would keep diverting the operator's own notices to the log.
        struct InStep {
            bool& flag;
            explicit InStep(bool& f) : flag(f) { flag = true; }
            ~InStep() { flag = false; }
        } in_step{in_step_};
        try {
            const StepOutcome out = step_outcome(work(), delay_ms_);
            r.detail = out.detail;
            pause = out.delay_ms;
        } catch (const std::exception& e) {
            r.passed = false;
            r.detail = e.what();
        } catch (...) {
            r.passed = false;
            r.detail = "unknown error";
        }
        // The step has left a remainder: nothing is recorded and index_ stays put, so the next
        // callback resumes the same step. If the work threw after registering one, the remainder
        // is dropped below and the failure is recorded.
        if (rest_ && r.passed) {
            schedule(10);
            return;
        }
        rest_ = nullptr;
    }
    // A failed write overrides whatever the step answered, and the exchange clears it so that it
    // is not charged to the next step.
    if (step_write_failed_) {
        r.passed = false;
        r.detail = *std::exchange(step_write_failed_, std::nullopt);
    }
    results_.push_back(r);
    overlay_show(step_line(index_, steps_.size(), r), r.passed ? "SUCCESS" : "DANGER");
    ++index_;
    // If stop() was called during the step, it has already armed the timer for the clean-up, and
    // scheduling here would replace that wait.
    if (running_) schedule(next_wait_ms(pause));
}

json DevSmokeRunner::after_writes(std::function<json()> rest) {
    rest_ = std::move(rest);
    // The null returned is only a placeholder: callers look at rest_ first and ignore the answer
    // while one is set.
    return json();
}

void DevSmokeRunner::finish() {
    running_ = false;
    const double elapsed =
        std::max(0.0, std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
    const bool all_passed =
        std::all_of(results_.begin(), results_.end(), [](const StepResult& r) { return r.passed; });
    overlay_show(done_line(results_, elapsed), all_passed ? "SUCCESS" : "DANGER");
    for (const StepResult& r : results_) print("[DEV SMOKE] " + console_line(r));
    show_report_window();
    // Has to follow overlay_show(), which stops this timer.
    hide_timer_.start(5000);
}

void DevSmokeRunner::stop() {
    timer_.stop();
    // clean_up_after_stop() prefers a pending rest_ over cleanup_, so a remainder of the
    // interrupted step must not survive to be run as the clean-up.
    rest_ = nullptr;
    running_ = false;
    // The clean-up removes what the steps wrote: it waits for their writes
    // on the timer, not here.
    cleaning_up_ = !ctx_.empty() && cleanup_;
    overlay_show("DEV SMOKE STOPPED", "DANGER");
    hide_timer_.start(2200);
    if (cleaning_up_) schedule(0);
}

// Usually takes two passes: the first runs cleanup_, which may leave a remainder, and the second
// runs that remainder once run_next() sees the writes are in. cleaning_up_ drops only when no
// remainder is left, and until then start() refuses a new run.
void DevSmokeRunner::clean_up_after_stop() {
    const json out = run_cleanup(rest_ ? std::exchange(rest_, nullptr) : cleanup_);
    if (rest_) {
        schedule(10);
        return;
    }
    if (out.is_string()) log("Cleanup on stop: " + out.get<std::string>());
    step_write_failed_.reset();
    cleaning_up_ = false;
}

void DevSmokeRunner::stop_at_quit() {
    timer_.stop();
    rest_ = nullptr;
    running_ = false;
    cleaning_up_ = false;
    // The steps' writes are let in first (the window repainting meanwhile),
    // within the bound a write waits for its lock.
    const auto until = std::chrono::steady_clock::now() + file_lock_wait() + std::chrono::seconds(1);
    // Sleeping instead would block this thread's event loop, and completions delivered through it
    // could not lower the count. When the bound passes, the clean-up goes ahead anyway.
    while ((host_.model().games.writing() || step_writes_ > 0) && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!ctx_.empty() && cleanup_) run_cleanup(cleanup_);
    // What it tells after its writes needs the event loop, which is gone.
    rest_ = nullptr;
}

json DevSmokeRunner::run_cleanup(const std::function<json()>& work) {
    try {
        return work();
    } catch (const std::exception& e) {
        log(std::string("Cleanup on stop failed: ") + e.what());
    } catch (...) {
        log("Cleanup on stop failed: unknown error");
    }
    // A clean-up that failed after registering a remainder must not continue with it; clearing it
    // lets clean_up_after_stop() end.
    rest_ = nullptr;
    return json();
}

// Counts the write at once and returns the callback that ends it. The counter is a plain integer,
// so the callback belongs on the GUI thread, and a second call would miscount.
std::function<void(const std::optional<std::string>&)> DevSmokeRunner::step_write() {
    ++step_writes_;
    return [this, life = std::weak_ptr<int>(life_), step = index_](const std::optional<std::string>& failure) {
        // life_ dies with the runner, so a write that ends later returns here before touching
        // `this`.
        if (life.expired()) return;
        --step_writes_;
        if (!failure) return;
        log(*failure);
        // The index was captured when the write began. If step 2 is already recorded (three
        // results), its entry is turned into a failure; if not, the text waits for run_next() to
        // record it.
        if (step < results_.size()) {
            results_[step].passed = false;
            results_[step].detail = *failure;
        } else {
            step_write_failed_ = failure;
        }
    };
}

void DevSmokeRunner::toggle() {
    // During a clean-up running_ is already false, so the key leads to start(), which logs its
    // refusal.
    if (running_)
        stop();
    else
        start();
}

void DevSmokeRunner::log(const std::string& text) {
    log_lines_.push_back(text);
    print("[DEV SMOKE] " + text);
}

void DevSmokeRunner::overlay_show(const std::string& text, const std::string& colour) {
    if (!overlay_) return;
    // A hide still pending from an earlier message would take this one away early. Callers that
    // want it to vanish start the timer afterwards.
    hide_timer_.stop();
    overlay_->setText(QString::fromStdString(text));
    overlay_->setStyleSheet(QString::fromStdString("QLabel { color: " + color(colour) +
                                                   "; background: " + color("SURFACE") + "; }"));
    // The label must have its new size before place_overlay() reads its height.
    overlay_->adjustSize();
    place_overlay();
    overlay_->show();
    overlay_->raise();
}

// Keeps a one percent margin: in a 1000 by 600 window a label 20 high goes to x = 10, y = 600 - 6
// - 20 = 574.
void DevSmokeRunner::place_overlay() {
    if (!overlay_ || !window_) return;
    const int w = window_->width(), h = window_->height();
    const int x = static_cast<int>(w * 0.01);
    const int bottom = h - static_cast<int>(h * 0.01);
    overlay_->move(x, bottom - overlay_->height());
}

void DevSmokeRunner::overlay_hide() {
    if (overlay_) overlay_->hide();
}

bool DevSmokeRunner::eventFilter(QObject* watched, QEvent* event) {
    // A hidden overlay can be skipped because overlay_show() places it again. The event is passed
    // on, so the window still handles its own resize.
    if (watched == window_ && event->type() == QEvent::Resize && overlay_ && overlay_->isVisible()) place_overlay();
    return QObject::eventFilter(watched, event);
}

void DevSmokeRunner::show_report_window() {
    // Without its window the report is still in the log lines and the
    // runtime error log says why.
    guarded("self-test report window", [this] {
        if (report_) {
            report_->close();
            // close() only queues the deletion, so this removes the old window now; the guarded
            // pointer makes it harmless if the window is already gone.
            delete report_.data();
        }
        auto* w = new QWidget(nullptr, Qt::Window);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setObjectName("dev_smoke_report");
        w->setWindowTitle("DEV SMOKE REPORT");
        w->resize(760, 360);
        // Over the middle of the main window, which lies inside the screen, so
        // that the report's frame does too (a new window's place is the
        // platform's, its title bar above the top edge on some).
        if (window_) w->move(window_->geometry().center() - QPoint(w->width() / 2, w->height() / 2));
        // Selecting by object name keeps this background off the child widgets.
        w->setStyleSheet(QString::fromStdString("QWidget#dev_smoke_report { background: " + color("BG") + "; }"));
        auto* layout = new QVBoxLayout(w);
        layout->setContentsMargins(10, 10, 10, 10);
        auto* text = new QPlainTextEdit(w);
        text->setObjectName("dev_smoke_report_text");
        text->setLineWrapMode(QPlainTextEdit::NoWrap);
        text->setStyleSheet(
            QString::fromStdString("QPlainTextEdit { background: " + color("SURFACE") + "; color: #ffffff; }"));
        // The text is a snapshot: lines logged after this do not appear in an open report.
        text->setPlainText(QString::fromStdString(report_text(results_, log_lines_)));
        text->setReadOnly(true);
        layout->addWidget(text);
        report_ = w;
        w->show();
    });
}

}  // namespace vx::app::selftest

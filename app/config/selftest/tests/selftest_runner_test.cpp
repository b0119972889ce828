// The self-test runner on a test host: its timing, its results and texts,
// its keys and its stop, with steps of the test's own.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "DevSmokeRunner.hpp"
#include "TestHost.hpp"

namespace vx::app::selftest {
namespace {

// Each test gets its own host window and runner, and supplies its own steps. The runner's two
// outward effects, its console lines and its clean-up, are caught in console_ and cleanups_, so
// that a test can check what was printed and how often the clean-up ran.
class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        host_.window()->resize(800, 600);
        host_.window()->show();
        host_.window()->activateWindow();
        // The key test sends its shortcuts to this window, so it has to be active before a test
        // begins.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host_.window()));
        runner_ = std::make_unique<DevSmokeRunner>(host_, host_.window());
        runner_->print = [this](const std::string& line) { console_.push_back(line); };
        runner_->set_cleanup([this] {
            ++cleanups_;
            runner_->context() = json::object();
            return json("cleanup removed=0");
        });
    }
    void TearDown() override {
        // console_ and cleanups_ are declared after runner_ and would be destroyed before it.
        // Dropping the runner here makes sure its callbacks, which write to both, are gone first.
        runner_.reset();
        QApplication::processEvents();
    }
    bool wait_for_results(std::size_t n, int ms = 3000) {
        return QTest::qWaitFor([&] { return runner_->results().size() >= n; }, ms);
    }
    std::string overlay() const { return runner_->overlay()->text().toStdString(); }

    TestHost host_;
    std::unique_ptr<DevSmokeRunner> runner_;
    std::vector<std::string> console_;
    int cleanups_ = 0;
};

// Follows one run from start to report. The four steps cover a short pause, an unreadable pause,
// an exception and an empty answer.
TEST_F(Runner, PausesResultsAndTextsOfARun) {
    runner_->set_step_factory([] {
        return DevSmokeRunner::StepList{
            {"Short", [] { return json{{"detail", "quick"}, {"delay_ms", 5}}; }},
            {"Odd pause", [] { return json{{"delay_ms", "x"}}; }},
            {"Throws", []() -> json { throw std::runtime_error("Emulator list is empty"); }},
            {"Quiet", [] { return json(); }},
        };
    });
    runner_->start();
    EXPECT_TRUE(runner_->running());
    EXPECT_EQ(overlay(), "DEV SMOKE STARTED (Ctrl+Shift+Esc to stop)");
    EXPECT_TRUE(runner_->overlay()->isVisible());
    // The first step does not run inside start() but after this wait, so the start line can be
    // read here.
    EXPECT_EQ(runner_->pending_wait_ms(), 180);

    ASSERT_TRUE(wait_for_results(1));
    // No event is handled between the wait above and these checks, so the next step cannot yet
    // replace the text.
    EXPECT_EQ(overlay(), "DEV SMOKE 1/4 PASS: Short | quick");
    EXPECT_EQ(runner_->pending_wait_ms(), 20) << "a pause under 20 ms waits 20 ms";
    // The limit of 200 ms lies well under the default pause of 900, so this passes only if the
    // short pause was really used.
    ASSERT_TRUE(wait_for_results(2, 200));
    EXPECT_EQ(runner_->pending_wait_ms(), 900) << "a pause that is no number waits 900 ms";
    ASSERT_TRUE(wait_for_results(3));
    EXPECT_EQ(overlay(), "DEV SMOKE 3/4 FAIL: Throws | Emulator list is empty");
    EXPECT_TRUE(runner_->running()) << "a failed step does not end the run";
    ASSERT_TRUE(wait_for_results(4));
    EXPECT_EQ(overlay(), "DEV SMOKE 4/4 PASS: Quiet");

    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner_->running(); }, 3000));
    EXPECT_TRUE(overlay().starts_with("DEV SMOKE DONE: 3/4 passed in ")) << overlay();
    EXPECT_TRUE(overlay().ends_with("s"));
    const std::vector<std::string> want = {"[DEV SMOKE] PASS | Short | quick", "[DEV SMOKE] PASS | Odd pause | ",
                                           "[DEV SMOKE] FAIL | Throws | Emulator list is empty",
                                           "[DEV SMOKE] PASS | Quiet | "};
    // Comparing the whole list also shows that neither the start nor the finish prints a console
    // line.
    EXPECT_EQ(console_, want);
    QWidget* report = runner_->report_window();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle(), "DEV SMOKE REPORT");
    EXPECT_EQ(report->size(), QSize(760, 360));
    auto* text = report->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->toPlainText().startsWith("Dev Smoke Report\n" + QString(70, '=') + "\nPASS | Short | quick\n"));
    EXPECT_EQ(cleanups_, 0) << "the finish clears nothing up: that is a step of the run";
}

TEST_F(Runner, KeysStartStopAndTheStopClearsUpAFilledContext) {
    // Both steps hold a reference to this local, so no run may still be going when the test body
    // returns.
    int ran = 0;
    runner_->set_step_factory([&] {
        return DevSmokeRunner::StepList{{"One", [&] { ++ran; return json(); }},
                                        {"Two", [&] { ++ran; return json(); }}};
    });
    // With nothing running and no context, the stop only shows its line.
    QTest::keyClick(host_.window(), Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(overlay(), "DEV SMOKE STOPPED");
    EXPECT_EQ(cleanups_, 0);

    // The same keys start a run when none is going and stop the one that is.
    QTest::keyClick(host_.window(), Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(runner_->running());
    ASSERT_TRUE(wait_for_results(1));
    // The first step answered null, which means a pause of 900 ms, so this press falls between the
    // two steps.
    QTest::keyClick(host_.window(), Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(runner_->running());
    // The run ends at once but its clean-up may take longer, so its end is waited for separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runner_->cleaning_up(); }, 5000));
    EXPECT_EQ(cleanups_, 1) << "the run's context was still filled";
    EXPECT_EQ(overlay(), "DEV SMOKE STOPPED");
    // Longer than the 900 ms pause, so a timer left armed by the stop would have run the second
    // step by now.
    QTest::qWait(1000);
    EXPECT_EQ(ran, 1) << "no step runs after a stop";
    EXPECT_EQ(runner_->report_window(), nullptr) << "a stop opens no report";
    EXPECT_EQ(runner_->results().size(), 1u) << "the results so far are kept";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runner_->overlay()->isVisible(); }, 3000));

    // A clean-up that fails during a stop is logged and the stop completes.
    runner_->set_cleanup([]() -> json { throw std::runtime_error("disk full"); });
    runner_->start();
    // Stopped before the first wait of 180 ms is over: no step has run, yet the clean-up is
    // called, so a run needs clearing up from its start on.
    runner_->stop();
    EXPECT_FALSE(runner_->running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runner_->cleaning_up(); }, 5000));
    ASSERT_FALSE(runner_->log_lines().empty());
    // The log keeps the bare text; the "[DEV SMOKE]" prefix is added only for the console.
    EXPECT_EQ(runner_->log_lines().back(), "Cleanup on stop failed: disk full");
    EXPECT_EQ(console_.back(), "[DEV SMOKE] Cleanup on stop failed: disk full");
}

}  // namespace
}  // namespace vx::app::selftest

#pragma once
// The one rule for code that runs from the event loop or on a thread of its
// own: nothing escapes it. `guarded` runs a piece of work, and when it throws,
// records the failure with a context line (in the runtime error log, unless a
// test or a program installed another sink) and carries on. A failure is never
// silent and never reaches the toolkit or std::terminate.

#include <functional>
#include <string>
#include <utility>

#include "error_trace.hpp"

namespace vx::app {

using FailureSink = std::function<void(const std::string& context, const FailureText& failure)>;

// Where caught failures go. The default appends an entry to the runtime error
// log beside the settings file (falling back to the temporary folder) and
// echoes one line on the standard error stream. Returns the previous sink.
FailureSink set_failure_sink(FailureSink sink);

// Records the failure being handled (call inside a catch block). Never throws.
void record_current_failure(const std::string& context) noexcept;

// Runs `work`; true when it returned normally.
template <class Work>
bool guarded(const std::string& context, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (...) {
        record_current_failure(context);
        return false;
    }
}

}  // namespace vx::app

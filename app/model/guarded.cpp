/*
 * Passes caught exceptions to one process-wide sink, which callers can replace. The catch block of
 * `guarded` calls `record_current_failure`, which turns the exception in flight into text and
 * hands it to the sink. The sink variable is shared by all threads, so it is touched only under
 * `sink_mutex`.
 */
#include "guarded.hpp"

#include <cstdio>
#include <iostream>
#include <mutex>

#include "runtime_error_log.hpp"
#include "vx/app_paths.hpp"

namespace vx::app {

namespace {

void log_to_runtime_error_file(const std::string& context, const FailureText& failure) {
    std::filesystem::path primary;
    try {
        primary = runtime_error_log_file();
    } catch (const std::exception& e) {
        std::cerr << "[VexilonV2] runtime error log unavailable: " << e.what() << std::endl;
    }
    // If the lookup above threw, `primary` is still empty here; the entry is handed on regardless.
    append_runtime_error(primary, context, failure.trace);
    std::cerr << "[VexilonV2] " << context << ": " << failure.message << std::endl;
}

std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

FailureSink& current_sink() {
    static FailureSink sink = log_to_runtime_error_file;
    return sink;
}

}  // namespace

FailureSink set_failure_sink(FailureSink sink) {
    std::scoped_lock lock(sink_mutex());
    FailureSink previous = std::move(current_sink());
    // An empty sink brings the default back, so the stored function is always callable.
    current_sink() = sink ? std::move(sink) : FailureSink(log_to_runtime_error_file);
    return previous;
}

void record_current_failure(const std::string& context) noexcept {
    try {
        const FailureText failure = describe_current_failure();
        FailureSink sink;
        {
            // The sink is copied under the lock and called after it is released: the mutex is not
            // recursive, so a sink that calls `set_failure_sink` would otherwise deadlock.
            std::scoped_lock lock(sink_mutex());
            sink = current_sink();
        }
        sink(context, failure);
    } catch (...) {
        // The sink itself failed (no memory, a closed stream): the last resort
        // is the standard error stream, which cannot throw here.
        std::fputs("[VexilonV2] a failure could not be recorded\n", stderr);
    }
}

}  // namespace vx::app

/*
 * Hands each failure to the owner's sink if there is one, else writes it to the runtime error log
 * once per context, and falls back to stderr when the recording itself throws.
 */
#include "deck_failures.hpp"

#include <iostream>

#include "runtime_error_log.hpp"
#include "vx/app_paths.hpp"

namespace vx::app {

void DeckFailures::note_failure(const std::string& context, const std::string& what) {
    try {
        if (sink_) {
            sink_(context, what);
            return;
        }
        // A failing callback repeats every frame; the log keeps its first word.
        if (!reported_contexts_.insert(context).second) return;
        // The context already counts as reported, so a failed write is not repeated for it.
        append_runtime_error(runtime_error_log_file(), "Virtual deck: " + context, what);
    } catch (const std::exception& e) {
        std::cerr << "Virtual deck: " << context << ": " << what << " (not recorded: " << e.what() << ")\n";
    } catch (...) {
        std::cerr << "Virtual deck: " << context << ": " << what << " (not recorded)\n";
    }
}

}  // namespace vx::app

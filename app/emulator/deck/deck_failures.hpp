#pragma once
// Where the virtual deck records a failure it survived (a callback that
// threw, an unreadable picture): the deck's owner's sink when it gave one,
// else the runtime error log, once per context.

#include <exception>
#include <functional>
#include <set>
#include <string>

namespace vx::app {

using DeckFailureSink = std::function<void(const std::string& context, const std::string& what)>;

class DeckFailures {
public:
    explicit DeckFailures(DeckFailureSink sink) : sink_(std::move(sink)) {}

    void note_failure(const std::string& context, const std::string& what);
    // Runs `body`, recording anything it throws under `context`.
    template <class F>
    void guarded(const char* context, F&& body);

private:
    DeckFailureSink sink_;
    std::set<std::string> reported_contexts_;
};

template <class F>
void DeckFailures::guarded(const char* context, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        note_failure(context, e.what());
    } catch (...) {
        note_failure(context, "unknown failure");
    }
}

}  // namespace vx::app

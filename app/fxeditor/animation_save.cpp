/*
 * Hands the animation library to its own save and brings the two answers back to the window that
 * asked, one for a held file and one for the outcome, each testing the window's lifetime token
 * before a box or callback.
 */
#include "animation_save.hpp"

#include "Dialogs.hpp"
#include "TabHost.hpp"
#include "reference_libraries.hpp"
#include "save_queue.hpp"

namespace vx::app {

void save_animations(TabHost& host, std::weak_ptr<const int> life, const std::string& title,
                     const std::string& failure, std::function<void()> saved) {
    ReferenceLibraries* libs = host.libraries();
    // Without libraries nothing is written, yet `saved` runs at once.
    if (!libs) {
        if (saved) saved();
        return;
    }
    libs->_save_animation_library(
        [&host, life, title, failure, saved = std::move(saved)](const SaveOutcome& outcome) {
            if (life.expired()) return;
            if (!outcome.saved) {
                const std::string text = failure + outcome.error;
                host.dialogs().error(title, outcome.waited ? save_failed_text(text) : text);
                return;
            }
            if (saved) saved();
        },
        [&host, life](const std::filesystem::path& held) {
            if (!life.expired()) host.dialogs().information("Saving", save_waiting_text(held));
        });
}

}  // namespace vx::app

// The VEXILON tab's game list as the other parts of the window reach it.
#include <QLineEdit>
#include <QSignalBlocker>

#include "DeckTab.hpp"
#include "game_list_model.hpp"

namespace vx::app {

GameListView* DeckTab::game_listbox() { return game_list; }

// The search text changes without its key handler, which would load the
// first match: the callers select themselves.
void DeckTab::clear_game_search() {
    if (!game_search) return;
    const QSignalBlocker quiet(game_search.data());
    game_search->clear();
}

std::string DeckTab::game_search_text() const {
    return game_search ? game_search->text().toStdString() : std::string();
}

void DeckTab::set_game_search(const std::string& text) {
    if (game_search) {
        const QSignalBlocker quiet(game_search.data());
        game_search->setText(QString::fromStdString(text));
    }
    _refresh_game_list(false);
}

std::string DeckTab::game_detail(const std::string& key) const {
    const auto it = game_detail_vars.find(key);
    return it != game_detail_vars.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace vx::app

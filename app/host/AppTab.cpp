#include "AppTab.hpp"

#include "AppEvents.hpp"
#include "AppState.hpp"

namespace vx::app {

AppTab::AppTab(TabHost& host) : host_(host), state_(host.model()) {}

void TabHost::select_game(const std::string& rom, const std::string& source) {
    GameCatalogue& games = model().games;
    if (!games.select(rom, source)) return;
    GameCatalogue::SyncGuard guard(games);
    Q_EMIT events().game_selected(rom, source);
}

}  // namespace vx::app

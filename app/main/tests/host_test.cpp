// A tab is built and driven with a test host alone, and a selection made in
// one tab reaches the others through the application's events.
#include <gtest/gtest.h>

#include <QLabel>

#include "AppTab.hpp"
#include "DeckTab.hpp"
#include "GameManagerTab.hpp"
#include "TestHost.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

// A tab with a game list: a pick in it is the selection; it shows every
// selection, its own included, and announces nothing.
class ListTab : public AppTab {
public:
    ListTab(TabHost& host, std::string source) : AppTab(host), source_(std::move(source)) {
        QObject::connect(&host.events(), &AppEvents::game_selected,
                         [this](const std::string& rom, const std::string&, const json&, const json&) {
                             shown.push_back(rom);
                         });
    }
    void pick(const std::string& rom) { host_.select_game(rom, source_); }
    std::vector<std::string> shown;

private:
    std::string source_;
};

TEST(TabHost, TabsBuildWithoutTheMainWindow) {
    vx::testing::TempDir root;
    override_app_root_for_tests(root.path());
    TestHost host;
    DeckTab deck(host);
    GameManagerTab gm(host);
    deck.build(host.new_frame());
    gm.build(host.new_frame());
    EXPECT_NE(deck.frame(), nullptr);
    EXPECT_EQ(host.model().paths.settings_file.filename(), "vx_settings.json");
}

TEST(TabHost, ASelectionReachesEveryListOnceItsOwnIncluded) {
    vx::testing::TempDir root;
    override_app_root_for_tests(root.path());
    TestHost host;
    ListTab main(host, "main"), gm(host, "gm"), vyra(host, "vyra");
    int announced = 0;
    QObject::connect(&host.events(), &AppEvents::game_selected, [&](const std::string&, const std::string&) {
        ++announced;
    });

    gm.pick("sf2");
    for (const ListTab* t : {&main, &gm, &vyra}) EXPECT_EQ(t->shown, std::vector<std::string>{"sf2"});
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(host.model().games.selected_rom(), "sf2");
    EXPECT_EQ(host.model().games.selection_source(), "gm");

    main.pick("mk2");
    for (const ListTab* t : {&main, &gm, &vyra}) EXPECT_EQ(t->shown, (std::vector<std::string>{"sf2", "mk2"}));
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(host.model().games.selection_source(), "main");
}

}  // namespace
}  // namespace vx::app

#pragma once
// The self-test in the real main window, in a temporary root with a small
// game database; a loopback listener stands in for the service unless a test
// points the window at the real one.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "DeckTab.hpp"
#include "DevSmokeRunner.hpp"
#include "EmulatorTab.hpp"
#include "GameManagerTab.hpp"
#include "game_library.hpp"
#include "game_list_model.hpp"
#include "gui_answer.hpp"
#include "vx/text.hpp"
#include "app_modules.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"

namespace vx::app {

namespace fs = std::filesystem;

class SelfTestWindow : public WholeWindowTest {
protected:
    void SetUp() override {
        WholeWindowTest::SetUp();
        listener_.set_reply(R"({"service": "Lumora", "status": "ok"})");
        data_ = root_.path() / "data";
    }
    void start(AppModules modules = default_modules()) {
        open_window(std::move(modules));
        window_->resize(1200, 800);
        window_->show();
        QApplication::processEvents();
        runner_ = session_->dev_smoke_runner();
        ASSERT_NE(runner_, nullptr);
        runner_->print = [](const std::string&) {};
    }
    void press(Qt::Key key) { QTest::keyClick(window_, key, Qt::ControlModifier | Qt::ShiftModifier); }
    // Ctrl+Shift+Escape, and until the clean-up it starts has ended.
    void stop_run() {
        press(Qt::Key_Escape);
        ASSERT_TRUE(testing::spin_until([&] { return !runner_->cleaning_up(); }));
    }
    // Every view shows a game the catalogue holds, or none: the VEXILON
    // details, each list's highlighted row, and a search that holds text
    // lists a game. `gone`: a game no view shows.
    void expect_views_follow_the_catalogue(const std::string& gone) {
        const GameCatalogue& games = gui_->session().model().games;
        EXPECT_NE(games.selected_rom(), gone);
        auto* deck = dynamic_cast<DeckTab*>(gui_->tab("main"));
        auto* gm = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
        auto* vyra = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
        ASSERT_TRUE(deck && gm && vyra);
        const std::string detail = deck->game_detail("profile_rom");
        EXPECT_TRUE(detail == EMPTY_DETAIL || games.rows.find_by_rom(to_lower(detail))) << detail;
        EXPECT_NE(to_lower(detail), gone);
        for (GameListView* l : {deck->game_listbox(), gm->gm_listbox(), vyra->vyra_listbox()}) {
            ASSERT_NE(l, nullptr);
            EXPECT_NE(l->selected_rom(), gone) << l->objectName().toStdString();
        }
        const auto lists_a_game = [](const QString& search, const GameListView* list) {
            return search.isEmpty() || list->filter().count() > 0;
        };
        EXPECT_TRUE(lists_a_game(QString::fromStdString(deck->game_search_text()), deck->game_listbox()));
        if (auto* gm_search = gui_->window()->findChild<QLineEdit*>("gm_search"))
            EXPECT_TRUE(lists_a_game(gm_search->text(), gm->gm_listbox())) << gm_search->text().toStdString();
        EXPECT_TRUE(lists_a_game(vyra->vyra_search()->text(), vyra->vyra_listbox()))
            << vyra->vyra_search()->text().toStdString();
    }
    DeckTab& deck() const {
        auto* tab = dynamic_cast<DeckTab*>(gui_->tab("main"));
        if (!tab) throw std::runtime_error("no VEXILON tab");
        return *tab;
    }
    json db_on_disk() const { return json::parse(testing::read_text(data_ / "games" / "VX_GameData_V3.json")); }

    fs::path data_;
    selftest::DevSmokeRunner* runner_ = nullptr;
};

}  // namespace vx::app

// The GAME MANAGER tab in the real main window, in a temporary root with a
// loopback listener standing in for the service: the tab and its services
// in the window, SAVE MAP into the window's libraries, the profile apply to
// the deck and the service, and the real Cuevane dispatching from the
// database while the tab saves it again and again.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "GameManagerTab.hpp"
#include "ModernButton.hpp"
#include "app_modules.hpp"
#include "components.hpp"
#include "game_library.hpp"
#include "game_transfer.hpp"
#include "keymap_save.hpp"
#include "reference_libraries.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"
#include "game_list_testing.hpp"
#include "gui_answer.hpp"
#include "lock_holder.hpp"
#include "save_queue.hpp"
#include "vx/file_lock.hpp"
#include "vx/json_file_form.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace vt = vx::testing;

constexpr const char* GAME_DB = R"({
    "sf2": {"catalog_override": {"title": "Street Fighter II"},
            "controls": {"P1_A": "0,255,0|0,0,0|0,0,0|0,0,0"},
            "profile": {"fx_on_start": "RAINBOW",
                        "events": {"GAME_START": {"animation": "PULSE_RED", "button_map": "Current Deck"}}}},
    "galaga": {"catalog_override": {"title": "Galaga"}}})";

class GmWindow : public WholeWindowTest {
protected:
    void SetUp() override {
        WholeWindowTest::SetUp();
        listener_.set_reply(R"({"service": "Lumora", "status": "ok"})");
        vt::write_text(root_ / "data" / "games" / "VX_GameData_V3.json", GAME_DB);
    }
    void start() {
        open_window(without_designer());
        tab_ = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
    }
    // SAVE CHANGES of the vendor of sf2, then DELETE GAME of galaga.
    void save_vendor_then_delete_galaga() {
        ASSERT_TRUE(choose(tab_->gm_listbox(), "Street Fighter II"));
        tab_->set_gm_field("vendor", "Capcom");
        tab_->gm_save_changes();
        ASSERT_TRUE(choose(tab_->gm_listbox(), "Galaga"));
        dialogs_.yes_no = {true};
        tab_->gm_delete_game();
    }

    void press(const char* label) {
        for (auto* b : tab_->frame()->findChildren<ModernButton*>())
            if (b->text() == label) return QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        ADD_FAILURE() << "no button " << label;
    }

    GameManagerTab* tab_ = nullptr;
};

TEST_F(GmWindow, TheTabBuildsInTheWindowAndOffersItsServices) {
    start();
    ASSERT_TRUE(gui_->build_errors().empty());
    ASSERT_NE(tab_, nullptr);
    EXPECT_EQ(&gui_->gm(), static_cast<GameManagerServices*>(tab_));
    EXPECT_TRUE(gui_->gm().has_editor_fields());
    EXPECT_EQ(tab_->count_line(), "DB: 2 (VX_GameData_V3.json)  |  Library: 2  |  Showing: 2");
    ASSERT_EQ(lines_of(gui_->gm().gm_listbox()).size(), 2);
    for (const char* box : {"gm_quick_assign", "gm_event_assignment", "gm_button_map_assignments", "gm_map_preview"})
        EXPECT_NE(tab_->frame()->findChild<QWidget*>(box), nullptr) << box;
    std::vector<std::string> pages;
    for (int i = 0; i < tab_->workspace()->count(); ++i) pages.push_back(tab_->workspace()->tabText(i).toStdString());
    EXPECT_EQ(pages, (std::vector<std::string>{"Profile", "Event Assignments", "Button Maps + Preview"}));

    // A game picked here is the application's selected game.
    ASSERT_TRUE(choose(gui_->gm().gm_listbox(), "Street Fighter II"));
    EXPECT_EQ(gui_->session().model().games.selected_rom(), "sf2");
    EXPECT_EQ(tab_->gm_field("gm_event_GAME_START"), "PULSE_RED (Current Deck)");
    // The window's QUIT sits on the tab.
    bool quit = false;
    for (auto* b : tab_->frame()->findChildren<ModernButton*>()) quit = quit || b->text() == "QUIT";
    EXPECT_TRUE(quit);
}

TEST_F(GmWindow, SaveMapLandsInTheWorkstationFolderAndTheWindowsLibrary) {
    start();
    dialogs_.texts = {std::string("Neo Map #2!")};
    save_keymap_from_vexilon(gui_->host());
    const fs::path file = root_ / "data" / "workstation" / "buttonmaps" / "Neo Map 2.json";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(dialogs_.shown.back(), (ScriptedDialogs::Shown{"information", "Saved", "Keymap saved to:\n" + file.string()}));
    ASSERT_NE(gui_->session().libraries(), nullptr);
    EXPECT_TRUE(gui_->session().libraries()->keymap_library.contains("Neo Map #2!"));
    EXPECT_EQ(_safe_load_json(file).value["controls"].size(), gui_->session().model().deck.led_state.size());
}

TEST_F(GmWindow, ApplyingAProfilePutsItsColoursOnTheDeckAndTheService) {
    start();
    const std::size_t before = listener_.connections().size();
    apply_game_profile(gui_->host(), "SF2", "start");
    EXPECT_EQ(gui_->session().model().deck.led_state["P1_A"]["colors"][0], json::array({0, 255, 0}));
    auto* status = gui_->findChild<QLabel*>("status_lbl");
    if (!status && gui_->tab_frame("main")) status = gui_->tab_frame("main")->findChild<QLabel*>("status_lbl");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), "Loaded profile: sf2");
    // The deck's colours reached the service.
    bool sent = false;
    for (int i = 0; i < 50 && !sent; ++i) {
        QApplication::processEvents();
        const auto conns = listener_.connections();
        for (std::size_t c = before; c < conns.size(); ++c)
            sent = sent || conns[c].bytes.find("\"P1_A\": \"0,255,0\"") != std::string::npos ||
                   conns[c].bytes.find("\"P1_A\": [0, 255, 0]") != std::string::npos;
        if (!sent) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(sent);
}

TEST_F(GmWindow, TheDispatcherAlwaysFindsTheRecordWhileTheTabSaves) {
    const fs::path cuevane = vt::install_program(root_.path(), "Cuevane");
    start();
    ASSERT_NE(tab_, nullptr);
    ASSERT_TRUE(choose(tab_->gm_listbox(), "Street Fighter II"));
    vt::FakeListener service;
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    std::vector<int> exits;  // the runs' thread's own until it is joined
    std::thread runs([&] {
        while (!stop || exits.empty()) {
            const auto r = vt::run({cuevane.string(), "sf2", "--event", "GAME_START", "--port",
                                    std::to_string(service.port())},
                                   vt::clean_env(), 20s, root_.path());
            exits.push_back(r.exit_code);
            ++finished;
        }
    });
    // The saves go on until several runs have ended while they were made,
    // however slow the machine makes each run.
    std::size_t saves = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((saves < 8 || finished < 3) && std::chrono::steady_clock::now() < deadline) {
        tab_->gm_save_changes();
        ASSERT_TRUE(vt::spin_until([&] { return dialogs_.count("Saved") == saves + 1; }));
        ++saves;
    }
    stop = true;
    runs.join();
    EXPECT_EQ(dialogs_.count("Saved"), saves);
    EXPECT_EQ(dialogs_.count("Error"), 0u);
    EXPECT_EQ(exits, std::vector<int>(exits.size(), 0));
    // Each run found the binding and asked for its animation (the listener
    // may still be recording the last run's requests).
    std::size_t animations = 0;
    for (int wait = 0; wait < 100 && animations < exits.size(); ++wait) {
        if (wait > 0) std::this_thread::sleep_for(20ms);
        animations = 0;
        for (const auto& c : service.connections())
            animations += c.bytes.find(R"({"command": "ANIMATION", "type": "PULSE_RED"})") != std::string::npos;
    }
    EXPECT_EQ(animations, exits.size());
    EXPECT_GE(exits.size(), 3u);
}

// Another program holding the database's writer lock (a stopped service, a
// hung tool) while SAVE CHANGES, DELETE GAME and IMPORT write: the window keeps
// answering and says at once that it waits, naming the file. Held past the
// bound, the operator hears the change was not saved and is kept; the file
// and the catalogue stay as they were. The same operation again, under a lock
// that is then freed, is in the file and the catalogue once it is free, and
// is never taken for another writer's change.
TEST_F(GmWindow, EachWriteThatMeetsAHeldLockWaitsOffTheWindowAndSaysWhatBecameOfIt) {
    start();
    ASSERT_NE(tab_, nullptr);
    const fs::path db = root_ / "data" / "games" / "VX_GameData_V3.json";
    const fs::path import_file = root_ / "dkong.json";
    vt::write_text(import_file, R"({"rom_key": "dkong", "catalog": {"ROM Key": "dkong", "Game Name": "Donkey Kong"}})");
    const auto in_file = [&] {
        const JsonLoad l = _safe_load_json(db);
        return l.ok ? l.value : json::object();
    };
    const fs::path fx_file = gui_->session().model().effects.fx_library_now()->path();
    const fs::path linked_file = root_ / "kong2.json";
    vt::write_text(linked_file, R"({"rom_key": "kong2", "catalog": {"ROM Key": "kong2", "Game Name": "Donkey Kong II"},
                                    "fx_name": "Barrel Glow", "fx_effect": {"main": {"speed": 2.0}}})");
    const auto fx_named = [&](const std::string& name) -> std::string {
        const JsonLoad l = _safe_load_json(fx_file);
        if (l.ok && l.value.contains("fx"))
            for (const auto& [id, rec] : l.value["fx"].items())
                if (rec.value("name", std::string()) == name) return id;
        return {};
    };
    const GameRecords& memory = gui_->session().model().games.db();
    struct Case {
        const char* what;
        std::function<void()> act;  // the button, its boxes answered
        std::string said;           // the box that tells it went
        std::function<bool(const json& records)> done;
        fs::path held;                      // the file whose lock another program holds (the database when empty)
        std::string refused_title = "Error";
        std::string refused_start = "Failed to save DB:\n";
        std::string refused_end = "The change is kept and goes into the next save.";
        bool memory_keeps = false;  // a refused write leaves the change in the memory (SAVE DB)
    };
    const std::vector<Case> cases = {
        {"SAVE CHANGES",
         [&] {
             ASSERT_TRUE(choose(tab_->gm_listbox(), "Street Fighter II"));
             tab_->set_gm_field("vendor", "Capcom");
             tab_->gm_save_changes();
         },
         "Game 'sf2' saved.", [](const json& r) { return r["sf2"].value("vendor", std::string()) == "Capcom"; }},
        {"DELETE GAME",
         [&] {
             ASSERT_TRUE(choose(tab_->gm_listbox(), "Galaga"));
             dialogs_.yes_no = {true};
             tab_->gm_delete_game();
         },
         "Game 'Galaga' removed.", [](const json& r) { return !r.contains("galaga"); }},
        {"IMPORT",
         [&] {
             dialogs_.files = {import_file.string()};
             game_import(gui_->host(), tab_->alive());
         },
         "Imported 'dkong'.", [](const json& r) { return r.contains("dkong"); }},
        {"IMPORT of a game with its effect, the FX library held",
         [&] {
             dialogs_.files = {linked_file.string()};
             game_import(gui_->host(), tab_->alive());
         },
         "Imported 'kong2'.",
         [&](const json& r) {
             const std::string id = fx_named("Barrel Glow");
             return !id.empty() && r.contains("kong2") && r["kong2"].value("fx_id", std::string()) == id;
         },
         fx_file, "Import Failed", "Could not write the FX library:\n",
         "Nothing was imported; the game and the library are as they were."},
        {"SAVE DB",
         [&] {
             gui_->session().model().games.edit("sf2")["year"] = "1991";
             press("SAVE DB");
         },
         "Game database saved to " + db.string() + ".",
         [](const json& r) { return r["sf2"].value("year", std::string()) == "1991"; }, {}, "Error",
         "Failed to save DB:\n", "The change is kept and goes into the next save.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path held = c.held.empty() ? db : c.held;
        {
            const vt::LockWaitFor wait(300ms);
            vt::ChildLockHolder other(root_.path(), held);
            const std::size_t errors = dialogs_.count(c.refused_title);
            c.act();
            EXPECT_EQ(dialogs_.shown.back(), (ScriptedDialogs::Shown{"information", "Saving", save_waiting_text(held)}));
            EXPECT_LT(vt::answer_time(), vt::ANSWER_BOUND);
            ASSERT_TRUE(vt::spin_until([&] { return dialogs_.count(c.refused_title) == errors + 1; }));
        }
        const std::string said = dialogs_.shown.back().text;
        EXPECT_TRUE(said.starts_with(c.refused_start)) << said;
        EXPECT_TRUE(said.ends_with(c.refused_end)) << said;
        EXPECT_FALSE(c.done(in_file()));
        EXPECT_EQ(c.done(memory.whole()), c.memory_keeps);
        if (std::string(c.what) == "SAVE CHANGES") EXPECT_EQ(tab_->gm_field("vendor"), "Capcom");

        const vt::LockWaitFor wait(vt::WAIT_BOUND);
        vt::ChildLockHolder other(root_.path(), held);
        const std::size_t boxes = dialogs_.shown.size();
        c.act();
        EXPECT_EQ(dialogs_.shown.back(), (ScriptedDialogs::Shown{"information", "Saving", save_waiting_text(held)}));
        EXPECT_LT(vt::answer_time(), vt::ANSWER_BOUND);
        EXPECT_FALSE(c.done(in_file()));
        other.release();
        ASSERT_TRUE(vt::spin_until([&] { return dialogs_.shown.back().text == c.said; }));
        EXPECT_TRUE(c.done(in_file()));
        EXPECT_TRUE(c.done(memory.whole()));
        for (std::size_t i = boxes; i < dialogs_.shown.size(); ++i)
            EXPECT_NE(dialogs_.shown[i].kind, "error") << dialogs_.shown[i].text;
    }
    EXPECT_EQ(dialogs_.count("Save Changes"), 0u);
}

// SAVE DB of a large database (28 MB, as this program writes it): the click
// and every turn of the GUI thread while the file is written answer at once;
// the file then holds the change and every game.
TEST_F(GmWindow, SaveDbOfALargeDatabaseWritesOffTheWindow) {
    const fs::path db = root_ / "data" / "games" / "VX_GameData_V3.json";
    constexpr int GAMES = 10000;
    {
        const std::string notes(2800, 'n');
        std::string text = "{\n";
        for (int i = 0; i < GAMES; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "g%05d", i);
            text += i ? ",\n    " : "    ";
            append_file_form_key(text, key);
            text += ": ";
            append_file_form(text, json{{"catalog_override", {{"title", std::string("Game ") + key}}}, {"notes", notes}}, 4, 1);
        }
        vt::write_text(db, text + "\n}");
    }
    start();
    ASSERT_NE(tab_, nullptr);
    GameCatalogue& games = gui_->session().model().games;
    ASSERT_EQ(games.db().size(), static_cast<std::size_t>(GAMES));
    games.edit("g04321")["year"] = "1991";
    const auto clicked = std::chrono::steady_clock::now();
    press("SAVE DB");
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, vt::ANSWER_BOUND);
    std::chrono::milliseconds slowest{0};
    while (games.writing()) {
        slowest = std::max(slowest, vt::answer_time());
        ASSERT_LT(std::chrono::steady_clock::now() - clicked, vt::WAIT_BOUND);
    }
    EXPECT_LT(slowest, vt::ANSWER_BOUND);
    EXPECT_EQ(dialogs_.count("Error"), 0u);
    const JsonLoad file = _safe_load_json(db);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.value.size(), static_cast<std::size_t>(GAMES));
    EXPECT_EQ(file.value["g04321"].value("year", std::string()), "1991");
    EXPECT_EQ(file.value["g00007"]["notes"].get<std::string>().size(), 2800u);
}

// A change made while another write waits for the lock goes after it: both
// are in the file, in the order they were made, and the window never waited.
TEST_F(GmWindow, AWriteMadeWhileAnotherWaitsFollowsIt) {
    start();
    ASSERT_NE(tab_, nullptr);
    const fs::path db = root_ / "data" / "games" / "VX_GameData_V3.json";
    const vt::LockWaitFor wait(vt::WAIT_BOUND);
    vt::ChildLockHolder other(root_.path(), db);
    save_vendor_then_delete_galaga();
    EXPECT_LT(vt::answer_time(), vt::ANSWER_BOUND);
    EXPECT_TRUE(gui_->session().model().games.db().contains("galaga"));
    other.release();
    ASSERT_TRUE(vt::spin_until([&] { return dialogs_.count("Deleted") == 1; }));
    ASSERT_EQ(dialogs_.count("Saved"), 1u);
    const auto at = [&](const std::string& title) {
        return std::find_if(dialogs_.shown.begin(), dialogs_.shown.end(), [&](const auto& s) { return s.title == title; });
    };
    EXPECT_LT(at("Saved"), at("Deleted"));
    const JsonLoad file = _safe_load_json(db);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.value["sf2"]["vendor"], "Capcom");
    EXPECT_FALSE(file.value.contains("galaga"));
    EXPECT_EQ(dialogs_.count("Error"), 0u);
}

// A quit while a change waits for another program's lock and a removal is
// held behind it: freed during the quit, both are in the file before the
// quit ends; held past the bound, the operator hears which changes were not
// saved, and the file is as it was. The quit never drops one silently.
TEST_F(GmWindow, AQuitWhileAWriteWaitsMakesTheHeldChangesOrSaysWhichWereNot) {
    const fs::path db = root_ / "data" / "games" / "VX_GameData_V3.json";
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "freed during the quit" : "held past the bound");
        vt::write_text(db, GAME_DB);
        start();
        ASSERT_NE(tab_, nullptr);
        const std::string bytes = vt::read_text(db);
        const vt::LockWaitFor wait(freed ? std::chrono::milliseconds(vt::WAIT_BOUND) : 300ms);
        vt::ChildLockHolder other(root_.path(), db);
        save_vendor_then_delete_galaga();
        EXPECT_LT(vt::answer_time(), vt::ANSWER_BOUND);
        ASSERT_NE(gui_->session().model().saves, nullptr);
        dialogs_.shown.clear();

        std::thread freeing([&, saves = gui_->session().model().saves.get()] {
            if (!freed) return;
            const auto deadline = std::chrono::steady_clock::now() + vt::WAIT_BOUND;
            while (!saves->quitting() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            other.release();
        });
        gui_->quit_now();
        freeing.join();

        const JsonLoad file = _safe_load_json(db);
        ASSERT_TRUE(file.ok);
        if (freed) {
            EXPECT_EQ(file.value["sf2"]["vendor"], "Capcom");
            EXPECT_FALSE(file.value.contains("galaga"));
            EXPECT_EQ(dialogs_.count("Not saved"), 0u);
            EXPECT_EQ(dialogs_.count("Error"), 0u);
        } else {
            EXPECT_EQ(vt::read_text(db), bytes);
            ASSERT_EQ(dialogs_.count("Not saved"), 1u);
            const std::string said = dialogs_.shown.back().text;
            EXPECT_NE(said.find("- the change of the game 'sf2' in " + db.string()), std::string::npos) << said;
            EXPECT_NE(said.find("- the removal of the game 'galaga' from " + db.string()), std::string::npos) << said;
        }
        // The quit's window goes before the next opens.
        gui_.reset();
        session_.reset();
        delete window_.data();
        QApplication::processEvents();
    }
}

}  // namespace
}  // namespace vx::app

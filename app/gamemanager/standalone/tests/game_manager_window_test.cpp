// The standalone game manager window itself, offscreen, opened from the real
// main window; dialogs answered from a script, requests recorded by a
// loopback listener on LUMORA_PORT.

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <QListWidget>

#include "ArcadeGUI_V2.hpp"
#include "GameManagerTab.hpp"
#include "ScriptedDialogs.hpp"
#include "VXGameManager.hpp"
#include "app_modules.hpp"
#include "components.hpp"
#include "fake_listener.hpp"
#include "quessel_fixture.hpp"
#include "game_list_testing.hpp"
#include "gui_answer.hpp"
#include "lock_holder.hpp"
#include "save_queue.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;

const char* const WINDOW_DB = R"({
    "pacman": {"controls": {"P1_A": "255,0,0|0,0,255", "MENU": "#00ff00"},
               "profile": {"controller_mode": "ARCADE_PANEL", "lighting_policy": "FX_ONLY", "default_fx": "RAINBOW"}},
    "odd": {"profile": {"controller_mode": "PINBALL"}}
})";

class GameManagerWindow : public QuesselFixture {
protected:
    void SetUp() override {
        QuesselFixture::SetUp();
        setenv("LUMORA_PORT", std::to_string(listener_.port()).c_str(), 1);
        write_fixtures(WINDOW_DB, FIXTURE_CATALOG);
        // The main window's own client goes to the settings port, where
        // nothing listens, so the listener hears this window alone.
        vt::write_text(root_.path() / "data" / "config" / "vx_settings.json",
                       R"({"skip_splash": true, "auto_launch_lumora": false, "lumora_port": )" +
                           std::to_string(closed_.port()) + "}");
    }
    void TearDown() override {
        gui_.reset();
        session_.reset();
        delete main_.data();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QuesselFixture::TearDown();
    }

    // The real main window with the real window behind Ctrl+Shift+G, its
    // dialogs answered by the script.
    void start_main() {
        AppModules modules = default_modules();
        modules.game_manager_window = [this](QWidget* top, TabHost& host) {
            ++built_;
            auto prompts = std::make_unique<ScriptedPrompts>();
            script_ = prompts.get();
            new StableQuesselManager(top, std::move(prompts), &host);
        };
        main_ = new QWidget();
        // One session at a time, and no window without its session.
        gui_.reset();
        session_.reset();
        session_ = std::make_unique<AppSession>(std::move(modules), Components{});
        gui_ = std::make_unique<ArcadeGUI_V2>(main_, *session_);
        QApplication::processEvents();
    }
    StableQuesselManager* press_key() {
        main_->activateWindow();
        QApplication::setActiveWindow(main_);
        QTest::keyClick(main_, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        QWidget* top = gui_->windows().sub_window("gm");
        return top ? top->findChild<StableQuesselManager*>() : nullptr;
    }
    static QTreeWidgetItem* item_for(StableQuesselManager& w, const std::string& key) {
        for (int i = 0; i < w.tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = w.tree()->topLevelItem(i);
            if (it->text(6).toStdString() == key) return it;
        }
        ADD_FAILURE() << "no list row for " << key;
        return nullptr;
    }
    static QPushButton* button(StableQuesselManager& w, const QString& text) {
        for (auto* b : w.window()->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // The colour maps the listener has heard, once `count` arrived.
    std::vector<json> state_updates(std::size_t count = 0) {
        std::vector<json> out;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        do {
            out.clear();
            for (const auto& c : listener_.connections())
                if (c.bytes.find("\"STATE_UPDATE\"") != std::string::npos) out.push_back(json::parse(c.bytes));
            if (out.size() >= count) break;
            QTest::qWait(10);
        } while (std::chrono::steady_clock::now() < deadline);
        return out;
    }
    vt::FakeListener listener_;
    QPointer<QWidget> main_;
    std::unique_ptr<AppSession> session_;
    std::unique_ptr<ArcadeGUI_V2> gui_;
    // The main window, its boxes answered by main_dialogs_, and the window.
    StableQuesselManager* start_with_window() {
        start_main();
        gui_->set_dialogs(&main_dialogs_);
        return press_key();
    }
    // Until the writes handed to the session's worker are taken in.
    void settle() {
        AppState& state = gui_->session().model();
        ASSERT_TRUE(vt::spin_until([&] { return state.saves->waiting() == 0 && !state.games.writing(); }));
    }
    ScriptedPrompts* script_ = nullptr;
    ScriptedDialogs main_dialogs_;
    int built_ = 0;
};

TEST_F(GameManagerWindow, TheKeyOpensOneWindowRaisesItAndCancelClosesIt) {
    std::ostringstream probe;
    probe_components(default_modules(), probe, false, false);
    EXPECT_EQ(probe.str().find("VXGameManager"), std::string::npos) << probe.str();

    start_main();
    StableQuesselManager* w = press_key();
    ASSERT_NE(w, nullptr);
    QWidget* top = w->window();
    EXPECT_EQ(top->windowTitle(), "VX V2.0 - QUESSEL MANAGER");
    // Its own minimum, lowered to what the screen holds.
    EXPECT_EQ(top->minimumSize(), QSize(980, 700).boundedTo(top->screen()->availableGeometry().size()));
    EXPECT_EQ(top->maximumSize(), QSize(1920, 1080));
    EXPECT_TRUE(top->isVisible());
    EXPECT_EQ(w->title_timer()->interval(), 35);
    EXPECT_EQ(w->status_timer()->interval(), 1000);
    EXPECT_EQ(w->status_label()->text(), "LUMORA: ONLINE");
    ASSERT_EQ(w->header_letters().size(), 11u);
    for (QLabel* l : w->header_letters())
        EXPECT_TRUE(l->styleSheet() == "color: #39ff14;" || l->styleSheet() == "color: #00e5ff;");
    EXPECT_EQ(w->visible_columns(), std::vector<std::string>{"title"});
    EXPECT_EQ(w->tree()->topLevelItemCount(), 5);  // four catalog rows (Pac-Man with its record), then "odd"
    EXPECT_EQ(w->detail_value(7)->text(), "NONE");

    EXPECT_EQ(press_key(), w);
    EXPECT_EQ(built_, 1);

    QPointer<QWidget> closed = top;
    button(*w, "CANCEL")->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(gui_->windows().sub_window("gm"), nullptr);
    ASSERT_NE(press_key(), nullptr);
    EXPECT_EQ(built_, 2);
}

TEST_F(GameManagerWindow, SelectionFillsTheEditorSendsTheColoursAndSaves) {
    start_main();
    StableQuesselManager* w = press_key();
    ASSERT_NE(w, nullptr);
    const std::size_t before = state_updates().size();

    w->tree()->setCurrentItem(item_for(*w, "pacman"));
    EXPECT_EQ(w->detail_value(0)->text(), "Pac-Man");
    EXPECT_EQ(w->detail_value(7)->text(), "FULL");
    EXPECT_EQ(w->policy_box()->currentText(), "FX_ONLY");
    EXPECT_TRUE(w->use_default_fx_box()->isChecked());
    EXPECT_EQ(w->default_fx_box()->currentText(), "RAINBOW");
    EXPECT_EQ(w->vendor_entry()->text(), "Namco");
    EXPECT_TRUE(w->swatch(0, false)->styleSheet().contains("#ff0000"));
    EXPECT_TRUE(w->swatch(0, true)->styleSheet().contains("#0000ff"));
    EXPECT_TRUE(w->led_label(0)->styleSheet().startsWith("color: #000000; background: #ff0000"));
    EXPECT_TRUE(w->led_label(1)->styleSheet().startsWith("color: #FFFFFF"));
    const auto sent = state_updates(before + 1);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back()["data"]["P1_A"], "255,0,0");
    EXPECT_EQ(sent.back()["data"]["MENU"], "0,255,0");

    // A colour picked for a primary swatch shows at once and goes to the deck.
    script_->colours = {std::string("#102030")};
    w->swatch(3, false)->click();
    EXPECT_TRUE(w->led_label(3)->styleSheet().contains("#102030"));
    EXPECT_EQ(state_updates(before + 2).back()["data"]["P1_X"], "16,32,48");

    button(*w, "UPDATE DB")->click();
    settle();
    EXPECT_EQ(script_->shown.back(), (ScriptedPrompts::Shown{"information", "Saved", "Profile 'pacman' updated."}));
    EXPECT_TRUE(w->tree()->selectedItems().isEmpty());
    EXPECT_EQ(file_db()["pacman"]["controls"],
              json::parse(R"({"P1_A": "#ff0000|#0000ff", "P1_X": "#102030|#161616", "MENU": "#00ff00|#161616"})"));
    EXPECT_EQ(item_for(*w, "pacman")->text(7), "FULL");
}

// The window and the main window's tabs work on one game catalogue: an edit
// saved here is not undone by the next save of the main window.
TEST_F(GameManagerWindow, AWindowSaveAndThenAMainWindowSaveKeepBothEdits) {
    start_main();
    ScriptedDialogs main_dialogs;
    gui_->set_dialogs(&main_dialogs);
    StableQuesselManager* w = press_key();
    ASSERT_NE(w, nullptr);
    w->tree()->setCurrentItem(item_for(*w, "pacman"));
    script_->colours = {std::string("#102030")};
    w->swatch(3, false)->click();
    button(*w, "UPDATE DB")->click();
    settle();
    ASSERT_EQ(script_->shown.back(), (ScriptedPrompts::Shown{"information", "Saved", "Profile 'pacman' updated."}));

    auto* gm = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
    ASSERT_NE(gm, nullptr);
    GameListView* list = gm->gm_listbox();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(lines_of(list).count("odd"), 1);
    ASSERT_TRUE(choose(list, "odd"));
    ASSERT_EQ(gm->gm_selected_rom(), std::optional<std::string>("odd"));
    gm->set_gm_field("vendor", "Oddity Inc");
    gm->gm_save_changes();
    settle();
    ASSERT_EQ(main_dialogs.count("Saved"), 1u);

    const json file = file_db();
    EXPECT_EQ(file["pacman"]["controls"]["P1_X"], "#102030|#161616");
    EXPECT_EQ(file["odd"]["vendor"], "Oddity Inc");
    // The window's list follows the main window's write.
    EXPECT_EQ(w->data().db()["odd"]["vendor"], "Oddity Inc");
}

// Create, Duplicate and Delete Profile change the window's own copy only:
// after CANCEL, a save in the main window leaves those games in the file as
// they were.
TEST_F(GameManagerWindow, InMemoryProfileChangesEndWithCancel) {
    StableQuesselManager* w = start_with_window();
    ASSERT_NE(w, nullptr);
    QuesselData& d = w->data();
    const json before = file_db();
    d.select(row_of(d, "pacman"));
    script_->yes_no = {true};
    d.context_delete_profile();
    d.select(row_of(d, "odd"));
    script_->texts = {std::string("odd2")};
    d.context_duplicate_profile();
    d.select(row_of(d, "sayhitwice"));
    d.context_create_profile();
    ASSERT_EQ(d.record("pacman"), nullptr);
    ASSERT_NE(d.record("odd2"), nullptr);
    ASSERT_NE(d.record("sayhitwice"), nullptr);
    const GameRecords& shared = gui_->session().model().games.db();
    EXPECT_TRUE(shared.contains("pacman"));
    EXPECT_FALSE(shared.contains("odd2"));
    EXPECT_FALSE(shared.contains("sayhitwice"));
    button(*w, "CANCEL")->click();
    QApplication::processEvents();

    auto* gm = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(choose(gm->gm_listbox(), "odd"));
    gm->set_gm_field("vendor", "Oddity");
    gm->gm_save_changes();
    settle();
    ASSERT_EQ(main_dialogs_.count("Saved"), 1u);
    const json after = file_db();
    EXPECT_EQ(after["pacman"], before["pacman"]);
    EXPECT_FALSE(after.contains("odd2"));
    EXPECT_FALSE(after.contains("sayhitwice"));
    EXPECT_EQ(after["odd"]["vendor"], "Oddity");
}

// The GAME MANAGER editor and the window on one game. Without edits the
// editor shows what the window saved at once; an edit of another field keeps
// the window's value in the editor's save; both changing one field asks
// which to keep, and each answer is what the file holds.
TEST_F(GameManagerWindow, TheMainEditorNeverWritesBackWhatTheWindowSaved) {
    StableQuesselManager* w = start_with_window();
    ASSERT_NE(w, nullptr);
    auto* gm = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(gm->select_listed_game("pacman", true));
    ASSERT_EQ(gm->gm_selected_rom(), std::optional<std::string>("pacman"));
    const auto window_saves_vendor = [&](const std::string& vendor) {
        w->tree()->setCurrentItem(item_for(*w, "pacman"));
        w->data().editor().vendor = vendor;
        button(*w, "UPDATE DB")->click();
        settle();
    };

    window_saves_vendor("Namco Ltd");
    EXPECT_EQ(gm->gm_field("vendor"), "Namco Ltd");

    gm->set_gm_field("year", "1980");
    window_saves_vendor("Namco");
    EXPECT_EQ(gm->gm_field("vendor"), "Namco Ltd");  // the edit is kept, and so is the rest
    gm->gm_save_changes();
    settle();
    json file = file_db();
    EXPECT_EQ(file["pacman"]["vendor"], "Namco");
    EXPECT_EQ(file["pacman"]["catalog_override"]["year"], "1980");
    EXPECT_EQ(main_dialogs_.count("Save Changes"), 0u);

    for (const bool keep_mine : {true, false}) {
        SCOPED_TRACE(keep_mine ? "keep mine" : "keep theirs");
        const std::string mine = keep_mine ? "Mine" : "Mine again", theirs = keep_mine ? "Theirs" : "Theirs again";
        gm->set_gm_field("vendor", mine);
        window_saves_vendor(theirs);
        main_dialogs_.yes_no = {keep_mine};
        const std::size_t asked = main_dialogs_.count("Save Changes");
        gm->gm_save_changes();
        settle();
        EXPECT_EQ(main_dialogs_.count("Save Changes"), asked + 1);
        file = file_db();
        EXPECT_EQ(file["pacman"]["vendor"], keep_mine ? mine : theirs);
        EXPECT_EQ(gm->gm_field("vendor"), keep_mine ? mine : theirs);
    }
}

// UPDATE DB writes what the operator changed in the window since the game
// was picked there: a vendor GAME MANAGER saved meanwhile stays, in the file
// and in GAME MANAGER.
TEST_F(GameManagerWindow, UpdateDbAfterAGameManagerSaveOfAnotherFieldKeepsThatSave) {
    StableQuesselManager* w = start_with_window();
    ASSERT_NE(w, nullptr);
    w->tree()->setCurrentItem(item_for(*w, "pacman"));
    ASSERT_EQ(w->vendor_entry()->text(), "Namco");

    auto* gm = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
    ASSERT_NE(gm, nullptr);
    ASSERT_TRUE(gm->select_listed_game("pacman", true));
    gm->set_gm_field("vendor", "Bandai Namco");
    gm->gm_save_changes();
    settle();
    ASSERT_EQ(main_dialogs_.count("Saved"), 1u);

    script_->colours = {std::string("#102030")};
    w->swatch(3, false)->click();
    button(*w, "UPDATE DB")->click();
    settle();
    ASSERT_EQ(script_->shown.back(), (ScriptedPrompts::Shown{"information", "Saved", "Profile 'pacman' updated."}));
    const json file = file_db();
    EXPECT_EQ(file["pacman"]["vendor"], "Bandai Namco");
    EXPECT_EQ(file["pacman"]["controls"]["P1_X"], "#102030|#161616");
    EXPECT_EQ(file["pacman"]["profile"]["lighting_policy"], "FX_ONLY");
    EXPECT_EQ(gm->gm_field("vendor"), "Bandai Namco");
    EXPECT_EQ(script_->count("Update DB"), 0u);
}

TEST_F(GameManagerWindow, ModeBadgesSwatchesNoteAndTooltip) {
    start_main();
    StableQuesselManager* w = press_key();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->arcade_edit_widgets().size(), 31u);
    auto choose = [&](const char* mode) {
        w->mode_box()->setCurrentIndex(w->mode_box()->findText(mode));
        w->_on_controller_mode_changed();
    };
    choose("GAMEPAD_GENERIC");
    for (const char* key : {"P1", "P2", "SYS"}) EXPECT_EQ(w->badge(key)->text(), "GP");
    for (QPushButton* s : w->arcade_edit_widgets()) EXPECT_FALSE(s->isEnabled());
    EXPECT_EQ(w->note()->styleSheet(), "color: #888888;");
    choose("ARCADE_PANEL");
    for (QPushButton* s : w->arcade_edit_widgets()) EXPECT_TRUE(s->isEnabled());
    EXPECT_EQ(w->note()->styleSheet(), "color: #0A0A0A;");

    choose("XINPUT_XBOX");
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w->badge("P2"), &enter);
    auto* tip = qobject_cast<QLabel*>(w->badge_tooltip(1)->tip());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "Xbox/XInput expected; arcade mapping may not apply.");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w->badge("P2"), &leave);
    EXPECT_EQ(w->badge_tooltip(1)->tip(), nullptr);

    // A stored mode the list lacks: shown as it is, badge "??", swatches off.
    w->tree()->setCurrentItem(item_for(*w, "odd"));
    EXPECT_EQ(w->mode_box()->currentIndex(), -1);
    EXPECT_EQ(w->mode_box()->placeholderText(), "PINBALL");
    EXPECT_EQ(w->badge("SYS")->text(), "??");
    EXPECT_FALSE(w->swatch(16, false)->isEnabled());

    // GAMEPAD_GENERIC with BREATH and FADE ticked: OVERRIDE LED SETTINGS plays PULSE_RED.
    choose("GAMEPAD_GENERIC");
    w->fx_box(1)->setChecked(true);
    w->fx_box(3)->setChecked(true);
    button(*w, "OVERRIDE LED SETTINGS")->click();
    button(*w, "STOP ANIMATION")->click();
    std::vector<std::string> tail;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < deadline) {
        tail.clear();
        for (const auto& c : listener_.connections())
            if (!c.bytes.empty()) tail.push_back(c.bytes);
        if (!tail.empty() && tail.back().find("IDLE") != std::string::npos) break;
        QTest::qWait(10);
    }
    ASSERT_GE(tail.size(), 2u);
    EXPECT_EQ(tail[tail.size() - 2], R"({"command": "ANIMATION", "type": "PULSE_RED"})");
    EXPECT_EQ(tail.back(), R"({"command": "STATE_UPDATE", "mode": "IDLE", "data": {}})");
}

TEST_F(GameManagerWindow, ColumnChooserAndContextMenu) {
    start_main();
    StableQuesselManager* w = press_key();
    ASSERT_NE(w, nullptr);
    w->open_column_chooser();
    QDialog* dialog = w->column_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Choose Columns");
    auto boxes = dialog->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 8);
    EXPECT_EQ(boxes[0]->text(), "Game Name");
    boxes[1]->click();  // Developer
    EXPECT_EQ(w->visible_columns(), (std::vector<std::string>{"title", "developer"}));
    EXPECT_FALSE(w->tree()->isColumnHidden(1));
    boxes[0]->click();
    boxes[1]->click();
    EXPECT_EQ(w->visible_columns(), std::vector<std::string>{"title"});
    EXPECT_TRUE(boxes[0]->isChecked());
    EXPECT_FALSE(w->tree()->isColumnHidden(0));
    EXPECT_TRUE(w->tree()->isColumnHidden(1));
    w->open_column_chooser();
    EXPECT_EQ(w->column_chooser(), dialog);

    // Right clicks: a game without a record offers only Create Profile.
    w->window()->resize(1280, 860);
    QApplication::processEvents();
    auto right_click = [&](const std::string& key) {
        QTreeWidgetItem* item = item_for(*w, key);
        w->tree()->scrollToItem(item);
        w->_on_tree_right_click(w->tree()->visualItemRect(item).center(), false);
    };
    auto enabled = [&] {
        std::string e;
        for (QAction* a : w->tree_menu()->actions())
            if (!a->isSeparator()) e += a->isEnabled() ? '1' : '0';
        return e;
    };
    right_click("sayhitwice");
    EXPECT_EQ(w->data().current_rom(), "sayhitwice");
    EXPECT_EQ(enabled(), "1000");
    w->tree_menu()->actions()[0]->trigger();
    right_click("sayhitwice");
    EXPECT_EQ(enabled(), "0111");
    EXPECT_EQ(w->detail_value(7)->text(), "META");
}

// Another program holding the database's writer lock while UPDATE DB
// writes: the window keeps answering and says it waits, naming the file.
// Held past the bound, it says the change was not saved and is kept; pressed
// again under a lock that is then freed, the change is in the file.
TEST_F(GameManagerWindow, UpdateDbThatMeetsAHeldLockWaitsOffTheWindowAndSaysWhatBecameOfIt) {
    StableQuesselManager* w = start_with_window();
    ASSERT_NE(w, nullptr);
    w->window()->show();
    w->tree()->setCurrentItem(item_for(*w, "pacman"));
    script_->colours = {std::string("#102030")};
    w->swatch(3, false)->click();
    const ScriptedPrompts::Shown waiting{"information", "Saving", save_waiting_text(db_file_)};
    {
        const vt::LockWaitFor wait(300ms);
        vt::ChildLockHolder other(root_.path(), db_file_);
        button(*w, "UPDATE DB")->click();
        EXPECT_EQ(script_->shown.back(), waiting);
        EXPECT_LT(vt::answer_time(), vt::ANSWER_BOUND);
        ASSERT_TRUE(vt::spin_until([&] { return script_->shown.back().kind == "error"; }));
    }
    const std::string said = script_->shown.back().text;
    EXPECT_TRUE(said.starts_with("Failed to save DB:\n")) << said;
    EXPECT_TRUE(said.ends_with("The change is kept and goes into the next save.")) << said;
    EXPECT_FALSE(file_db()["pacman"]["controls"].contains("P1_X"));
    EXPECT_FALSE(w->data().db()["pacman"]["controls"].contains("P1_X"));

    const vt::LockWaitFor wait(vt::WAIT_BOUND);
    vt::ChildLockHolder other(root_.path(), db_file_);
    button(*w, "UPDATE DB")->click();
    EXPECT_EQ(script_->shown.back(), waiting);
    EXPECT_LT(vt::answer_time(), vt::ANSWER_BOUND);
    other.release();
    ASSERT_TRUE(vt::spin_until([&] { return script_->count("Saved") == 1; }));
    EXPECT_EQ(script_->shown.back(), (ScriptedPrompts::Shown{"information", "Saved", "Profile 'pacman' updated."}));
    EXPECT_EQ(file_db()["pacman"]["controls"]["P1_X"], "#102030|#161616");
    EXPECT_EQ(script_->count("Update DB"), 0u);
}

// Started alone, the window closed while UPDATE DB waits for another
// program's lock ends that write as a quit does: freed within the bound,
// the change is in the file; held past it, one box names what was lost.
TEST_F(GameManagerWindow, AloneItsCloseFinishesTheWriteThatWaitsForALock) {
    struct Case {
        const char* name;
        bool freed;
    };
    for (const Case c : {Case{"freed while the close waits", true}, Case{"held past the bound", false}}) {
        SCOPED_TRACE(c.name);
        write_fixtures(WINDOW_DB, FIXTURE_CATALOG);
        auto* top = new QWidget();
        auto prompts = std::make_unique<ScriptedPrompts>();
        ScriptedPrompts& script = *prompts;
        auto* w = new StableQuesselManager(top, std::move(prompts));
        top->show();
        w->tree()->setCurrentItem(item_for(*w, "pacman"));
        script.colours = {std::string("#102030")};
        w->swatch(3, false)->click();

        const vt::LockWaitFor wait(c.freed ? vt::WAIT_BOUND : 300ms);
        vt::ChildLockHolder other(root_.path(), db_file_);
        button(*w, "UPDATE DB")->click();
        ASSERT_EQ(script.shown.back(), (ScriptedPrompts::Shown{"information", "Saving", save_waiting_text(db_file_)}));
        // The close blocks this thread: the lock is freed from another one
        // once the close has begun.
        std::atomic<bool> closing{false};
        std::thread freer;
        if (c.freed)
            freer = std::thread([&] {
                while (!closing) std::this_thread::yield();
                other.release();
            });
        closing = true;
        top->close();
        if (freer.joinable()) freer.join();

        if (c.freed) {
            EXPECT_EQ(file_db()["pacman"]["controls"]["P1_X"], "#102030|#161616");
            EXPECT_EQ(script.count("Not saved"), 0u);
            EXPECT_EQ(script.count("Saved"), 1u);
        } else {
            EXPECT_FALSE(file_db()["pacman"]["controls"].contains("P1_X"));
            ASSERT_EQ(script.count("Not saved"), 1u);
            const std::string said = script.shown.back().text;
            EXPECT_EQ(script.shown.back().title, "Not saved");
            EXPECT_TRUE(said.starts_with("These changes were not saved")) << said;
            EXPECT_NE(said.find("pacman"), std::string::npos) << said;
        }
        delete top;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace vx::app

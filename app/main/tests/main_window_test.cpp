/*
 * Runs the complete main window in a temporary application root and checks how it starts, copes
 * with broken files or tabs, opens single-tab windows and quits. Files and replaced tab factories
 * must be in place before the window opens, because they are used while it starts. start() writes
 * the settings and then opens the window; with skip_splash the body is built at once, otherwise
 * the test calls initialize_app() in place of the splash timer. Results are read from the widgets,
 * the message boxes, the recorded dialogs and the files on disk. Outside a running event loop,
 * deferred deletions are flushed by hand before a test checks that a widget is gone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "ArcadeGUI_V2.hpp"
#include "ModernButton.hpp"
#include "AppEvents.hpp"
#include "app_modules.hpp"
#include "sound_import.hpp"
#include "vx/app_paths.hpp"
#include "gui_answer.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"
#include "vx_theme.hpp"

namespace vx::app {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

class MainWindow : public WholeWindowTest {
protected:
    void SetUp() override {
        WholeWindowTest::SetUp();
        // Nothing listens on the service's port.
        setenv("LUMORA_PORT", std::to_string(testing::free_tcp_port()).c_str(), 1);
        config_ = root_.path() / "data" / "config";
    }
    // Overwrites the settings file on each call. A test that needs something else at that path has
    // to call open_window() directly.
    void start(AppModules modules = default_modules(), const std::string& settings = R"({"skip_splash": true})") {
        write_settings(settings);
        open_window(std::move(modules));
    }
    std::string log_text() { return read_text(config_ / "vx_runtime_errors.log"); }

    std::filesystem::path config_;
};

TEST_F(MainWindow, StartWithoutSplashBuildsTheWindowAndQuitEndsTheProgram) {
    start();
    ASSERT_TRUE(gui_->initialized());
    EXPECT_EQ(gui_->splash(), nullptr);
    EXPECT_TRUE(window_->isVisible());
    const std::string port = std::getenv("LUMORA_PORT");
    // The port in the title is the one SetUp put in the environment, as these settings name none.
    EXPECT_EQ(window_->windowTitle().toStdString(), "VEXILON [" + app_version_text() + " | Linux] @ 127.0.0.1:" + port);

    QTabWidget* nb = gui_->notebook();
    ASSERT_NE(nb, nullptr);
    std::vector<std::string> captions;
    for (int i = 0; i < nb->count(); ++i) captions.push_back(nb->tabText(i).toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"VEXILON", "EMULATOR", "GAME MANAGER", "FX EDITOR", "CONTROLLER CONFIG"}));
    EXPECT_TRUE(gui_->build_errors().empty());
    EXPECT_EQ(gui_->startup_warning_box(), nullptr);
    EXPECT_EQ(gui_->session().model().deck.led_state.size(), 25u);
    EXPECT_EQ(gui_->session().model().effects.fx_presets.size(), 5u);
    EXPECT_TRUE(gui_->banner_visible());
    // Index 2 is GAME MANAGER in the caption list above; the banner was visible on the first tab
    // and must go when this one is shown.
    nb->setCurrentIndex(2);
    EXPECT_FALSE(gui_->banner_visible());

    // Compared as exact text: the key already in the file stays first, the three effects keys are
    // added after it, the indent is two spaces and no newline ends the file.
    EXPECT_EQ(read_text(config_ / "vx_settings.json"),
              "{\n  \"skip_splash\": true,\n  \"effects_enabled\": true,\n  \"effects_seed\": 1337,\n"
              "  \"effects_preset_id\": \"showroom_default\"\n}");

    // The QUIT button of the GAME MANAGER tab ends the event loop with status 0
    // and takes the temporary converted sound with it.
    const auto converted = root_.path() / "converted.wav";
    write_text(converted, "RIFF");
    // Stands for the result of an earlier conversion: quitting has to delete the file named here
    // and also empty the path.
    gui_->session().sound_import()->audio_tmp_path = converted.string();
    ModernButton* quit = nullptr;
    for (auto* b : gui_->tab_frame("gm")->findChildren<ModernButton*>())
        if (b->text() == "QUIT") quit = b;
    ASSERT_NE(quit, nullptr);
    // A zero timer fires only once exec() is running. A click made before that would ask a loop to
    // end that has not started, and exec() would then run on.
    QTimer::singleShot(0, [quit] { QTest::mouseClick(quit, Qt::LeftButton, {}, quit->rect().center()); });
    // Bounds the wait: if the click does not end the loop, it ends after five seconds with 99, and
    // the comparison with 0 fails instead of hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(gui_->force_exit);
    EXPECT_FALSE(std::filesystem::exists(converted));
    EXPECT_TRUE(gui_->session().sound_import()->audio_tmp_path.empty());
    // exec() has returned, so no loop is left to carry out a deleteLater(); the window's deletion
    // is delivered here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window_.isNull());
}

TEST_F(MainWindow, TheSplashComesFirstAndTheSettingsPortWinsOverTheEnvironment) {
    const int settings_port = testing::free_tcp_port();
    // Replacing the default settings also leaves out skip_splash, which is why the splash appears.
    // The port is given as a JSON string, not as a number.
    start(default_modules(), "{\"lumora_port\": \"" + std::to_string(settings_port) + "\"}");
    // No splash picture among the assets: the text splash, window still hidden.
    ASSERT_NE(gui_->splash(), nullptr);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(gui_->splash()->size(), QSize(400, 200));
    auto* text = gui_->splash()->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "LOADING...");
    EXPECT_FALSE(gui_->initialized());

    // What the splash timer runs after three seconds.
    QPointer<QWidget> splash = gui_->splash();
    gui_->initialize_app();
    // The splash is closed through a deferred deletion, so its pointer turns null only after this
    // call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->windowTitle().endsWith(QString(" @ 127.0.0.1:%1").arg(settings_port)));
}

TEST_F(MainWindow, ClosingWithoutATrayQuits) {
    start();
    // Closes from inside the running loop, with the same five-second limit as in the QUIT test.
    // Status 0 shows that close() itself ended the program.
    QTimer::singleShot(0, [this] { window_->close(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(gui_->force_exit);
}

// A tab whose build fails part-way, after making some widgets.
class BrokenTab : public AppTab, public NullGameManagerServices {
public:
    using AppTab::AppTab;
    void build(QWidget* frame) override {
        // The label belongs to the frame and not to the tab object, so it outlives the exception.
        // The window has to clear it away before it shows the error text in the same frame.
        new QLabel("half built", frame);
        throw std::runtime_error("grid exploded");
    }
};

TEST_F(MainWindow, FailingTabsAreShownInPlaceListedOnceAndLogged) {
    AppModules modules = default_modules();
    // The two tabs fail at different points: this one throws in build() after it has made a
    // widget, while the FX editor's factory throws before there is a tab object at all.
    modules.find("gm")->factory = [](TabHost& host) { return std::make_unique<BrokenTab>(host); };
    modules.find("fx_editor")->factory = [](TabHost&) -> std::unique_ptr<AppTab> {
        throw std::invalid_argument("no editor today");
    };
    start(modules);
    ASSERT_TRUE(gui_->initialized());
    const std::string log = (config_ / "vx_runtime_errors.log").string();

    ASSERT_NE(gui_->startup_warning_box(), nullptr);
    EXPECT_EQ(gui_->startup_warning_box()->windowTitle(), "Startup Warnings");
    // Both failures share one box, in tab order, each under its readable name rather than its
    // module id. The exact comparison also proves that neither is listed twice.
    EXPECT_EQ(gui_->startup_warning_box()->text().toStdString(),
              "Some tabs failed to load:\n- Game Manager tab: grid exploded\n- FX Editor tab: no editor today\n\nLog: " +
                  log);

    // Lets the deferred removal of the half-built widgets happen; before that the search below
    // could still find the old label.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* shown = gui_->tab_frame("gm")->findChild<QLabel*>("tab_build_error");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text().toStdString(), "Game Manager tab failed to load.\ngrid exploded\n\nSee: " + log);
    for (auto* label : gui_->tab_frame("gm")->findChildren<QLabel*>()) EXPECT_NE(label->text(), "half built");

    const std::string text = log_text();
    // Each exception text is searched for from its own context heading onwards, so the text of the
    // first failure cannot be taken for that of the second.
    const auto gm = text.find("Context: Game Manager tab\n\n");
    const auto fx = text.find("Context: FX Editor tab\n\n");
    ASSERT_NE(gm, std::string::npos);
    ASSERT_NE(fx, std::string::npos);
    EXPECT_LT(gm, fx);
    EXPECT_NE(text.find("std::runtime_error: grid exploded\n", gm), std::string::npos);
    EXPECT_NE(text.find("no editor today", fx), std::string::npos);
    // An entry opens with a newline, a rule of 80 equals signs and another newline, which makes 1
    // + 80 + 1 = 82 characters.
    EXPECT_EQ(text.substr(0, 82), "\n" + std::string(80, '=') + "\n");

    // The other tabs and the window work on.
    EXPECT_EQ(gui_->tab_frame("controller")->findChild<QLabel*>("tab_build_error"), nullptr);
    // A failed tab keeps its place in the notebook, so the count stays at five.
    EXPECT_EQ(gui_->notebook()->count(), 5);
}

TEST_F(MainWindow, AFailureOfTheMainSetUpShowsCriticalError) {
    // The same kind of error as in the test above, but in the "main" tab. There it is not
    // collected as a warning: initialization stops and the critical box is shown.
    class BrokenDeck : public AppTab {
    public:
        using AppTab::AppTab;
        void build(QWidget*) override { throw std::runtime_error("deck cards missing"); }
    };
    AppModules modules = default_modules();
    modules.find("main")->factory = [](TabHost& host) { return std::make_unique<BrokenDeck>(host); };
    start(modules);
    EXPECT_FALSE(gui_->initialized());
    ASSERT_NE(gui_->critical_error_box(), nullptr);
    EXPECT_EQ(gui_->critical_error_box()->windowTitle(), "CRITICAL ERROR");
    const std::string text = gui_->critical_error_box()->text().toStdString();
    // rfind() with position 0 can match only at the very start, so this tests for a prefix; the
    // details that follow the message are left open.
    EXPECT_EQ(text.rfind("Init failed:\ndeck cards missing\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("std::runtime_error"), std::string::npos);
}

TEST_F(MainWindow, AnFxLibraryThatCannotBeWrittenCostsItsRecordsNotTheWindow) {
    // A folder where the library file belongs: it can be neither read nor kept.
    const auto library = root_.path() / "data" / "library" / "VX_FXLibrary.json";
    // The inner folder keeps the library path from being an empty directory, which a plain remove
    // could clear away to make room for a file.
    std::filesystem::create_directories(library / "inside");
    start();
    ASSERT_TRUE(gui_->initialized());
    EXPECT_EQ(gui_->critical_error_box(), nullptr);
    EXPECT_EQ(gui_->notebook()->count(), 5);
    ASSERT_NE(gui_->startup_warning_box(), nullptr);
    const std::string text = gui_->startup_warning_box()->text().toStdString();
    EXPECT_NE(text.find("- FX library: "), std::string::npos) << text;
    EXPECT_NE(text.find("VX_FXLibrary.json"), std::string::npos) << text;
    // The failed write must not have deleted what stood at the path.
    EXPECT_TRUE(std::filesystem::is_directory(library / "inside"));
}

// A truncated FX library gives way to the built-in effects; the operator's
// effects are in its copy, which one start-up notice names.
TEST_F(MainWindow, ATruncatedFxLibraryIsSetAsideAndNamedOnce) {
    const auto library = root_.path() / "data" / "library" / "VX_FXLibrary.json";
    // The text breaks off inside a key, before its closing quote, so it cannot be parsed as JSON.
    const std::string truncated = R"({"fx": {"a1": {"fx_id": "a1", "name": "Mine", "main": {"fx_fl)";
    write_text(library, truncated);
    start();
    ASSERT_TRUE(gui_->initialized());
    EXPECT_EQ(gui_->notebook()->count(), 5);
    std::filesystem::path kept;
    // The copy is found by its prefix because the rest of its name is not known beforehand.
    for (const auto& e : std::filesystem::directory_iterator(library.parent_path()))
        if (e.path().filename().string().starts_with("VX_FXLibrary.json.bak-")) kept = e.path();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(read_text(kept), truncated);
    ASSERT_NE(gui_->startup_warning_box(), nullptr);
    const std::string text = gui_->startup_warning_box()->text().toStdString();
    EXPECT_EQ(text.rfind("Some files could not be read or written:\n", 0), 0u) << text;
    // The heading is searched for together with the full path. A second search that begins one
    // character after the match then shows that no further line reports the library.
    const std::string line = "- FX library: " + library.string() + " could not be read: ";
    const auto at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find("- FX library", at + 1), std::string::npos) << "named once: " << text;
    EXPECT_NE(text.find("It was kept as " + kept.string() + ";"), std::string::npos) << text;
}

// A truncated game database is named at start-up, before anything can
// replace it; the first save then keeps its bytes beside the new file.
TEST_F(MainWindow, ATruncatedGameDatabaseIsNamedAtStartUpAndKeptByTheFirstSave) {
    const auto db = root_.path() / "data" / "games" / "VX_GameData_V3.json";
    const std::string truncated = R"({"sf2": {"catalog_override": {"title": "Street Fighter II"}}, "mk": {"cat)";
    write_text(db, truncated);
    start();
    ASSERT_TRUE(gui_->initialized());
    ASSERT_NE(gui_->startup_warning_box(), nullptr);
    const std::string text = gui_->startup_warning_box()->text().toStdString();
    EXPECT_NE(text.find("- Game database: " + db.string() + " could not be read"), std::string::npos) << text;
    // Every tab loaded: the file is told under its own heading, with the
    // reader's reason.
    EXPECT_EQ(text.find("Some tabs failed to load"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("Some files could not be read or written:\n", 0), 0u) << text;
    const std::string head = "- Game database: " + db.string() + " could not be read: ";
    // The reason is what stands between the heading and the end of that line; the check asks only
    // that it is not empty, whatever the parser's wording.
    const auto reason = text.find(head) + head.size();
    EXPECT_NE(text.substr(reason, text.find('\n', reason) - reason), "") << text;
    // Starting up reports the damage but leaves the bytes as they were; the copy is made only by
    // the save below.
    EXPECT_EQ(read_text(db), truncated);

    // Goes through the same service calls as an edit in the tab: a blank game, its fields, then
    // the save. The rom_key value becomes the game's key in the file, which the check for "galaga"
    // relies on.
    GameManagerServices& gm = gui_->gm();
    gm.gm_new_game();
    gm.set_gm_field("title", "Galaga");
    gm.set_gm_field("rom_key", "galaga");
    gm.gm_save_changes();
    // The outcome of the save comes as a dialog while events are handled, so the file is read only
    // after "Saved" has been recorded.
    ASSERT_TRUE(vx::testing::spin_until([&] { return dialogs_.count("Saved") == 1; }));
    EXPECT_EQ(dialogs_.count("Error"), 0u);
    EXPECT_TRUE(json::parse(read_text(db)).contains("galaga"));
    int kept = 0;
    // Adds 1 only when a copy holds exactly the truncated bytes, so the expected total of 1 rules
    // out both a missing copy and a second one.
    for (const auto& e : std::filesystem::directory_iterator(db.parent_path()))
        if (e.path().filename().string().starts_with("VX_GameData_V3.json.bak-")) kept += read_text(e.path()) == truncated;
    EXPECT_EQ(kept, 1);
}

// A settings file that cannot be written is named in the start-up box, and a
// later failed save from any view raises a warning; the folder in its place
// is left as it was.
TEST_F(MainWindow, ASettingsFileThatCannotBeWrittenIsToldAtStartUpAndOnALaterSave) {
    const auto settings = config_ / "vx_settings.json";
    // Any file at the path has to go first, since a directory cannot be created over it. remove()
    // accepts a path that does not exist.
    std::filesystem::remove(settings);
    std::filesystem::create_directories(settings / "inside");
    // Opened without start(), whose write_settings() would need a file where the folder now
    // stands.
    open_window();
    ASSERT_NE(gui_->splash(), nullptr) << "the splash switch cannot be read";
    gui_->initialize_app();
    ASSERT_TRUE(gui_->initialized());
    // The box comes once the FX library read at start-up is in.
    gui_->session().model().effects.fx_library_now();
    ASSERT_NE(gui_->startup_warning_box(), nullptr);
    const std::string text = gui_->startup_warning_box()->text().toStdString();
    EXPECT_NE(text.find("- Settings: The settings could not be saved to " + settings.string()), std::string::npos)
        << text;
    // The failure at start-up is told in the start-up box alone; the dialog counted here is kept
    // for later saves.
    EXPECT_EQ(dialogs_.count("Settings"), 0u);

    std::filesystem::remove_all(settings);
    // With the folder gone the same call succeeds, which shows that the earlier failure did not
    // turn saving off for the session.
    gui_->session().set_port("COM3");
    EXPECT_EQ(json::parse(read_text(settings))["port"], "COM3");
    std::filesystem::remove_all(settings);
    std::filesystem::create_directories(settings / "inside");
    gui_->session().set_port("COM4");
    // Two failed saves in a row give one warning: COM4 raises it and COM5 adds none, hence the
    // count of 1.
    gui_->session().set_port("COM5");
    EXPECT_EQ(dialogs_.count("Settings"), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(settings / "inside"));
}

TEST_F(MainWindow, ThemedBackground) {
    write_text(config_ / "vx_theme.json",
               R"({"apps": {"VexilonV2": {"global": {"BG": "#000000", "NOT_A_COLOUR_NAME": "#FFFFFF"}}}})");
    // The theme is merged into the shared COLORS before start(), because the widgets take their
    // colours from it as they are built. The file also carries a key that names no colour, which
    // must not disturb the rest.
    apply_global_colors_inplace(COLORS, get_app_theme(load_theme_json().first, "VexilonV2"));
    start();
    // A fixed size keeps the sampled points, five pixels in from the left and from the top or
    // bottom edge, inside the header and the content frame.
    window_->resize(800, 600);
    QApplication::processEvents();
    const QImage image = window_->grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5).name(), "#000000");                        // header
    EXPECT_EQ(image.pixelColor(5, image.height() - 5).name(), "#000000");       // content frame
    // The VEXILON tab's own background, beside its cards.
    EXPECT_EQ(gui_->tab_frame("main")->palette().color(QPalette::Window).name(), "#000000");
}

TEST_F(MainWindow, SingleTabWindowsExistOnce) {
    start();
    window_->activateWindow();
    // Qt delivers a shortcut only to the active window, so the main window is made active before
    // the key is sent.
    QApplication::setActiveWindow(window_);
    QTest::keyClick(window_, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget* first = gui_->windows().sub_window("vyra");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "VEXILON - EMULATOR");
    // 1280x720 at least, where the screen holds that inside the frame.
    const QSize room = first->screen()->availableGeometry().size() - (first->frameGeometry().size() - first->size());
    // The smaller value is taken for width and height separately. A screen with room for 1900x1000
    // leaves 1280x720, while one with room for 1000x700 gives 1000x700.
    const QSize least = QSize(1280, 720).boundedTo(room);
    EXPECT_LE(first->minimumSize().width(), least.width());
    EXPECT_LE(first->minimumSize().height(), least.height());
    // The minimum may fall up to 8 pixels short of that size but may not exceed it, as the two
    // checks above require.
    EXPECT_GE(first->minimumSize().width(), least.width() - 8);
    EXPECT_GE(first->minimumSize().height(), least.height() - 8);
    gui_->windows().open_single_tab_window("vyra");
    // Opening the same tab again must give back the existing window, so the pointers are compared
    // and not the titles.
    EXPECT_EQ(gui_->windows().sub_window("vyra"), first);

    gui_->windows().open_single_tab_window("controller");
    EXPECT_EQ(gui_->windows().sub_window("controller")->windowTitle(), "VEXILON - CONTROLLER CONFIG");

    // Closing it destroys that window only; the key makes a new one.
    QPointer<QWidget> closed = first;
    first->close();
    // close() leads to a deferred deletion; until it is delivered the old window still exists and
    // the null checks below would fail.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(gui_->windows().sub_window("vyra"), nullptr);
    EXPECT_TRUE(window_->isVisible());
    gui_->windows().open_single_tab_window("vyra");
    EXPECT_NE(gui_->windows().sub_window("vyra"), nullptr);
}

TEST_F(MainWindow, ASingleTabWindowWorksOnTheMainWindowsModel) {
    start();
    gui_->windows().open_single_tab_window("fx_editor");
    ArcadeGUI_V2* sub = gui_->windows().sub_window_gui("fx_editor");
    ASSERT_NE(sub, nullptr);
    // Addresses are compared: both windows must hold the very same model and events objects, not
    // equal copies.
    EXPECT_EQ(&sub->session().model(), &gui_->session().model());
    EXPECT_EQ(&sub->session().events(), &gui_->session().events());

    // One settings write, seen by both windows and in the one file.
    sub->session().model().settings.save(json{{"tray_enabled", false}});
    EXPECT_EQ(gui_->session().model().settings.values["tray_enabled"], false);
    EXPECT_EQ(json::parse(read_text(config_ / "vx_settings.json"))["tray_enabled"], false);

    // A game picked in the window reaches the main window's listeners once
    // a pick; the same game picked again is a pick again.
    std::vector<std::string> heard;
    // One connection on the main window's events is enough to hear picks made in the other window,
    // as both emit on the same object.
    QObject::connect(&gui_->session().events(), &AppEvents::game_selected,
                     [&](const std::string& rom, const std::string& source) { heard.push_back(rom + "@" + source); });
    sub->session().select_game("sf2", "fx");
    EXPECT_EQ(heard, (std::vector<std::string>{"sf2@fx"}));
    // Repeating the pick must be heard again, so the signal may not be held back when the
    // selection has not changed.
    sub->session().select_game("sf2", "fx");
    EXPECT_EQ(heard, (std::vector<std::string>{"sf2@fx", "sf2@fx"}));
    EXPECT_EQ(gui_->session().model().games.selected_rom(), "sf2");

    // Its tab's services are its own; the others are the main window's.
    EXPECT_EQ(dynamic_cast<AppTab*>(&sub->fx_editor()), sub->tab("fx_editor"));
    // This window has no GAME MANAGER tab of its own, so the call has to lead to the main window's
    // service.
    EXPECT_EQ(&sub->gm(), &gui_->gm());
}

}  // namespace
}  // namespace vx::app

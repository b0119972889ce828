// The CONTROLLER CONFIG tab on a test host: the form and its summary, the
// app settings column, the external files box and the FRONTENDS box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "AppState.hpp"
#include "ControllerConfigTab.hpp"
#include "ModernButton.hpp"
#include "TestHost.hpp"
#include "app_settings_rules.hpp"
#include "attract_cfg.hpp"
#include "controller_config.hpp"
#include "controller_form.hpp"
#include "fake_listener.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;

// Splits on '\n' and keeps empty pieces: "a\n" gives {"a", ""} and an empty text gives {""}. A
// stray blank line or a trailing newline in a summary therefore fails an exact comparison of its
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // After a trailing newline start equals text.size(), where substr still works and gives
        // the empty last piece. The npos case is spelt out because end - start would be
        // meaningless there.
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// Gives the first line that begins with the prefix. When there is none it returns a readable text,
// so the caller's EXPECT_EQ fails with the missing prefix in its message.
std::string line_starting(const std::string& text, const std::string& prefix) {
    for (const auto& l : lines_of(text))
        if (l.rfind(prefix, 0) == 0) return l;
    // rfind above is given position 0, so it matches at the start of the line only; a prefix
    // further inside a line does not count.
    return "(no line " + prefix + ")";
}

// Compares the whole list, so the order and number of lines are fixed too. The 15 buttons are 2 x
// 6 action, 2 start, no coin and 1 for the trackball; the 4 axes are 2 players x 1 stick x 2, the
// trackball adding none.
TEST(ControllerSummary, DefaultRecordGivesTheSixteenLines) {
    const ControllerForm form(default_controller_config());
    EXPECT_EQ(lines_of(form.summary()),
              (std::vector<std::string>{"Controller: Vyra 2P", "Style: Arcade Panel", "Players: 2", "Max Players: 8",
                                        "Buttons default: 6", "Buttons by player: P1:6, P2:6", "Sticks/Player: 1",
                                        "Triggers/Player: 0", "D-Pad/Player: 1", "Start buttons: 2", "Coin buttons: 0",
                                        "Extras: Trackball", "LED Enabled: Yes", "Estimated buttons: 15",
                                        "Estimated axes: 4", "Estimated dpads: 2"}));
}

// Each case changes a few keys of the default record and checks one summary line. Values come both
// as text, such as "8", and as numbers, such as 12, and the form has to count either.
TEST(ControllerSummary, CountsFollowTheFieldsAndTheirFallbacks) {
    struct Case {
        const char* name;
        json edits;
        const char* prefix;
        const char* line;
    };
    // The first case sums only P1 to P4, 6 + 6 + 10 + 6 = 28, though 8 players give 8 start
    // buttons; with the trackball that is 37. Six axes are 1 player x (2 sticks x 2 + 2 triggers).
    // Coin without extras is 12 + 2 start + 2 coin = 16.
    const Case cases[] = {
        {"8 players, P3 at 10: 28 action + 8 start + trackball",
         {{"players", "8"}, {"buttons_per_player_p3", "10"}}, "Estimated buttons: ", "Estimated buttons: 37"},
        {"only P1 to P4 are listed", {{"players", "8"}, {"buttons_per_player_p3", "10"}}, "Buttons by player: ",
         "Buttons by player: P1:6, P2:6, P3:10, P4:6"},
        {"a stored per-player value above 10 counts as 10", {{"buttons_per_player_p1", 12}}, "Buttons by player: ",
         "Buttons by player: P1:10, P2:6"},
        {"below 1 falls back to Buttons/Player", {{"buttons_per_player_p2", "-3"}}, "Buttons by player: ",
         "Buttons by player: P1:6, P2:6"},
        {"an unoffered 3 counts as 3", {{"buttons_per_player", 3}}, "Buttons by player: ",
         "Buttons by player: P1:3, P2:3"},
        {"1 player, 2 sticks, 2 triggers", {{"players", "1"}, {"sticks_per_player", "2"}, {"triggers_per_player", "2"}},
         "Estimated axes: ", "Estimated axes: 6"},
        {"a count that is no whole number zeroes all six", {{"sticks_per_player", "1.5"}}, "Players: ", "Players: 0"},
        {"... and lists no player", {{"sticks_per_player", "x"}}, "Buttons by player: ", "Buttons by player: None"},
        {"extras keep their order", {{"pinball_right_nudge", true}, {"spinner", true}, {"trackball", false}},
         "Extras: ", "Extras: Spinner, R Nudge"},
        {"coin and no extras", {{"include_coin", true}, {"trackball", false}}, "Estimated buttons: ",
         "Estimated buttons: 16"},
    };
    // Every case starts from a fresh default record, so no edit leaks into the next one; the trace
    // names the case when its line differs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json record = default_controller_config();
        for (const auto& [k, v] : c.edits.items()) record[k] = v;
        EXPECT_EQ(line_starting(ControllerForm(record).summary(), c.prefix), c.line);
    }
}

// A stored layout name is matched without regard to case or surrounding blanks, and a stored count
// may be text or a number. An unknown name, or no setting at all, ends at the 17 LED layout, so
// the chooser has a label to show in each of these cases.
TEST(LedLayoutChoice, StoredNamesAndCountsGoThroughTheAliasTable) {
    struct Case {
        json settings;
        const char* label;
    };
    const Case cases[] = {
        {{{"lumora_pinmap", "dev_board"}}, "Dev Board (20 LEDs)"},
        {{{"lumora_pinmap", "DEVBOARD"}}, "Dev Board (20 LEDs)"},
        {{{"lumora_pinmap", " dev "}}, "Dev Board (20 LEDs)"},
        {{{"lumora_pinmap", "DEV_BOARD_32"}}, "Trevlo DevBoard (32 LEDs)"},
        {{{"lumora_led_count", " 32 "}}, "Trevlo DevBoard (32 LEDs)"},
        {{{"lumora_led_count", 20}}, "Dev Board (20 LEDs)"},
        {{{"lumora_led_count", "17"}}, "Standard (17 LEDs)"},
        {{{"lumora_pinmap", "unknown"}}, "Standard (17 LEDs)"},
        {json::object(), "Standard (17 LEDs)"},
    };
    for (const auto& c : cases) EXPECT_EQ(initial_layout_label(c.settings), c.label) << c.settings.dump();
    // The stored number comes back as the chooser's text; a value that is not a number falls back
    // to 230400.
    EXPECT_EQ(initial_baud_choice(json{{"driver_baud", 115200}}), "115200");
    EXPECT_EQ(initial_baud_choice(json{{"driver_baud", "fast"}}), "230400");
}

// A host that records what the tab asks of the window.
class RecordingHost : public TestHost {
public:
    // Folds the force flag into the recorded text, so comparing "settings/forced" checks the
    // reason and the flag together. It returns false without starting anything.
    bool _offer_start_lumora_if_offline(const std::string& reason, bool force) override {
        offers.push_back(reason + (force ? "/forced" : ""));
        return false;
    }
    // Only records the request: the model's service.port stays as it was, which is why tests that
    // need a port set it in the model themselves.
    void set_port(const std::string& port) override { ports.push_back(port); }
    bool _open_vendor_url(const std::string& address) override {
        urls.push_back(address);
        return browser_opens;
    }
    std::vector<std::string> offers, ports, urls;
    // The answer _open_vendor_url gives. It begins as false so that a test meets the failed
    // browser start first, and is switched to true for the path that works.
    bool browser_opens = false;
};

// Each test gets its own temporary root, host and tab. Call start() before any helper, as they all
// use host_ or tab_; settings, port and cab can then be changed in the host's model behind the
// tab's back.
class ConfigTab : public ::testing::Test {
protected:
    // The root is redirected here, before start() creates the host, so that the application's
    // paths lead into the temporary folder. The config folder is made now because the files are
    // written below it.
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        fs::create_directories(root_ / "data" / "config");
    }
    // Puts the settings both in the model and on disk, so the tab starts with the two in
    // agreement. The controller record goes into the model only, which lets a test check that no
    // controller file exists until a save. Call it once per test: a second call would replace
    // host_ while the old tab_, built on it, still exists.
    void start(const json& settings = json::object(), const json& controller = default_controller_config()) {
        host_ = std::make_unique<RecordingHost>();
        AppState& s = host_->model();
        s.settings.values = settings;
        write_text(s.settings.file, settings.dump(2));
        s.deck.controller_config = controller;
        tab_ = std::make_unique<ControllerConfigTab>(*host_);
        tab_->build(host_->new_frame());
    }
    // Reads the disk and not the model, so it shows what was really written. A file that is not
    // valid JSON throws and fails the test.
    json settings_file() const { return json::parse(read_text(host_->model().settings.file)); }
    // Sends a real mouse click to the button's centre, so a disabled button would not react. The
    // ASSERT leaves only this helper, not the test that called it.
    void click(const std::string& name) {
        ModernButton* b = tab_->button(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex. It is
    // emitted by hand here, otherwise handlers tied to it would not run and nothing would be saved
    // or sent.
    void choose(const std::string& chooser, const std::string& text) {
        QComboBox* box = tab_->chooser(chooser);
        ASSERT_NE(box, nullptr) << chooser;
        const int at = box->findText(QString::fromStdString(text));
        ASSERT_GE(at, 0) << text;
        box->setCurrentIndex(at);
        Q_EMIT box->activated(at);
    }
    // Points the service client at a loopback port; call it after start(). Probing is off because
    // the tests count connections: one expects none at all, and another takes its request from the
    // first one.
    void set_cab(int port) {
        adapter::ArcadeOptions o;
        o.probe = false;
        host_->model().service.cab = std::make_unique<adapter::Arcade>(json(port), "127.0.0.1", o);
    }

    // Members are destroyed in reverse order: first the tab, then the host it was built on, and
    // the temporary folder last, when neither can still use its files.
    testing::TempDir root_;
    std::unique_ptr<RecordingHost> host_;
    std::unique_ptr<ControllerConfigTab> tab_;
};

// A record may hold values from elsewhere that the choosers do not list. The tab must neither
// replace them with a listed one nor drop keys it has no field for, and a save must write them
// back as they were.
TEST_F(ConfigTab, ChoosersShowAStoredValueTheyDoNotOfferAndSaveItUnchanged) {
    json record = default_controller_config();
    record["buttons_per_player"] = 3;
    record["controller_type"] = "Mystery Board";
    record["notes"] = "left as it was";
    start(json::object(), record);
    QComboBox* buttons = tab_->chooser("buttons_per_player");
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->count(), 7);  // 4 to 10
    // No item is selected, because picking one would change the value on the next save; the
    // placeholder carries the stored 3 instead.
    EXPECT_EQ(buttons->currentIndex(), -1);
    EXPECT_EQ(buttons->placeholderText(), "3");
    EXPECT_EQ(tab_->chooser("buttons_per_player_p1")->itemText(0), "0");
    // The unknown type is not added to the list, which holds just the defined controllers.
    EXPECT_EQ(tab_->chooser("controller_type")->count(), static_cast<int>(CONTROLLER_DEFS().size()));

    // A switch flipped and back: the summary is as before, the file not written.
    const std::string before = tab_->summary_text();
    EXPECT_EQ(tab_->label("controller_summary")->text().toStdString(), before);
    tab_->check("spinner")->setChecked(true);
    EXPECT_NE(line_starting(tab_->summary_text(), "Extras: "), "Extras: Trackball");
    tab_->check("spinner")->setChecked(false);
    EXPECT_EQ(tab_->summary_text(), before);
    const fs::path file = host_->model().paths.controller_config_file;
    EXPECT_FALSE(fs::exists(file));

    click("SAVE CONFIG");
    EXPECT_EQ(tab_->controller_status(), "Saved.");
    const json saved = json::parse(read_text(file));
    EXPECT_EQ(saved["buttons_per_player"], 3);
    EXPECT_EQ(saved["controller_type"], "Mystery Board");
    EXPECT_EQ(saved["notes"], "left as it was");
    // JSON treats 2 and "2" as different, so this also shows that an untouched field is saved as a
    // number and not as the chooser's text.
    EXPECT_EQ(saved["players"], 2);
    // The unknown "notes" key is among the 22, so a save that dropped a key or added one of its
    // own would fail here.
    EXPECT_EQ(saved.size(), 22u);

    // Unknown type: no page.
    click("FIRMWARE...");
    ASSERT_FALSE(host_->prompts.shown.empty());
    EXPECT_EQ(host_->prompts.shown.back(),
              (ScriptedDialogs::Shown{"information", "Firmware", "No firmware site configured for: Mystery Board"}));
}

// RELOAD has to discard unsaved edits: the form is set to 1 player with the spinner on, while the
// file says 4 players and has no spinner key.
TEST_F(ConfigTab, ReloadTakesTheFileAndAFailedSaveKeepsTheRecord) {
    start();
    const fs::path file = host_->model().paths.controller_config_file;
    json on_disk = default_controller_config();
    on_disk["players"] = 4;
    on_disk.erase("spinner");
    write_text(file, on_disk.dump(2));
    tab_->check("spinner")->setChecked(true);
    tab_->chooser("players")->setCurrentText("1");
    click("RELOAD");
    EXPECT_EQ(tab_->controller_status(), "Reloaded.");
    EXPECT_EQ(tab_->chooser("players")->currentText(), "4");
    EXPECT_EQ(line_starting(tab_->summary_text(), "Players: "), "Players: 4");
    // A key the file lacks comes back as the loader's default.
    EXPECT_FALSE(tab_->check("spinner")->isChecked());

    // A folder in the file's place makes the write fail on any platform, without depending on
    // permissions.
    fs::remove(file);
    fs::create_directories(file);  // a folder where the file should be
    const json kept = host_->model().deck.controller_config;
    click("SAVE CONFIG");
    // Only the beginning is compared, since the text after it depends on what went wrong.
    EXPECT_EQ(tab_->controller_status().rfind("Save failed: ", 0), 0u) << tab_->controller_status();
    EXPECT_EQ(host_->model().deck.controller_config, kept);
}

// The two boards with a page open the address their settings key holds;
// without one the box names the key to set, and no browser starts.
TEST_F(ConfigTab, FirmwareOpensTheConfiguredPageOrNamesTheKeyToSet) {
    start();
    click("FIRMWARE...");
    EXPECT_TRUE(host_->urls.empty());
    EXPECT_EQ(host_->prompts.shown.back(),
              (ScriptedDialogs::Shown{"information", "Firmware",
                                      "No firmware site configured for: Vyra 2P\n\nSet \"vyra_firmware_url\" in "
                                      "vx_settings.json to the address of its firmware page."}));

    // The first address is stored with a blank on each side; the tab has to trim it before opening
    // it and before naming it in the error box.
    const std::string vyra_page = "https://boards.test/vyra", trevlo_page = "https://boards.test/trevlo";
    host_->model().settings.values[VYRA_FIRMWARE_KEY] = " " + vyra_page + " ";
    host_->model().settings.values[TREVLO_FIRMWARE_KEY] = trevlo_page;
    host_->prompts.shown.clear();
    click("FIRMWARE...");
    // The address was handed to the host, which answered false, so the box below has to show it to
    // the user.
    ASSERT_EQ(host_->urls, std::vector<std::string>{vyra_page});
    EXPECT_EQ(host_->prompts.shown.back(),
              (ScriptedDialogs::Shown{"error", "Firmware", "Failed to open:\n" + vyra_page}));
    host_->browser_opens = true;
    host_->prompts.shown.clear();
    // The chooser lists this controller by its key, "IPAC", while the message uses its display
    // name, "i-PAC".
    tab_->chooser("controller_type")->setCurrentText("IPAC");
    click("FIRMWARE...");
    EXPECT_EQ(host_->prompts.shown.back(),
              (ScriptedDialogs::Shown{"information", "Firmware", "No firmware site configured for: i-PAC"}));
    tab_->chooser("controller_type")->setCurrentText("Trevlo");
    click("FIRMWARE...");
    EXPECT_EQ(host_->urls.back(), trevlo_page);
    // Still just the i-PAC box: a page that opens shows no message.
    EXPECT_EQ(host_->prompts.shown.size(), 1u);
}

// Without a port the choice is still saved, name and count both as text, but no request goes to
// the service although a listener is there to take it.
TEST_F(ConfigTab, DevBoardWithoutAPortSavesTextsAndSendsNothing) {
    testing::FakeListener service;
    start(json{{"driver_baud", 230400}, {"skip_splash", false}});
    set_cab(service.port());
    choose("lumora_layout_var", "Dev Board (20 LEDs)");
    const json file = settings_file();
    EXPECT_EQ(file["lumora_pinmap"], "DEV20");
    EXPECT_EQ(file["lumora_led_count"], "20");
    EXPECT_EQ(file["driver_baud"], 230400);  // not the layout's to write
    EXPECT_EQ(tab_->controller_status(), "Lumora LED layout saved. Select a port to apply.");
    // That nothing was sent can be seen only after giving a late request time to arrive.
    QTest::qWait(50);
    EXPECT_TRUE(service.connections().empty());
}

// The request is built from the stored settings, not just from the chooser that changed. The count
// stored as the text "32" is sent as the number 32, and the new baud is sent as a number but
// stored as text. No pinmap is sent, as none is stored.
TEST_F(ConfigTab, BaudWithAPortSendsWhatTheSettingsHoldAndReportsTheAnswer) {
    testing::FakeListener answering;
    // The reply says the driver is not connected, yet the status reads "applied": it depends on
    // the service's answer, not on the driver's state.
    answering.set_reply(R"({"service": "Lumora", "status": "ok", "driver_connected": false})");
    start(json{{"lumora_led_count", "32"}});
    set_cab(answering.port());
    host_->model().service.port = "COM5";
    choose("lumora_baud_var", "460800");
    // Wait before reading connections(): front() on an empty list would be undefined.
    ASSERT_TRUE(answering.wait_for_connections(1, std::chrono::seconds(3)));
    const json sent = json::parse(answering.connections().front().bytes);
    EXPECT_EQ(sent, (json{{"command", "RECONNECT_DRIVER"}, {"driver_port", "COM5"}, {"driver_baud", 460800},
                          {"led_count", 32}}));
    EXPECT_EQ(tab_->controller_status(), "Lumora baud applied.");
    EXPECT_EQ(settings_file()["driver_baud"], "460800");

    // A service that takes the request but never answers: saved, not applied.
    testing::FakeListener silent;
    // The tab takes the client from the model for each request, so replacing it here sends the
    // next one to the second listener.
    set_cab(silent.port());
    choose("lumora_layout_var", "Trevlo DevBoard (32 LEDs)");
    EXPECT_EQ(tab_->controller_status(), "Lumora LED layout saved. Lumora did not answer.");
    ASSERT_TRUE(silent.wait_for_connections(1, std::chrono::seconds(3)));
    EXPECT_EQ(json::parse(silent.connections().front().bytes)["pinmap"], "DEV32");
}

// The tab still remembers 20 LEDs and DEV20 while the file moves on to 32 and DEV32. A save that
// wrote the tab's whole set of values would undo the service's change, so only the keys edited
// here may be written.
TEST_F(ConfigTab, SavesWriteWhatTheViewChangedAndLeaveTheServiceKeysAlone) {
    start(json{{"lumora_led_count", "20"}, {"lumora_pinmap", "DEV20"}, {"driver_baud", "230400"},
               {"auto_launch_lumora", false}, {"other", 1}});
    // The service rewrote its keys since the tab was built.
    json file = settings_file();
    file["lumora_led_count"] = 32;
    file["lumora_pinmap"] = "DEV32";
    write_text(host_->model().settings.file, file.dump(2));

    int list_changes = 0;
    // Counts the announcements over both edits below, the path and the switch; together they may
    // cause just one.
    QObject::connect(&host_->events(), &AppEvents::game_list_changed, [&] { ++list_changes; });
    int selections = 0;
    QObject::connect(&host_->events(), &AppEvents::game_selected, [&] { ++selections; });
    // A marker that reading the external files overwrites. If it is still there after the path
    // edit, the new path was not read.
    host_->model().deck.external_game_files["status"] = "not read again";
    tab_->path_entry("external_colors_ini_path")->setText("/games/Colors.ini");
    tab_->check("skip_splash")->setChecked(true);
    file = settings_file();
    EXPECT_EQ(file["lumora_led_count"], 32);
    EXPECT_EQ(file["lumora_pinmap"], "DEV32");
    EXPECT_EQ(file["skip_splash"], true);
    EXPECT_EQ(file["external_colors_ini_path"], "/games/Colors.ini");
    EXPECT_EQ(file["other"], 1);
    // Only what this view changed is written.
    for (const auto& [key, is_switch] : app_config_keys())
        if (std::string(key) != "skip_splash" && std::string(key) != "external_colors_ini_path") {
            // Apart from the two edited keys, an app key must be in the file exactly when it was
            // there at the start. The parsed object serves as a set of those keys; its values are
            // not used.
            EXPECT_EQ(file.contains(key), json::parse(R"({"lumora_led_count": 1, "lumora_pinmap": 1,
                "driver_baud": 1, "auto_launch_lumora": 1})").contains(key)) << key;
        }
    EXPECT_EQ(tab_->controller_status(), "App settings saved.");
    EXPECT_EQ(host_->model().settings.values["skip_splash"], true);
    // The game lists hear of the rebuilt catalogue; no selection is announced.
    EXPECT_EQ(list_changes, 1);
    EXPECT_EQ(selections, 0);
    // The external game files were read again from the new path.
    EXPECT_NE(host_->model().deck.external_game_files["status"], "not read again");

    // Only an off-to-on switch of the service prompt offers the service, 150 ms later.
    EXPECT_TRUE(host_->offers.empty());
    tab_->check("auto_launch_lumora")->setChecked(true);
    EXPECT_TRUE(host_->offers.empty());
    // 250 ms leaves room for the 150 ms delay; the check just before shows that the offer is not
    // made at once.
    QTest::qWait(250);
    EXPECT_EQ(host_->offers, std::vector<std::string>{"settings/forced"});
    // Another switch saves the settings as well, with the prompt still on, and must not repeat the
    // offer.
    tab_->check("tray_enabled")->setChecked(false);
    QTest::qWait(250);
    EXPECT_EQ(host_->offers.size(), 1u);
}

// The folder in the file's place has a child, so it can neither be overwritten as a file nor
// removed as an empty folder. The tab must report the failure and leave the child alone.
TEST_F(ConfigTab, AFailedSettingsWriteIsReportedNotCalledSaved) {
    start();
    const fs::path file = host_->model().settings.file;
    fs::remove(file);
    fs::create_directories(file / "in-the-way");
    tab_->check("skip_startup_sound")->setChecked(true);
    EXPECT_EQ(tab_->controller_status().rfind("Save failed: ", 0), 0u) << tab_->controller_status();
    EXPECT_TRUE(fs::is_directory(file / "in-the-way"));
}

// The stored preset id is unknown, so the tab shows the default and holds "showroom_default" as
// its value.
TEST_F(ConfigTab, PresetsQuickPortAndOtherWriters) {
    start(json{{"effects_preset_id", "gone"}});
    // An empty preset map offers only the default and cannot describe it.
    QComboBox* presets = tab_->chooser("effects_preset_name_var");
    ASSERT_EQ(presets->count(), 1);
    EXPECT_EQ(presets->itemText(0), "Showroom Default");
    EXPECT_EQ(tab_->label("effects_preset_desc_var")->text(), "Preset unavailable.");
    EXPECT_EQ(tab_->app_config_vars()["effects_preset_id"], "showroom_default");

    // ALL OFF's write: the switch follows, nothing is saved by the tab.
    const std::string before = read_text(host_->model().settings.file);
    // The signal means that someone else has already stored the switch. Were the tab to save again
    // on following it, the file's text would differ from the copy taken before.
    Q_EMIT host_->events().effects_switch_changed(false);
    EXPECT_FALSE(tab_->check("effects_enabled")->isChecked());
    EXPECT_EQ(read_text(host_->model().settings.file), before);

    // Blanks and quotes around a port name are stripped, and a text that is no port name is
    // ignored: just one request reaches the host.
    tab_->_quick_set("  \"COM3\" ");
    tab_->_quick_set("not a port");
    EXPECT_EQ(host_->ports, std::vector<std::string>{"COM3"});
#ifndef _WIN32
    EXPECT_EQ(tab_->button("USE COM3"), nullptr);
#endif
    // The host only recorded "COM3", so the model has no port and the label keeps its text for
    // that.
    EXPECT_EQ(tab_->label("driver_port_label_var")->text(), "(auto)");
    host_->model().service.port = " /dev/ttyUSB0 ";
    // Writing to the model announces nothing, so the label has to be refreshed by hand; it shows
    // the port without the blanks.
    tab_->_refresh_driver_port_label();
    EXPECT_EQ(tab_->label("driver_port_label_var")->text(), "/dev/ttyUSB0");
    // No launcher in this host: the panel waits for its first state.
    EXPECT_EQ(tab_->label("lumora_startup_status_lbl")->text(), "Checking...");
    EXPECT_EQ(tab_->label("external_game_files_status_var")->text(), "—");
}

// The macro holds the fixture folder as a string literal; wrapping it in std::string makes the +
// operators join texts.
std::string fixture(const char* name) { return read_text(std::string(VX_INSTALLER_FIXTURES) + "/" + name); }

// Follows one cycle on a real config text: browse, install with a backup, restore, then restore
// without a backup and install with a bad row. The steps build on each other: the restore needs
// the backup path the install stored.
TEST_F(ConfigTab, FrontendsBoxInstallsAndRestoresThroughTheInstaller) {
    const fs::path cfg = root_ / "attract" / "attract.cfg";
    const fs::path plugins = root_ / "attract" / "plugins";
    const fs::path exe = root_ / "CuevaneV2.exe";
    write_text(cfg, fixture("attract.cfg"));
    fs::create_directories(plugins);
    write_text(exe, "dispatcher");
    start(json{{"frontend_dispatch_log_path", "/var/log/vx/cuevane-io.log"}});

    // BROWSE for attract.cfg fills the empty plug-in row and saves the rows.
    tab_->path_entry("Cuevane")->setText(QString::fromStdString(exe.string()));
    // Queues the answer for the next file picker, so it has to come before the click that opens
    // it.
    host_->prompts.files.push_back(cfg.string());
    click("BROWSE attract.cfg");
    // The row was empty, and the folder found is the "plugins" folder beside the chosen
    // attract.cfg.
    EXPECT_EQ(tab_->path_entry("plugins dir")->text().toStdString(), plugins.string());
    EXPECT_EQ(settings_file()["frontend_attract_cfg_path"], cfg.string());
    EXPECT_EQ(host_->prompts.shown.back().text, "Attract config (*.cfg);;All files (*.*)");

    click("INSTALL / ACTIVATE");
    // The expected text is the installer's own block put into the untouched fixture. The log path
    // in it comes from the settings, as no row was filled with it.
    EXPECT_EQ(read_text(cfg), install_vexbridge_block(fixture("attract.cfg"), exe.string(), "/var/log/vx/cuevane-io.log"));
    const std::string backup = settings_file()["frontend_attract_cfg_backup_path"];
    // The backup must hold the text from before the install; the restore below depends on it.
    EXPECT_EQ(read_text(backup), fixture("attract.cfg"));
    EXPECT_EQ(tab_->label("frontend_status")->text().toStdString(), "Installed VexBridge (backup: " + backup + ")");
    EXPECT_EQ(host_->prompts.shown.back(), (ScriptedDialogs::Shown{"information", "Frontend Install",
                                                                    "VexBridge installed and Attract config updated."}));
    EXPECT_EQ(host_->model().settings.values["frontend_attract_cfg_backup_path"], backup);

    click("RESTORE CONFIG");
    EXPECT_EQ(read_text(cfg), fixture("attract.cfg"));
    EXPECT_EQ(host_->prompts.shown.back(), (ScriptedDialogs::Shown{"information", "Restore",
                                                                    "Attract config restored.\n\nRestored file: " +
                                                                        cfg.string()}));

    // Without a stored backup the picker opens beside attract.cfg.
    host_->model().settings.values["frontend_attract_cfg_backup_path"] = "";
    const std::size_t pickers = host_->prompts.open_dirs.size();
    // The path was cleared in the model only and is still in the file, so a picker opening shows
    // that the button goes by the model's value.
    click("RESTORE CONFIG");
    ASSERT_EQ(host_->prompts.open_dirs.size(), pickers + 1);
    EXPECT_EQ(host_->prompts.open_dirs.back(), cfg.parent_path().string());
    // No file was queued for this picker, and it is still the last thing shown: no message box
    // follows it.
    EXPECT_EQ(host_->prompts.shown.back().title, "Select attract.cfg backup to restore");

    // A bad row stops at its check with the installer's box.
    tab_->path_entry("plugins dir")->setText("");
    click("INSTALL / ACTIVATE");
    EXPECT_EQ(host_->prompts.shown.back(),
              (ScriptedDialogs::Shown{"error", "Frontend Install", "Select a valid Attract plugins folder."}));
    EXPECT_TRUE(tab_->button("INSTALL (COMING SOON)")->disabled());
}

// The dispatcher picker opens on a filter that shows this platform's
// dispatcher: off Windows the build names it Cuevane, without an extension.
TEST_F(ConfigTab, CuevaneBrowseOpensOnAFilterThatShowsThisPlatformsDispatcher) {
#ifdef _WIN32
    const std::vector<std::string> shown_names = {"CuevaneV2.exe"};
    const std::string filters = "EXE (*.exe);;All files (*.*)";
#else
    const std::vector<std::string> shown_names = {"Cuevane", "CuevaneV2.exe"};
    // The catch-all is "*" here because "*.*" requires a dot, which the name "Cuevane" does not
    // have.
    const std::string filters = "Cuevane (Cuevane CuevaneV2.exe);;All files (*)";
#endif
    const fs::path exe = root_ / shown_names.front();
    write_text(exe, "dispatcher");
    start();
    host_->prompts.files.push_back(exe.string());
    click("BROWSE Cuevane");
    ASSERT_FALSE(host_->prompts.shown.empty());
    const auto& picker = host_->prompts.shown.back();
    EXPECT_EQ(picker, (ScriptedDialogs::Shown{"open", "Select CuevaneV2.exe", filters}));
    // What the dialog lists under its first and its catch-all filter.
    const QString first = QString::fromStdString(filters.substr(0, filters.find(";;")));
    // Takes what follows the bracket and drops the closing one: "Cuevane (Cuevane CuevaneV2.exe)"
    // becomes "Cuevane CuevaneV2.exe". QDir::match reads the blank as a separator between two
    // patterns.
    const QString first_patterns = first.section('(', 1).chopped(1);
    const QString all_patterns = QString::fromStdString(filters).section(";;", 1).section('(', 1).chopped(1);
    for (const std::string& name : shown_names) {
        EXPECT_TRUE(QDir::match(first_patterns, QString::fromStdString(name))) << name;
        EXPECT_TRUE(QDir::match(all_patterns, QString::fromStdString(name))) << name;
    }
    // The first filter must also leave out other programs, even one without an extension.
    EXPECT_FALSE(QDir::match(first_patterns, "Lumora"));
    EXPECT_EQ(tab_->path_entry("Cuevane")->text().toStdString(), exe.string());
    // The picked path goes into the row and into the settings file at once, without a further
    // save.
    EXPECT_EQ(settings_file()["frontend_dispatch_exe_path"], exe.string());
}

}  // namespace
}  // namespace vx::app

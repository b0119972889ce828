// The main window's service connection: the port choice and the status strip
// against the real Lumora, the port dialog, the tray's Connect entry, the
// about box with its detection, viewer and clipboard report, and the browser
// opener. Every box is answered from a script.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "ScriptedDialogs.hpp"
#include "app_modules.hpp"
#include "connection_windows.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;
namespace vt = vx::testing;
namespace fs = std::filesystem;

const std::string DASH = "\xE2\x80\x94";

// Runs the event loop until `done` holds, for `limit` at most. The limit
// only ends a test that failed: an instrumented build under the parallel
// suite takes seconds for what is otherwise instant.
template <class F>
bool wait_until(F done, std::chrono::milliseconds limit = 20000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QTest::qWait(20);
    }
    return true;
}

class Connection : public ::testing::Test {
protected:
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        config_ = root_.path() / "data" / "config";
        fs::create_directories(config_);
    }
    void TearDown() override {
        gui_.reset();
        session_.reset();
        delete window_.data();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        unsetenv("LUMORA_PORT");
        COLORS = builtin_colors();
    }
    // A window on the service's TCP port `port`; its boxes answered by `prompts_`.
    void start(int port, const std::string& extra_settings = "") {
        vt::write_text(config_ / "vx_settings.json",
                       "{\"skip_splash\": true, \"lumora_port\": \"" + std::to_string(port) + "\"" + extra_settings + "}");
        window_ = new QWidget();
        // Without the EMULATOR tab: its designer asks through the toolkit's boxes
        // while it is built, before a test can answer them.
        AppModules modules = default_modules();
        std::erase_if(modules.tabs, [](const TabSpec& t) { return t.id == "vyra"; });
        // One session at a time, and no window without its session.
        gui_.reset();
        session_.reset();
        session_ = std::make_unique<AppSession>(std::move(modules), Components{});
        gui_ = std::make_unique<ArcadeGUI_V2>(window_, *session_);
        gui_->set_dialogs(&prompts_);
        // The detection and the launcher look only in a folder of the test's own.
        LauncherSetup setup;
        setup.places = DetectPlaces{program_dir_, [](const std::string&) { return std::optional<std::string>(); }};
        gui_->session().set_launcher_setup(std::move(setup));
        QApplication::processEvents();
    }
    json settings() { return json::parse(vt::read_text(config_ / "vx_settings.json")); }

    vt::TempDir root_;
    vt::TempDir program_dir_holder_;
    fs::path program_dir_ = program_dir_holder_.path();
    fs::path config_;
    QPointer<QWidget> window_;
    std::unique_ptr<AppSession> session_;
    std::unique_ptr<ArcadeGUI_V2> gui_;
    ScriptedDialogs prompts_;
};

TEST_F(Connection, APortChosenWithSetPortReachesTheRealServiceAndTheStripShowsItsStatus) {
    if (!fs::exists(vt::build_root() / "Lumora")) GTEST_SKIP() << "Lumora is not built";
    const fs::path exe = vt::install_program(root_.path() / "service", "Lumora");
    const int port = vt::free_tcp_port();
    vt::UdpListener viewer(vt::free_udp_port());
    auto env = vt::clean_env();
    env["LUMORA_EMULATOR_PORT"] = std::to_string(viewer.port());
    vt::Process service({exe.string(), "--no-tray", "--driver-port", "emulator", "--port", std::to_string(port)}, env,
                        exe.parent_path());
    ASSERT_TRUE(vt::wait_for_tcp(port, 5s)) << service.out() << service.err();

    start(port);
    ASSERT_TRUE(gui_->initialized());
    ASSERT_NE(gui_->status_label(), nullptr);
    // The first passes find the service; no question was needed.
    ASSERT_TRUE(wait_until([&] { return gui_->status_label()->text().startsWith("CONNECTED"); }))
        << gui_->status_label()->text().toStdString();
    EXPECT_EQ(prompts_.count("Lumora Offline"), 0u);
    // The mode is whatever the other rooms are doing at start-up.
    const std::regex strip(R"(CONNECTED( \(HW OFFLINE\))? on .+ \| SU:\d+ AU:\d+ \| Mode: [A-Z]+( \| HW: .*)?)");
    EXPECT_TRUE(std::regex_match(gui_->status_label()->text().toStdString(), strip))
        << gui_->status_label()->text().toStdString();

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string pty = ::ptsname(master);

    gui_->session().set_port(pty);
    EXPECT_EQ(settings()["port"], pty);
    EXPECT_EQ(settings()["driver_port"], pty);
    EXPECT_EQ(gui_->session().model().service.port, std::optional<std::string>(pty));
    EXPECT_TRUE(prompts_.shown.empty());
    const auto status = gui_->session().model().service.cab->get_status();
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["driver_port"], pty);

    // The strip follows what the service now reports, in the connected colours.
    ASSERT_TRUE(wait_until([&] {
        const auto s = gui_->session().model().service._lmr_status_cache;
        return s && (*s)["driver_port"] == pty;
    }));
    QTest::qWait(600);
    const std::string text = gui_->status_label()->text().toStdString();
    EXPECT_TRUE(std::regex_match(text, strip)) << text;
    EXPECT_EQ(text.find("CONNECTED on " + pty + " | SU:"), 0u) << text;
    const std::string colour = gui_->session().model().service.status_colour;
    EXPECT_TRUE(colour == "SUCCESS" || colour == "DB") << colour;
    EXPECT_NE(gui_->status_label()->styleSheet().toStdString().find(color(colour)), std::string::npos);
    ASSERT_NE(gui_->port_btn(), nullptr);
    EXPECT_EQ(gui_->port_btn()->base_color(), color(colour));
    ::close(master);
}

// APPLY with the service up and its board missing still sends the frame and
// says so on the strip at once; the next status pass writes the strip again.
TEST_F(Connection, ApplyWithTheBoardOfflineTellsTheStripTheUpdateWaitsForTheBoard) {
    if (!fs::exists(vt::build_root() / "Lumora")) GTEST_SKIP() << "Lumora is not built";
    const fs::path exe = vt::install_program(root_.path() / "service", "Lumora");
    const int port = vt::free_tcp_port();
    // No board: the driver stays off whatever port a reconnect would find.
    auto env = vt::clean_env();
    env["ARCADE_DRIVER_DISABLE"] = "1";
    vt::Process service({exe.string(), "--no-tray", "--port", std::to_string(port)}, env, exe.parent_path());
    ASSERT_TRUE(vt::wait_for_tcp(port, 5s)) << service.out() << service.err();

    start(port, ", \"auto_launch_lumora\": false");
    ASSERT_TRUE(wait_until([&] { return gui_->status_label()->text().startsWith("CONNECTED (HW OFFLINE)"); }))
        << gui_->status_label()->text().toStdString() << "\n" << service.out() << service.err();
    const auto before = gui_->session().model().service.cab->get_status();
    ASSERT_TRUE(before);

    gui_->session().apply_settings_to_hardware();
    EXPECT_EQ(gui_->status_label()->text().toStdString(),
              "Control Deck hardware offline; update sent to Lumora and will apply after reconnect.");
    // The frame went all the same (the service counts it once it has taken it).
    EXPECT_TRUE(wait_until([&] {
        const auto after = gui_->session().model().service.cab->get_status();
        return after && (*after)["state_updates"].get<int>() > (*before)["state_updates"].get<int>();
    }));
    EXPECT_TRUE(wait_until([&] { return gui_->status_label()->text().startsWith("CONNECTED (HW OFFLINE)"); }));
}

// A service that goes away and comes back on the same port is found again by
// the status loop alone, with no operator action in between.
TEST_F(Connection, AServiceThatComesBackIsFoundAgainByTheStatusLoop) {
    if (!fs::exists(vt::build_root() / "Lumora")) GTEST_SKIP() << "Lumora is not built";
    const fs::path exe = vt::install_program(root_.path() / "service", "Lumora");
    const int port = vt::free_tcp_port();
    auto env = vt::clean_env();
    env["ARCADE_DRIVER_DISABLE"] = "1";
    const std::vector<std::string> command{exe.string(), "--no-tray", "--port", std::to_string(port)};
    auto service = std::make_unique<vt::Process>(command, env, exe.parent_path());
    ASSERT_TRUE(vt::wait_for_tcp(port, 5s)) << service->out() << service->err();

    start(port, ", \"auto_launch_lumora\": false");
    const auto strip = [&] { return gui_->status_label()->text().toStdString(); };
    ASSERT_TRUE(wait_until([&] { return strip().starts_with("CONNECTED"); })) << strip();
    service.reset();
    ASSERT_TRUE(wait_until([&] { return strip().starts_with("DISCONNECTED"); })) << strip();

    service = std::make_unique<vt::Process>(command, env, exe.parent_path());
    ASSERT_TRUE(vt::wait_for_tcp(port, 5s)) << service->out() << service->err();
    EXPECT_TRUE(wait_until([&] { return strip().starts_with("CONNECTED"); })) << strip();
}

TEST_F(Connection, WithTheServiceDownTheStripCarriesTheLaunchFailure) {
    vt::ClosedTcpPort closed;
    // A target that starts but never listens.
    vt::write_text(program_dir_ / "Lumora.exe", "#!/bin/sh\nexec sleep 2\n");
    fs::permissions(program_dir_ / "Lumora.exe", fs::perms::owner_all);
    start(closed.port());
    // The start-up offer could not be shown offscreen: it counts as no, nothing hangs.
    EXPECT_FALSE(gui_->session()._ensure_lumora_running_on_startup(0.5));
    EXPECT_EQ(gui_->session().model().service._lumora_launch_last_error, "Lumora not listening");
    const std::regex expected("DISCONNECTED on 127\\.0\\.0\\.1:" + std::to_string(closed.port()) +
                              " \\| Mode: [A-Z]+ \\| LMR: Lumora not listening \\(Lumora\\.exe\\)");
    ASSERT_TRUE(wait_until([&] { return std::regex_match(gui_->status_label()->text().toStdString(), expected); }))
        << gui_->status_label()->text().toStdString();
    EXPECT_EQ(gui_->session().model().service.port_button_colour, "DANGER");
}

TEST_F(Connection, ThePortDialogsRowsKeysAndManualEntry) {
    std::vector<std::string> chosen;
    const auto record = [&](const std::string& p) { chosen.push_back(p); };
    ScriptedDialogs boxes;

    auto* d = new PortDialog(nullptr, {{"/dev/ttyUSB0", "USB Serial", ""}, {"/dev/ttyS0", "", ""}}, {},
                             std::string("/dev/ttyS0"), boxes, record);
    QPointer<PortDialog> dialog = d;
    d->show();
    ASSERT_EQ(d->list()->count(), 2);
    EXPECT_EQ(d->list()->item(0)->text(), "/dev/ttyUSB0 - USB Serial");
    EXPECT_EQ(d->list()->item(1)->text(), "/dev/ttyS0");
    EXPECT_EQ(d->list()->currentRow(), 1);
    d->list()->setCurrentRow(0);
    QTest::keyClick(d->list(), Qt::Key_Return);
    EXPECT_EQ(chosen, std::vector<std::string>{"/dev/ttyUSB0"});  // the text before the first blank
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    // Without ports: one row that chooses nothing.
    d = new PortDialog(nullptr, {}, {}, std::nullopt, boxes, record);
    dialog = d;
    d->show();
    ASSERT_EQ(d->list()->count(), 1);
    EXPECT_EQ(d->list()->item(0)->text(), "(No serial ports detected)");
    d->list()->setCurrentRow(0);
    d->connect_selected();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(chosen.size(), 1u);

    // MANUAL...: cancel and blanks do nothing, "auto" is refused and the
    // dialog stays, a quoted port with a colon is taken as normalised.
    d = new PortDialog(nullptr, {}, {}, std::nullopt, boxes, record);
    dialog = d;
    d->show();
    boxes.texts = {std::nullopt, std::string("  "), std::string("auto"), std::string("\"com7:\"")};
    d->manual();
    d->manual();
    d->manual();
    EXPECT_EQ(boxes.shown.back(),
              (ScriptedDialogs::Shown{"error", "Control Deck Port", "Invalid serial port. Example: COM4"}));
    EXPECT_EQ(boxes.count("Control Deck Port"), 4u);  // three questions and the error
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(chosen.size(), 1u);
    d->manual();
    EXPECT_EQ(chosen.back(), "com7");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());

    // Escape closes without a choice.
    d = new PortDialog(nullptr, {{"/dev/ttyS0", "", ""}}, {}, std::nullopt, boxes, record);
    dialog = d;
    d->show();
    QTest::keyClick(d->list(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(Connection, TheTrayEntryOpensTheDialogWithoutAPortAndReappliesAKnownOne) {
    vt::ClosedTcpPort closed;
    start(closed.port(), ", \"auto_launch_lumora\": false");
    ASSERT_FALSE(gui_->session().is_connected());
    window_->hide();
    gui_->toggle_connection_from_tray();
    EXPECT_TRUE(window_->isVisible());
    ASSERT_NE(gui_->windows().port_dialog(), nullptr);
    EXPECT_EQ(gui_->windows().port_dialog()->windowTitle(), "Select Control Deck Port");
    gui_->windows().port_dialog()->close();

    // The dialog's MANUAL... reaches the window's set_port, which stores the port.
    gui_->windows().prompt_for_port();
    prompts_.texts = {std::string("COM4")};
    gui_->windows().port_dialog()->manual();
    EXPECT_EQ(settings()["port"], "COM4");
    EXPECT_EQ(settings()["driver_port"], "COM4");

    // A known port is applied again from the tray.
    vt::write_text(config_ / "vx_settings.json", R"({"skip_splash": true})");
    gui_->toggle_connection_from_tray();
    EXPECT_EQ(settings()["port"], "COM4");
}

TEST_F(Connection, TheAboutBoxShowsTheDetectionCopiesTheReportAndOpensTheTexts) {
    vt::ClosedTcpPort closed;
    start(closed.port(), ", \"auto_launch_lumora\": false");

    gui_->windows().show_about();
    AboutBox* box = gui_->windows().about_window();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "About Vexilon");
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(box->status_value()->text(), "Checking...");
    ASSERT_TRUE(wait_until([&] { return box->status_value()->text() == "Not Detected"; }));
    EXPECT_EQ(box->version_value()->text(), "Unknown");
    EXPECT_EQ(box->location_value()->text().toStdString(), DASH);
    EXPECT_EQ(box->warning()->text(), "Lumora not detected. Lighting features will be unavailable.");
    EXPECT_TRUE(box->setup_button()->isVisibleTo(box));
    ASSERT_TRUE(gui_->windows().lumora_detect_cache());

    // The header and the report carry the version the window's title shows.
    const std::string& title_version = app_version_text();  // "v2.0.0 Networked"
    const std::string semver = title_version.substr(1, title_version.find(' ') - 1);
    const std::string facts = box->findChild<QLabel*>("about_facts")->text().toStdString();
    EXPECT_EQ(facts.substr(0, facts.find("   |   Build: ")), "Version: " + semver + "   |   Channel: STABLE") << facts;

    box->button("Copy System Info")->click();
    const std::string report = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(report.substr(0, report.find("\nBuild: ")), "Vexilon\nVersion: " + semver) << report;
    const std::string tail = "Lumora Path: " + DASH + "\nMode: Networked\nNodes: 0\n";
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
    EXPECT_EQ(prompts_.shown.back(),
              (ScriptedDialogs::Shown{"information", "Copied", "System info copied to clipboard."}));

    box->button("View License")->click();
    ASSERT_NE(gui_->windows().text_viewer(), nullptr);
    EXPECT_EQ(gui_->windows().text_viewer()->windowTitle(), "MIT License");
    EXPECT_EQ(gui_->windows().text_viewer()->findChild<QPlainTextEdit*>("viewer_text")->toPlainText().toStdString(),
              builtin_license_text());
    gui_->windows().text_viewer()->close();
    box->button("Third-Party Notices")->click();
    EXPECT_EQ(gui_->windows().text_viewer()->windowTitle(), "Third-Party Notices");
    EXPECT_TRUE(gui_->windows().text_viewer()->findChild<QPlainTextEdit*>("viewer_text")->toPlainText().startsWith(
        "Third-Party Notices\n\nLumora\n- Purpose: Required lighting engine for Vexilon"));
    gui_->windows().text_viewer()->close();

    box->setup_button()->click();
    EXPECT_EQ(prompts_.shown.back().title, "Lumora Setup Info");
    EXPECT_EQ(prompts_.shown.back().text.substr(0, 25), "Lumora Setup Information\n");

    // One box at a time; a later one shows the cached result at once.
    gui_->windows().show_about();
    EXPECT_EQ(gui_->windows().about_window(), box);
    box->button("Close")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(gui_->windows().about_window(), nullptr);
    gui_->windows().show_about();
    ASSERT_NE(gui_->windows().about_window(), nullptr);
    EXPECT_EQ(gui_->windows().about_window()->status_value()->text(), "Not Detected");
    gui_->windows().about_window()->close();
}

TEST_F(Connection, TheBrowserOpenerTakesOnlyWebAddresses) {
    vt::ClosedTcpPort closed;
    start(closed.port(), ", \"auto_launch_lumora\": false");
    std::vector<std::vector<std::string>> started;
    std::vector<std::string> defaults;
    BrowserOpeners o;
    o.find = [](const std::string& name) -> std::optional<fs::path> {
        if (name == "firefox" || name == "xdg-open") return fs::path("/usr/bin") / name;
        return std::nullopt;
    };
    o.start = [&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return argv[0] == "/usr/bin/xdg-open";  // firefox fails to start
    };
    o.open_default = [&](const std::string& url) {
        defaults.push_back(url);
        return true;
    };
    gui_->session().set_browser_openers(o);
    for (const char* bad : {"", "   ", "file:///etc/passwd", "javascript:alert(1)", "-new-window http://x",
                            "https:///path", "http://a b", "ftp://example.com"})
        EXPECT_FALSE(gui_->session()._open_vendor_url(bad)) << bad;
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(defaults.empty());

    EXPECT_TRUE(gui_->session()._open_vendor_url("  https://example.com/firmware?x=1 "));
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"/usr/bin/firefox", "https://example.com/firmware?x=1"},
                                                              {"/usr/bin/xdg-open", "https://example.com/firmware?x=1"}}));
    o.find = [](const std::string&) { return std::optional<fs::path>(); };
    gui_->session().set_browser_openers(o);
    EXPECT_TRUE(gui_->session()._open_vendor_url("HTTP://Example.com"));
    EXPECT_EQ(defaults, std::vector<std::string>{"HTTP://Example.com"});
}

}  // namespace
}  // namespace vx::app

// The service launcher, the service detection and the serial port text rule,
// with the real Lumora as the launch target and small scripts as stand-ins.

#include "lumora_launcher.hpp"
#include "launcher_fields.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "child_process.hpp"
#include "serial_port_text.hpp"
#include "serial_ports.hpp"
#include "switch_forms.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;
namespace vt = vx::testing;
namespace fs = std::filesystem;

fs::path script(const fs::path& path, const std::string& body) {
    vt::write_text(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// ---------------------------------------------------------------- port text

TEST(SerialPortText, DevicePathsMustStayDevicesUnderDev) {
    // The quotes are part of the JSON string's value. They are stripped first and the colon after
    // them, and the lower case stays because these tests run off Windows.
    EXPECT_EQ(_normalize_serial_port(json("\"com7:\"")), std::optional<std::string>("com7"));
    EXPECT_EQ(_normalize_serial_port(json("auto")), std::nullopt);
    EXPECT_EQ(_normalize_serial_port(json("/dev/../etc/passwd")), std::nullopt);
    // Normalising drops "." and lets the two ".." climb out of shm and then dev, which leaves
    // /etc/passwd.
    EXPECT_EQ(_normalize_serial_port(json("/dev/./shm/../../etc/passwd")), std::nullopt);
    // A regular file under /dev/ is not a port.
    if (fs::is_directory("/dev/shm")) {
        // The process id keeps test runs side by side from sharing the file.
        const fs::path file = "/dev/shm/vx_conn_port_test_" + std::to_string(::getpid());
        vt::write_text(file, "x");
        EXPECT_EQ(_normalize_serial_port(json(file.string())), std::nullopt);
        fs::remove(file);
    }
    // A pseudo-terminal is, and so is a device that does not exist yet (a board unplugged).
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname may return a static buffer, so the name is copied at once. The master stays open
    // until after the check, because the terminal's device node goes away with it.
    const std::string pty = ::ptsname(master);
    EXPECT_EQ(_normalize_serial_port(json(pty)), std::optional<std::string>(pty));
    ::close(master);
    // Nothing needs to exist at this path: a missing name passes as long as its normalised form
    // stays under /dev/.
    EXPECT_EQ(_normalize_serial_port(json("/dev/ttyUSB97")), std::optional<std::string>("/dev/ttyUSB97"));
}

// On Windows COM ports go by number, other names after them, ties in listing
// order; elsewhere the listing's order stands.
TEST(SerialPortOrder, ComNumbersOnWindowsListingOrderElsewhere) {
    const std::vector<std::string> listed{"COM10", "Bluetooth", "com3", "COM3", "COM", "COM2x"};
    std::vector<std::string> names = listed;
    sort_serial_names(names, true);
    // The keys are 10 for COM10 and 3 for both com3 and COM3. Bluetooth, COM and COM2x share the
    // largest key, so they follow in listing order.
    EXPECT_EQ(names, (std::vector<std::string>{"com3", "COM3", "COM10", "Bluetooth", "COM", "COM2x"}));
    names = listed;
    sort_serial_names(names, false);
    EXPECT_EQ(names, listed);

    std::vector<SerialPortEntry> entries{{"COM10", "USB", ""}, {"/dev/ttyS0", "", ""}, {"COM3", "", ""}};
    sort_serial_entries(entries, true);
    std::vector<std::string> devices;
    for (const auto& e : entries) devices.push_back(e.device);
    // The entry sort must follow the same rule as the name sort, and whole entries move with their
    // device.
    EXPECT_EQ(devices, (std::vector<std::string>{"COM3", "COM10", "/dev/ttyS0"}));
}

// ---------------------------------------------------------------- versions

TEST(DetectExeVersion, ReadsTheVersionWordAndRefusesUsageAndSleepers) {
    vt::TempDir dir;
    // The version word is picked out of the middle of the line, with its pre-release suffix kept.
    EXPECT_EQ(_detect_exe_version(script(dir / "stub", "echo 'tool 1.4.2-beta.1 (build)'")),
              std::optional<std::string>("1.4.2-beta.1"));
    // An error exit without a version word is a refusal, not a version.
    EXPECT_EQ(_detect_exe_version(script(dir / "usage", "echo 'usage: usage [--port N]' >&2; exit 2")), std::nullopt);
    // A plain answer that exits cleanly is shown as it is.
    EXPECT_EQ(_detect_exe_version(script(dir / "named", "echo 'Lumora build seven'")),
              std::optional<std::string>("Lumora build seven"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(_detect_exe_version(script(dir / "sleeper", "sleep 5")), std::nullopt);
    const auto took = std::chrono::steady_clock::now() - start;
    // The bounds show that the probe gives a slow program some time but gives up before the
    // script's five seconds are over.
    EXPECT_GT(took, 2.5s);
    EXPECT_LT(took, 4.0s);
}

// The installed service yields no version, so callers must cope with a detected program whose
// version is unknown. Skipped when the service has not been built.
TEST(DetectExeVersion, TheRealServiceReadsUnknown) {
    if (!fs::exists(vt::build_root() / "Lumora")) GTEST_SKIP() << "Lumora is not built";
    vt::TempDir root;
    const fs::path exe = vt::install_program(root.path(), "Lumora");
    EXPECT_EQ(_detect_exe_version(exe), std::nullopt);
}

// ---------------------------------------------------------------- detection

TEST(DetectLumora, FindsConfiguredFilesByNameAnyCaseAndNeverTheWorkingFolder) {
    vt::TempDir program, elsewhere;
    // The environment lookup answers nothing, so variables set on the test machine cannot add
    // search places.
    const DetectPlaces places{program.path(), [](const std::string&) { return std::nullopt; }};
    LumoraDetection none = DetectLumora(json::object(), places);
    EXPECT_FALSE(none.detected);
    EXPECT_EQ(none.note, std::optional<std::string>("No Lumora artifacts found in expected locations."));

    // A configured shortcut of another name: its folder is searched as well.
    fs::create_directories(elsewhere / "svc");
    vt::write_text(elsewhere / "svc" / "LUMORA.EXE", "");
    vt::write_text(elsewhere / "svc" / "Lumora.dll", "");
    vt::write_text(elsewhere / "svc" / "shortcut.lnk", "");
    // The configured file's name matches without regard to case, and the path comes back with the
    // spelling used on disk.
    const LumoraDetection by_name = DetectLumora(json{{"lumora_exe", (elsewhere / "svc" / "LUMORA.EXE").string()}}, places);
    ASSERT_TRUE(by_name.detected);
    EXPECT_EQ(fs::path(*by_name.path).filename(), "LUMORA.EXE");
    const LumoraDetection via_folder =
        DetectLumora(json{{"lumora_exe", (elsewhere / "svc" / "shortcut.lnk").string()}}, places);
    ASSERT_TRUE(via_folder.detected);
    // The shortcut itself is not the answer: the search moves to its folder and settles on
    // Lumora.dll, although LUMORA.EXE lies there too.
    EXPECT_EQ(fs::path(*via_folder.path).filename(), "Lumora.dll");

    // A relative setting is the installation's, and LOCALAPPDATA unset adds no place.
    const fs::path cwd = fs::current_path();
    // The working folder belongs to the whole process, so it is put back right after the call,
    // before anything is checked and before the temporary folder is removed.
    fs::current_path(elsewhere.path());
    // A runnable bait: if "." were taken from the working folder, detection would find this
    // script.
    script(elsewhere / "Lumora", "echo 9.9.9");
    const LumoraDetection from_cwd = DetectLumora(json{{"lumora_dir", "."}}, places);
    fs::current_path(cwd);
    EXPECT_FALSE(from_cwd.detected);

    // The file is created just before the search, since the earlier checks need the program folder
    // empty. A library is a valid find, but it carries no version.
    const LumoraDetection dll = [&] {
        vt::write_text(program / "Lumora.dll", "");
        return DetectLumora(json::object(), places);
    }();
    ASSERT_TRUE(dll.detected);
    EXPECT_EQ(fs::path(*dll.path).filename(), "Lumora.dll");
    EXPECT_EQ(dll.version, std::nullopt);
}

// ---------------------------------------------------------------- launcher

class FakeStore : public StartupStore {
public:
    // An in-memory start-up entry. With both fields unset it acts as a supported store holding no
    // entry; setting the reason makes it unsupported. Reads, writes and removals do not fail.
    std::optional<std::string> reason;
    std::optional<std::string> value;
    std::optional<std::string> unsupported_reason() const override { return reason; }
    Read read() override { return {value, std::nullopt}; }
    std::optional<std::string> write(const std::string& data) override {
        value = data;
        return std::nullopt;
    }
    std::optional<std::string> remove() override {
        value.reset();
        return std::nullopt;
    }
};

// Records each box's title and text in the order shown and gives questions the preset answer. The
// callbacks capture this object, so it must outlive any launcher that uses them.
struct Boxes {
    std::vector<std::pair<std::string, std::string>> shown;
    bool answer = true;
    LauncherPrompts prompts() {
        LauncherPrompts p;
        p.ask_yes_no = [this](const std::string& t, const std::string& q) -> std::optional<bool> {
            shown.emplace_back(t, q);
            return answer;
        };
        p.error = [this](const std::string& t, const std::string& q) {
            shown.emplace_back(t, q);
            return true;
        };
        // Information boxes share the error recorder, so tests tell the two apart by title and
        // text alone.
        p.info = p.error;
        return p;
    }
};

// Gives each test its own ports through the environment and ends the program a test started. Tests
// that launch something copy its process id into started_, so that TearDown can find it.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = vt::free_tcp_port();
        ::setenv("LUMORA_PORT", std::to_string(port_).c_str(), 1);
        ::setenv("LUMORA_NO_TRAY", "1", 1);
        ::setenv("LUMORA_DRIVER_PORT", "emulator", 1);
        ::setenv("LUMORA_EMULATOR_PORT", std::to_string(vt::free_udp_port()).c_str(), 1);
    }
    void TearDown() override {
        // The check matters: kill with -1 would signal every process this user may signal.
        if (started_ > 0) ::kill(started_, SIGTERM);
        for (const char* v : {"LUMORA_PORT", "LUMORA_NO_TRAY", "LUMORA_DRIVER_PORT", "LUMORA_EMULATOR_PORT"})
            ::unsetenv(v);
    }
    // Builds a launcher that looks for the service in the given folder, reads the real process
    // environment and shows its boxes through boxes_. Without a store it gets an empty, supported
    // one.
    LumoraLauncher make(const fs::path& program_dir, std::unique_ptr<StartupStore> store = nullptr) {
        LauncherSetup setup;
        setup.places = DetectPlaces{program_dir, process_env_lookup()};
        setup.prompts = boxes_.prompts();
        setup.store = store ? std::move(store) : std::make_unique<FakeStore>();
        return LumoraLauncher(std::move(setup));
    }
    int port_ = 0;
    int started_ = -1;
    Boxes boxes_;
};

TEST_F(Launcher, StartsTheCopiedServiceInItsFolderAndReturnsOnceItListens) {
    if (!fs::exists(vt::build_root() / "Lumora")) GTEST_SKIP() << "Lumora is not built";
    vt::TempDir root;
    const fs::path exe = vt::install_program(root.path(), "Lumora");
    LumoraLauncher launcher = make(root.path());
    Fields f;
    // ctx() holds references into f, so the launcher's results can be read from f once the call
    // returns.
    ASSERT_TRUE(launcher._ensure_lumora_running_on_startup(f.ctx())) << f.last_error;
    started_ = launcher.last_started_pid;
    EXPECT_EQ(f.last_error, "");
    EXPECT_EQ(f.last_target, exe.string());
    EXPECT_TRUE(vt::wait_for_tcp(port_, 1s));
    // The proc link shows the child's real working folder. The expected side is made canonical
    // because the temporary path may itself contain links.
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(started_) + "/cwd"), fs::canonical(root.path()));
}

// With a console asked for, the service also logs to data/logs/lumora.log
// beside itself; without, it makes no log.
TEST_F(Launcher, TheConsoleStartLogsBesideTheService) {
    if (!fs::exists(vt::build_root() / "Lumora")) GTEST_SKIP() << "Lumora is not built";
    // One combination of the two console variables and whether a log is expected; a null pointer
    // means the variable is unset.
    struct Case {
        const char* launch;
        const char* service;
        bool logs;
    };
    // Either variable set to 1 turns the log on, and blanks around the value are accepted. When
    // both are set the launcher's own wins: "0" with "1" gives no log.
    for (const Case& c : {Case{"1", nullptr, true}, Case{nullptr, " 1 ", true}, Case{"0", "1", false},
                          Case{nullptr, nullptr, false}}) {
        SCOPED_TRACE(std::string(c.launch ? c.launch : "-") + "/" + (c.service ? c.service : "-"));
        vt::TempDir root;
        vt::install_program(root.path(), "Lumora");
        // A port of its own: the service of the case before may still be ending.
        port_ = vt::free_tcp_port();
        ::setenv("LUMORA_PORT", std::to_string(port_).c_str(), 1);
        for (const auto& [name, value] : {std::pair{"VX_LAUNCH_LUMORA_CONSOLE", c.launch}, {"LUMORA_CONSOLE", c.service}})
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        LumoraLauncher launcher = make(root.path());
        Fields f;
        const bool listens = launcher._ensure_lumora_running_on_startup(f.ctx());
        started_ = launcher.last_started_pid;
        ::unsetenv("VX_LAUNCH_LUMORA_CONSOLE");
        ::unsetenv("LUMORA_CONSOLE");
        // Checked after both variables are unset, because a failed ASSERT leaves the test at once
        // and they would otherwise reach later tests.
        ASSERT_TRUE(listens) << f.last_error;
        const fs::path log = root / "data" / "logs" / "lumora.log";
        // Waits for the line rather than reading once, since listening and having written the log
        // are separate moments.
        if (c.logs) EXPECT_TRUE(vt::wait_for_file_text(log, "[Lumora] Listening on 127.0.0.1:" + std::to_string(port_), vt::WAIT_BOUND));
        else EXPECT_FALSE(fs::exists(log));
        ::kill(started_, SIGTERM);
        // The process has been told to stop, so TearDown must not signal an id that the system may
        // have given to another process.
        started_ = -1;
    }
}

TEST_F(Launcher, ATargetThatNeverListensIsReportedAfterTheWait) {
    vt::TempDir root;
    // exec replaces the shell, so the recorded process id is the sleep itself and the signal in
    // TearDown reaches it. Eight seconds outlast the launcher's wait.
    const fs::path target = script(root / "Lumora", "exec sleep 8");
    LumoraLauncher launcher = make(root.path());
    Fields f;
    const auto start = std::chrono::steady_clock::now();
    // The preset answer is yes, so the offer goes on to start the target and waits for it to
    // listen.
    EXPECT_FALSE(launcher._offer_start_lumora_if_offline(f.ctx(), "startup", false));
    const auto took = std::chrono::steady_clock::now() - start;
    started_ = launcher.last_started_pid;
    // The default wait is four seconds; the margins allow for polling and for a slow machine.
    EXPECT_GT(took, 3.8s);
    EXPECT_LT(took, 5.5s);
    // Two boxes are expected: the question, then the error naming the reason and the target.
    ASSERT_EQ(boxes_.shown.size(), 2u);
    EXPECT_EQ(boxes_.shown[0].first, "Lumora Offline");
    EXPECT_EQ(boxes_.shown[1], std::make_pair(std::string("Lumora"), "Failed to start Lumora.\n\nLumora not listening\n\nTarget: " +
                                                                         target.string()));
    // The unforced offer runs once per run.
    EXPECT_TRUE(f.checked);
    // The flag set by the first offer makes this one return without asking, even though the reason
    // differs and the service is still offline.
    EXPECT_FALSE(launcher._offer_start_lumora_if_offline(f.ctx(), "status", false));
    EXPECT_EQ(boxes_.shown.size(), 2u);
}

// auto_launch_lumora read by the launcher as by every other reader of the
// settings file: switched off, the offline service is not offered.
TEST_F(Launcher, TheOfferFollowsTheSettingsSwitchRule) {
    vt::TempDir root;
    for (const auto& form : vt::switch_forms()) {
        SCOPED_TRACE(form.value.dump());
        // A new launcher and new Fields for each form, because the checked flag from the previous
        // round would suppress the question.
        LumoraLauncher launcher = make(root.path());
        boxes_.shown.clear();
        // Answering no keeps the test to the question itself, with no start attempted.
        boxes_.answer = false;
        Fields f;
        f.settings = json{{"auto_launch_lumora", form.value}};
        EXPECT_FALSE(launcher._offer_start_lumora_if_offline(f.ctx(), "startup", false));
        // With the service offline, the one possible box is the offer, so the count shows how the
        // setting was read.
        EXPECT_EQ(boxes_.shown.size(), form.on_when_default_on ? 1u : 0u);
    }
}

TEST_F(Launcher, NothingFromTheWorkingFolderAndAddressPortsProbeTheirPort) {
    vt::TempDir program, cwd;
    // The script leaves a file behind whenever it runs, so even a start made just to ask its
    // version would show.
    script(cwd / "Lumora", "echo started > " + (cwd / "ran").string() + "; echo 1.0.0");
    const fs::path before = fs::current_path();
    fs::current_path(cwd.path());
    LumoraLauncher launcher = make(program.path());
    Fields f;
    // A bare relative name: it must be looked up from the installation, not from the working
    // folder that holds the bait.
    f.settings = json{{"lumora_path", "Lumora"}};
    EXPECT_FALSE(launcher._ensure_lumora_running_on_startup(f.ctx(), 0.5));
    fs::current_path(before);
    EXPECT_EQ(f.last_error, "Lumora not found");
    EXPECT_FALSE(fs::exists(cwd / "ran"));

    Fields g;
    g.lumora_port = "127.0.0.1:6006";
    ::unsetenv("LUMORA_PORT");
    // SetUp's variable is cleared first, so the port has to come from the saved address: the part
    // after the colon, for a numeric host and for a host name alike.
    EXPECT_EQ(launcher.probe_port(g.ctx()), 6006);
    g.lumora_port = "localhost:7123";
    EXPECT_EQ(launcher.probe_port(g.ctx()), 7123);
}

TEST_F(Launcher, StartupEntryStatesAndMessages) {
    vt::TempDir program;
    auto unsupported = std::make_unique<FakeStore>();
    unsupported->reason = "Windows startup install is only available on Windows.";
    LumoraLauncher off = make(program.path(), std::move(unsupported));
    // A refresh fills the panel only once it is marked as built, so without this the status checks
    // below would see empty text.
    off.panel.built = true;
    Fields f;
    off._refresh_lumora_startup_status(f.ctx());
    EXPECT_EQ(off.panel.status, "Unsupported");
    EXPECT_EQ(off.panel.command_line, "Windows startup install is only available on Windows.");
    EXPECT_FALSE(off.panel.install_enabled || off.panel.remove_enabled);
    // Installing on an unsupported store shows the store's own reason as the message.
    off._install_lumora_startup(f.ctx());
    EXPECT_EQ(boxes_.shown.back(),
              std::make_pair(std::string("Startup Install"), std::string("Windows startup install is only available on Windows.")));

    auto store = std::make_unique<FakeStore>();
    // The launcher takes ownership of the store; this plain pointer stays valid while the launcher
    // lives and lets the test read the entry.
    FakeStore* s = store.get();
    LumoraLauncher on = make(program.path(), std::move(store));
    on.panel.built = true;
    // With no program to point at, installing shows how to fix that, and the panel's command line
    // says the same.
    on._install_lumora_startup(f.ctx());
    EXPECT_EQ(boxes_.shown.back().second,
              "Lumora.exe was not found.\n\nPlace Lumora.exe beside Vexilon or configure lumora_path in app settings.");
    EXPECT_EQ(on.panel.command_line, "Lumora.exe not found in known paths.");
    // An empty file is enough, because installing records the path and does not run the program.
    vt::write_text(program / "Lumora.exe", "");
    on._install_lumora_startup(f.ctx());
    // The path is stored in quotes, so a folder name with spaces still reads as one program in the
    // start-up command.
    EXPECT_EQ(s->value, "\"" + (program / "Lumora.exe").string() + "\"");
    EXPECT_EQ(on.panel.status, "Installed");
    EXPECT_EQ(on.panel.tab_status, "Lumora startup service installed.");
    EXPECT_EQ(boxes_.shown.back().second, "Lumora will now start when you log in.");
    // Removal clears the value in the store and refreshes the panel, so the status returns to "Not
    // Installed" without a separate refresh call.
    on._remove_lumora_startup(f.ctx());
    EXPECT_EQ(on.panel.status, "Not Installed");
    EXPECT_EQ(on.panel.tab_status, "Lumora startup service removed.");
    EXPECT_EQ(boxes_.shown.back().second, "Lumora startup entry removed.");
}

}  // namespace
}  // namespace vx::app

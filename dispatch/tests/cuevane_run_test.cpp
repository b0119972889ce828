// The real Cuevane against a loopback listener that keeps every request.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "cuevane_fixture.hpp"
#include "folder_names.hpp"
#include "recording_listener.hpp"

using namespace vx;
using namespace vx::testing;

namespace {

const char* GAME_DB = R"({
    "default": {"profile": {"events": {
        "FE_START": {"animation": "RAINBOW", "button_map": "Current Deck"},
        "GAME_QUIT": {"animation": "plasma"}}}},
    "sf2": {"vendor": "Capcom", "profile": {"events": {"GAME_START": {
        "animation": "pulse_red", "button_map": "P1: Fight", "restore_delay_ms": 0, "restore": " keymap "}}}},
    "slow": {"profile": {"events": {"GAME_START": {
        "animation": "PULSE_RED", "button_map": "P1: Fight", "restore_delay_ms": 1000, "restore": "KEYMAP"}}}},
    "cap": {"vendor": "Capcom", "controls": {"P1_A": "255,0,0|0,0,255", "P2_B": "#00ff00", "P1_B": "bad",
                                             "REWIND": "[9, 9, 9]", "EXTRA_1": [1, 2, 3]}},
    "mk": {"metadata": {"manufacturer": "Midway"}, "controls": {}},
    "gun": {"profile": {"controller_mode": "LIGHTGUN", "lighting_policy": "fx_only"}},
    "pad": {"profile": {"controller_mode": "GAMEPAD_GENERIC", "lighting_policy": "AUTO", "default_fx": " plasma "}},
    "off": {"profile": {"controller_mode": "GAMEPAD_GENERIC", "lighting_policy": "OFF", "default_fx": "PLASMA"}},
    "bare": {"profile": {"events": {"GAME_START": "RAINBOW"}}},
    "maponly": {"profile": {"events": {"GAME_START": {"animation": "NONE", "button_map": "Bare Map"}}}},
    "neither": {"vendor": "Konami", "profile": {"events": {"GAME_START": {"animation": "", "button_map": "Current Deck"}}}},
    "rs": {"profile": {"events": {"GAME_START": {"animation": "PULSE_RED", "restore_after_ms": "0", "restore_to": "system"}}}},
    "rr": {"vendor": "Sega", "events": {"GAME_START": {"animation": "strobe", "restore_ms": 0}}},
    "nonum": {"profile": {"events": {"GAME_START": {"animation": "PULSE_BLUE", "restore_delay_ms": "soon", "restore": "SYSTEM"}}}},
    "lostmap": {"profile": {"events": {"GAME_START": {"animation": "PLASMA", "button_map": "Nowhere"}}}},
    "uni": {"profile": {"events": {"GAME_START": {"animation": "NONE", "button_map": "Uni"}}}},
    "broken": "not an object",
    "pac \"ma\u00f1\"": {"vendor": "Taito"}
})";

const char* PALETTE = R"({
    "nes": {"primary": "#E60012", "secondary": [255, 255, 255]},
    "sega": {"p1": "1,1,1"},
    "genesis": {"primary": "2,2,2", "secondary": "3,3,3"},
    "MAME": {"primary": "4,4,4|0,0,0"},
    "default": {"primary": "9,9,9"}
})";

const json FIGHT = json::parse(R"({"P1_A": "255,0,0|0,0,0|0,0,0|0,0,0", "P1_B": "0,0,255|0,0,0|0,0,0|0,0,0"})");

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        root.write_db(GAME_DB);
        root.write("data/config/console_palette.json", PALETTE);
        root.write_map("P1 Fight.json", R"({"name": "P1: Fight", "controls": )" + FIGHT.dump() + "}");
        root.write("data/keymaps/Bare Map.json", R"({"P2_A": [1, 2, 3], "MENU": "#ffffff"})");
    }

    std::vector<std::string> dispatch(std::vector<std::string> args, size_t expected, const EnvChanges& env = {}) {
        RecordingListener service;
        args.push_back("--port");
        args.push_back(std::to_string(service.port()));
        last = root.run(args, env);
        EXPECT_EQ(last.exit_code, 0) << last.out << last.err;
        return service.texts(expected);
    }

    CuevaneRoot root;
    RunResult last;
};

json merged(std::initializer_list<json> parts) {
    json m = json::object();
    for (const json& p : parts) m.update(p);
    return m;
}

}  // namespace

TEST_F(Dispatch, RequestSequences) {
    const json capcom = merged({player_colours(1, "11,78,162"), player_colours(2, "255,209,0"),
                                json{{"MENU", "255,255,255"}, {"REWIND", "255,255,255"}, {"TRACKBALL", "255,255,255"}}});
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> requests;
    } cases[] = {
        // A binding with map, animation and an immediate restore of the map.
        {{"sf2", "--event", "GAME_START"}, {colour_map_wire(FIGHT), animation_wire("PULSE_RED"), colour_map_wire(FIGHT)}},
        // No binding: the record's colours over the vendor's.
        {{"cap"}, {colour_map_wire(rom_colours(merged({capcom, json{{"P1_A", "255,0,0"}, {"P2_B", "0,255,0"},
                                                                  {"REWIND", "9,9,9"}, {"EXTRA_1", "1,2,3"}}})))}},
        {{"mk", "--event", "game-start"},
         {colour_map_wire(rom_colours(merged({player_colours(1, "0,87,184"), player_colours(2, "226,35,26"),
                                              json{{"MENU", "255,255,255"}, {"REWIND", "255,255,255"},
                                                   {"TRACKBALL", "255,255,255"}}})))}},
        // A ROM the database lacks: the console palette, longest contained key.
        {{"Unknown.zip", "--event", "GAME_START", "--system", "Sega Genesis"},
         {colour_map_wire(console_colours("2,2,2", "3,3,3"))}},
        {{"Unknown"}, {colour_map_wire(rom_colours())}},
        // No ROM: the default record, else console colours, else idle.
        {{"--event", "frontend-start"}, {animation_wire("RAINBOW")}},
        {{"--event", "SCREENSAVER_START", "--emu", "Nintendo Entertainment System"},
         {colour_map_wire(console_colours("230,0,18", "255,255,255"))}},
        {{"--event", "LIST_CHANGE"}, {idle_wire()}},
        {{}, {idle_wire()}},
        // --anim: an event name goes the event way, anything else is sent as it came, upper-cased.
        {{"--anim", "rainbow"}, {animation_wire("RAINBOW")}},
        {{"sf2", "--anim", "game quit", "--event", "GAME_START"}, {animation_wire("PLASMA")}},
        {{"--anim", " hyper-strobe "}, {animation_wire(" HYPER-STROBE ")}},
        // A plain-text entry hides the default record's binding.
        {{"bare", "--event", "GAME_START"}, {colour_map_wire(rom_colours())}},
        // Controllers other than a panel follow the lighting policy.
        {{"gun"}, {animation_wire("")}},
        {{"pad"}, {animation_wire("PLASMA")}},
        {{"off"}, {idle_wire()}},
        // Map without animation; neither (ROM lighting); restore kinds.
        {{"maponly", "--event", "GAME_START"}, {colour_map_wire(json::parse(R"({"P2_A": [1, 2, 3], "MENU": "#ffffff"})"))}},
        {{"neither", "--event", "GAME_START"},
         {colour_map_wire(rom_colours(merged({player_colours(1, "228,0,43"), player_colours(2, "0,114,206"),
                                              json{{"MENU", "255,255,255"}, {"REWIND", "255,255,255"},
                                                   {"TRACKBALL", "255,255,255"}}})))}},
        {{"rs", "--event", "GAME_START", "--system", "MAME"},
         {animation_wire("PULSE_RED"), colour_map_wire(console_colours("4,4,4", "0,229,255"))}},
        {{"rs", "--event", "GAME_START"}, {animation_wire("PULSE_RED"), idle_wire()}},
        {{"rr", "--event", "GAME_START"},
         {animation_wire("STROBE"),
          colour_map_wire(rom_colours(merged({player_colours(1, "0,85,164"), player_colours(2, "230,0,45"),
                                              json{{"MENU", "255,255,255"}, {"REWIND", "255,255,255"},
                                                   {"TRACKBALL", "255,255,255"}}})))}},
        {{"nonum", "--event", "GAME_START"}, {animation_wire("PULSE_BLUE")}},
        {{"lostmap", "--event", "GAME_START"}, {animation_wire("PLASMA")}},
        // A record that is no object is found, so no console colours, only the fixed ones.
        {{"broken", "--event", "GAME_START", "--system", "nes"}, {colour_map_wire(rom_colours())}},
        // Quotes, blanks and non-ASCII text in names.
        {{"Pac \"Ma\xc3\xb1\".ZIP ", "--event", "GAME_START"},
         {colour_map_wire(rom_colours(merged({player_colours(1, "0,91,172"), player_colours(2, "228,0,43"),
                                              json{{"MENU", "255,255,255"}, {"REWIND", "255,255,255"},
                                                   {"TRACKBALL", "255,255,255"}}})))}},
        {{"--event", "\"Gr\xc3\xbcn\" event", "--system", "D\xc3\xa9" "fault \xe2\x98\x83"},
         {colour_map_wire(console_colours("9,9,9", "0,229,255"))}},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += "[" + a + "] ";
        EXPECT_EQ(dispatch(c.args, c.requests.size()), c.requests) << label << "\n" << last.out << last.err;
    }
}

TEST_F(Dispatch, WireFormAndPrintedLines) {
    EXPECT_EQ(dispatch({"sf2", "--event", "GAME_START"}, 3)[1], R"({"command": "ANIMATION", "type": "PULSE_RED"})");
    EXPECT_NE(last.out.find("[Dispatch] Triggering Event: GAME_START\n"), std::string::npos) << last.out;

    root.write_map("Uni.json", R"({"controls": {"P1_A": "rouge \u00e9"}})");
    EXPECT_EQ(dispatch({"uni", "--event", "GAME_START"}, 1)[0],
              R"({"command": "STATE_UPDATE", "mode": "GAME", "data": {"P1_A": "rouge \u00e9"}})");
    dispatch({"PAC \"MA\xc3\xb1\""}, 1);
    EXPECT_NE(last.out.find("[Dispatch] Loaded profile for 'pac \"ma\xc3\xb1\"'\n"), std::string::npos) << last.out;

    dispatch({}, 1);
    EXPECT_EQ(last.out, "[Dispatch] Sending IDLE state.\n");
    dispatch({"--anim", "pulse-red"}, 1);
    EXPECT_EQ(last.out, "[Dispatch] Triggering Animation: PULSE-RED\n");
}

TEST_F(Dispatch, RestoreWaitsItsDelay) {
    RecordingListener service;
    const auto t0 = std::chrono::steady_clock::now();
    last = root.run({"slow", "--event", "GAME_START", "--port", std::to_string(service.port())});
    const auto took = std::chrono::steady_clock::now() - t0;
    // Milliseconds, not seconds: a wait of 1000 s would outlast the run's bound.
    ASSERT_FALSE(last.timed_out) << last.out << last.err;
    const auto requests = service.wait_for(3);
    ASSERT_EQ(requests.size(), 3u) << last.out << last.err;
    EXPECT_EQ(requests[2].bytes, colour_map_wire(FIGHT));
    // The program sleeps the delay between its second and third request, so
    // its run lasts at least that long; the listener's stamps are no measure,
    // as a busy machine may stamp the second request late.
    EXPECT_GE(took, std::chrono::milliseconds(1000));
}

TEST_F(Dispatch, UnreachableServiceAndPing) {
    const ClosedTcpPort nobody;
    const std::string closed = std::to_string(nobody.port());
    RunResult r = root.run({"sf2", "--event", "GAME_START", "--port", closed});
    EXPECT_EQ(r.exit_code, 0);
    // Each of the three requests is dropped on its own.
    size_t errors = 0;
    for (size_t at = r.out.find("[Dispatch] Connect Error: "); at != std::string::npos;
         at = r.out.find("[Dispatch] Connect Error: ", at + 1))
        ++errors;
    EXPECT_EQ(errors, 3u) << r.out;

    r = root.run({"--ping", "--trace-io", "--port", closed});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.out.find("[Dispatch][OUT] 127.0.0.1:" + closed + " {\"command\":\"PING\"}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[Dispatch] Connect Error: "), std::string::npos);

    {
        RecordingListener service(R"({"service": "Lumora", "ok": true, "pinmap": "Caf\u00e9"})");
        r = root.run({"--ping", "--port", std::to_string(service.port())});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(service.texts(1), std::vector<std::string>{R"({"command": "PING"})"});
        EXPECT_NE(r.out.find("[Dispatch] PING response: {\"ok\":true,\"pinmap\":\"Caf\xc3\xa9\",\"service\":\"Lumora\"}\n"),
                  std::string::npos)
            << r.out;
    }
    {
        RecordingListener silent;  // closes without answering
        r = root.run({"--ping", "--port", std::to_string(silent.port())});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out.find("PING response"), std::string::npos) << r.out;
    }
}

TEST_F(Dispatch, TraceLogFiles) {
    RecordingListener service;
    const std::string port = std::to_string(service.port());
    // A map too large for one trace line.
    json big = json::object();
    for (int i = 0; i < 200; ++i) big["LED_" + std::to_string(i)] = "1,2,3";
    root.write_map("Big.json", json{{"controls", big}}.dump());
    root.write_db(R"({"big": {"events": {"GAME_START": {"animation": "NONE", "button_map": "Big"}}}})");

    RunResult r = root.run({"big", "--event", "GAME_START", "--trace-io", "--port", port});
    ASSERT_EQ(service.wait_for(1).size(), 1u);
    const std::string log = read_text(root / "data/logs/cuevane-io.log");
    for (const std::string& line : std::vector<std::string>{"[Dispatch] Logging to: ", "[Dispatch] Started (pid=",
                             "[Dispatch] Parsed args: rom='big' anim=None event='GAME_START' system=None -> event_norm='GAME_START'",
                             "[Dispatch] Triggering Event: GAME_START", "[Dispatch][OUT] 127.0.0.1:" + port + " "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log, r.out) << "the log holds what went to the console";
    const size_t out_at = log.find("[Dispatch][OUT] ");
    const std::string out_line = log.substr(out_at, log.find('\n', out_at) - out_at);
    const std::string marker = out_line.substr(out_line.rfind("...("));
    EXPECT_EQ(marker, "...(" + std::to_string(colour_map_wire(big).size() - 404) + " chars)") << out_line;
    EXPECT_EQ(out_line.size(), std::string("[Dispatch][OUT] 127.0.0.1:").size() + port.size() + 1 + 1200 + marker.size());

    // A quoted path with "~" and a variable, from the environment.
    TempDir home;
    r = root.run({"--port", port}, {{"HOME", home.path().string()}, {"LOGSUB", "sub"},
                                    {"CUEVANE_LOG_FILE", " \"~/$LOGSUB/cue.log\" "}});
    const fs::path expanded = home / "sub/cue.log";
    EXPECT_NE(read_text(expanded).find("[Dispatch] Logging to: " + expanded.string() + "\n"), std::string::npos);
    EXPECT_NE(read_text(expanded).find("[Dispatch] Sending IDLE state."), std::string::npos);

    // A log that cannot be opened is reported and the run goes on.
    root.write("blocker", "a file, not a folder");
    r = root.run({"--log-file", (root / "blocker/cue.log").string(), "--port", port});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("[Dispatch] Failed to open log file '" + (root / "blocker/cue.log").string() + "': "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(service.wait_for(3).size(), 3u);
}

// Installed in a folder of any name, a traced run logs into that folder's
// data/logs, a given log path from the home folder or a variable lands where
// it says, and no folder of another name appears beside the installation.
TEST(DispatchFolders, LogsInAFolderOfAnyName) {
    RecordingListener service;
    const std::string port = std::to_string(service.port());
    std::vector<std::string> forms = {"~/given/cue.log", "$VX_FOLDER_TEST/given/cue.log"};
#ifdef _WIN32
    forms.push_back("%VX_FOLDER_TEST%\\given\\cue.log");
#endif
    size_t runs = 0;
    for (std::size_t i = 0; i < folder_names().size(); ++i) {
        const std::string& name = folder_names()[i];
        const CuevaneRoot root(name);
        const EnvChanges env = {{HOME_VAR, path_to_utf8(root.root())}, {"VX_FOLDER_TEST", path_to_utf8(root.root())}};
        RunResult r = root.run({"--trace-io", "--port", port}, env);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const fs::path log = root / "data" / "logs" / "cuevane-io.log";
        const std::string text = read_text(log);
        const std::string lead = "[Dispatch] Logging to: ";
        const size_t at = text.find(lead);
        ASSERT_NE(at, std::string::npos) << name << "\n" << r.out;
        const std::string shown = text.substr(at + lead.size(), text.find('\n', at) - at - lead.size());
        EXPECT_TRUE(fs::equivalent(path_from_utf8(shown), log)) << shown;

        const std::string form = forms[i % forms.size()];
        r = root.run({"--log-file", form, "--port", port}, env);
        EXPECT_NE(read_text(root / "given" / "cue.log").find("[Dispatch] Sending IDLE state."), std::string::npos)
            << name << " " << form << "\n" << r.out;
        runs += 2;

        std::vector<fs::path> beside;
        for (const auto& e : fs::directory_iterator(root.holder())) beside.push_back(e.path().filename());
        EXPECT_EQ(beside, std::vector<fs::path>{path_from_utf8(name)});
    }
    EXPECT_EQ(service.wait_for(runs).size(), runs);
}

TEST_F(Dispatch, BadInputStillServesTheEvent) {
    // Broken databases count as empty ones.
    for (const char* db : {"{not json", "[1, 2]", R"({"cap": {"vendor": "Capcom"})", R"({"cap": {}} trailing)",
                           R"({"cap": {"vendor": "Capcom", "controls": {"P1_A": tru}}})", ""}) {
        root.write_db(db);
        EXPECT_EQ(dispatch({"cap"}, 1), std::vector<std::string>{colour_map_wire(rom_colours())}) << db;
        EXPECT_EQ(dispatch({"--event", "FE_START"}, 1), std::vector<std::string>{idle_wire()}) << db;
    }
    // A broken palette gives the built-in console colours.
    root.write("data/config/console_palette.json", "[\"nes\"]");
    EXPECT_EQ(dispatch({"--event", "FE_QUIT", "--system", "nes"}, 1),
              std::vector<std::string>{colour_map_wire(console_colours("57,255,20", "0,229,255"))});
    // CUEVANE_CONSOLE_PALETTE: a missing file falls through, a quoted one is used.
    root.write("data/config/console_palette.json", PALETTE);
    EXPECT_EQ(dispatch({"--event", "FE_QUIT", "--system", "nes"}, 1,
                       {{"CUEVANE_CONSOLE_PALETTE", (root / "missing.json").string()}}),
              std::vector<std::string>{colour_map_wire(console_colours("230,0,18", "255,255,255"))});
    root.write("mine.json", R"({"default": {"primary": "7,7,7", "secondary": "8,8,8"}})");
    EXPECT_EQ(dispatch({"--event", "FE_QUIT", "--system", "nes"}, 1,
                       {{"CUEVANE_CONSOLE_PALETTE", " \"" + (root / "mine.json").string() + "\" "}}),
              std::vector<std::string>{colour_map_wire(console_colours("7,7,7", "8,8,8"))});

    // Arguments the parser refuses: usage on the standard error, exit 2, nothing sent.
    RecordingListener service;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"a", "b"}, {"--port", "six"}, {"--port", "99999"}, {"--port", "-1"}, {"--event"}, {"--nope"},
             {"--ping=1"}}) {
        std::vector<std::string> full = args;
        full.insert(full.end(), {"--host", "127.0.0.1"});
        const RunResult r = root.run(full, {{"LUMORA_PORT", std::to_string(service.port())}});
        EXPECT_EQ(r.exit_code, 2) << args[0];
        EXPECT_EQ(r.err.rfind("usage: Cuevane ", 0), 0u) << r.err;
    }
    EXPECT_TRUE(service.wait_for(1, std::chrono::milliseconds(200)).empty());
}

#ifndef _WIN32
// SIGPIPE is POSIX's.
TEST_F(Dispatch, OutputThatNobodyReadsStillServesTheEvent) {
    // Standard output is a pipe whose reader is gone before the run starts.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    RecordingListener service;
    const std::string exe = (root / "Cuevane").string(), port = std::to_string(service.port()),
                      log = (root / "cue.log").string();
    std::vector<std::string> args = {exe, "--anim", "rainbow", "--port", port, "--log-file", log};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char path_var[] = "PATH=/usr/bin:/bin";
    char* envp[] = {path_var, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(service.texts(1), std::vector<std::string>{animation_wire("RAINBOW")});
    EXPECT_NE(read_text(root / "cue.log").find("[Dispatch] Triggering Animation: RAINBOW\n"), std::string::npos);
}
#endif

TEST(DispatchStart, MigrationRunsFirstAndItsFailureIsReported) {
    CuevaneRoot root;
    RunResult r = root.run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("Vexilon Dispatcher"), std::string::npos);
    for (const char* dir : {"data/config", "data/games", "data/keymaps", "data/workstation/buttonmaps"})
        EXPECT_TRUE(fs::is_directory(root / dir)) << dir;

    // A data folder the migration cannot complete: reported, and the event is still served.
    CuevaneRoot broken;
    broken.write_db(R"({"default": {"profile": {"events": {"FE_START": {"animation": "PLASMA"}}}}})");
    broken.write("data/keymaps", "a file where a folder belongs");
    RecordingListener service;
    r = broken.run({"--event", "FE_START", "--port", std::to_string(service.port())});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("[Dispatch] Migration failed: "), std::string::npos) << r.err;
    EXPECT_EQ(service.texts(1), std::vector<std::string>{animation_wire("PLASMA")});
}

// Another program that deletes the database and writes it anew, beside a
// dispatcher started again and again: the starter copy the dispatcher makes
// when it finds no database never lands over the one written meanwhile.
TEST(DispatchStart, TheStarterCopyNeverReplacesADatabaseAnotherProgramRecreates) {
    CuevaneRoot root;
    root.write("assets/VX_GameData_V3.json", R"({"starter": {}})");
    const fs::path db = root / "data/games/VX_GameData_V3.json";
#ifdef _WIN32
    constexpr int ROUNDS = 8;  // a start costs seconds under wine
#else
    constexpr int ROUNDS = 120;
#endif
    std::atomic<bool> writing{true};
    std::atomic<int> runs{0};
    std::thread dispatcher([&] {
        while (writing) {
            root.run({"--help"});
            ++runs;
        }
    });
    // Whatever ends the test, the dispatcher's loop stops and is joined.
    struct StopAndJoin {
        std::atomic<bool>& writing;
        std::thread& thread;
        ~StopAndJoin() {
            writing = false;
            if (thread.joinable()) thread.join();
        }
    } stop{writing, dispatcher};
    int starter_seen = 0;
    const auto is_starter = [&] {
        const JsonLoad now = _safe_load_json(db);
        return now.ok && now.value.contains("starter");
    };
    std::minstd_rand jitter(7);
    for (int round = 1; round <= ROUNDS; ++round) {
        // What stands between two of its rounds is what it wrote last.
        if (is_starter()) ++starter_seen;
        // Its rounds fall anywhere in a dispatcher's start, which looks for
        // the database a few milliseconds after it began.
        std::this_thread::sleep_for(std::chrono::microseconds(jitter() % 8000));
        // Windows refuses to delete or replace a file a dispatcher has open
        // that moment: the writer tries again, as a real one would.
        const auto write_by = std::chrono::steady_clock::now() + WAIT_BOUND;
        for (;;) {
            std::error_code ec;
            fs::remove(db, ec);
            try {
                write_json_file(db, json{{"round", round}}, 2, Sharing::unshared);
                break;
            } catch (const std::exception&) {
                if (std::chrono::steady_clock::now() > write_by) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (is_starter()) ++starter_seen;
        // A start of the dispatcher between each of its rounds.
        const int seen = runs;
        const auto deadline = std::chrono::steady_clock::now() + WAIT_BOUND;
        while (runs == seen && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writing = false;
    if (dispatcher.joinable()) dispatcher.join();
    EXPECT_EQ(starter_seen, 0);
    EXPECT_FALSE(is_starter());
    EXPECT_EQ(_safe_load_json(db).value.value("round", 0), ROUNDS);
}

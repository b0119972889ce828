#pragma once
// The real Cuevane in a temporary application root with its own data folder.

#include <string>
#include <vector>

#include "vx/json_io.hpp"
#include "vx/user_path.hpp"
#include "vx_testing.hpp"

namespace vx::testing {

class CuevaneRoot {
public:
    // `folder`: the installation's own folder inside the temporary one, by
    // its UTF-8 name; none puts it there directly.
    explicit CuevaneRoot(const std::string& folder = {})
        : root_(folder.empty() ? dir_.path() : dir_ / path_from_utf8(folder)),
          exe_(install_program(root_, "Cuevane")) {
        fs::create_directories(root_ / "data");
    }

    const fs::path& root() const { return root_; }
    // The temporary folder that holds the installation.
    const fs::path& holder() const { return dir_.path(); }
    fs::path operator/(const fs::path& p) const { return root_ / p; }

    void write(const fs::path& rel, const std::string& text) const { write_text(root_ / rel, text); }
    void write_db(const std::string& text) const { write("data/games/VX_GameData_V3.json", text); }
    void write_map(const std::string& file, const std::string& text) const {
        write(fs::path("data/workstation/buttonmaps") / file, text);
    }

    RunResult run(std::vector<std::string> args, const EnvChanges& extra = {},
                  std::chrono::milliseconds timeout = WAIT_BOUND) const {
        args.insert(args.begin(), path_to_utf8(exe_));
        EnvChanges env = clean_env();
        for (const auto& [k, v] : extra) env[k] = v;
        return vx::testing::run(args, env, timeout, root_);
    }

private:
    TempDir dir_;
    fs::path root_;
    fs::path exe_;
};

// Requests as the service receives them.
inline std::string colour_map_wire(const json& data) {
    return dump_wire(json{{"command", "STATE_UPDATE"}, {"mode", "GAME"}, {"data", data}});
}
inline std::string animation_wire(const std::string& type) {
    return dump_wire(json{{"command", "ANIMATION"}, {"type", type}});
}
inline std::string idle_wire() { return R"({"command": "STATE_UPDATE", "mode": "IDLE"})"; }

// The 47 LEDs of a ROM at their fixed colours, then `changes` (new names at the end).
inline json rom_colours(const json& changes = json::object()) {
    json m = json::object();
    for (int p = 1; p <= 4; ++p)
        for (const char* s : {"A", "B", "C", "X", "Y", "Z", "R1", "L1", "R2", "L2"})
            m["P" + std::to_string(p) + "_" + s] = "40,40,40";
    for (const char* s : {"P1_START", "P2_START", "P3_START", "P4_START", "MENU"}) m[s] = "255,255,255";
    m["REWIND"] = "255,0,0";
    m["TRACKBALL"] = "0,0,0";
    for (auto it = changes.begin(); it != changes.end(); ++it) m[it.key()] = it.value();
    return m;
}

inline json player_colours(int player, const std::string& colour) {
    json m = json::object();
    for (const char* s : {"A", "B", "C", "X", "Y", "Z", "R1", "L1", "R2", "L2"})
        m["P" + std::to_string(player) + "_" + s] = colour;
    return m;
}

inline json console_colours(const std::string& primary, const std::string& secondary) {
    json changes = player_colours(1, primary);
    changes.update(player_colours(2, secondary));
    changes.update(json{{"P1_START", primary}, {"P2_START", secondary}, {"MENU", primary}, {"REWIND", secondary},
                        {"TRACKBALL", secondary}});
    return rom_colours(changes);
}

}  // namespace vx::testing

#pragma once
// From a front-end event or a ROM name to the requests for the service.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cuevane/console_palette.hpp"
#include "cuevane/game_records.hpp"
#include "cuevane/log.hpp"
#include "cuevane/options.hpp"
#include "vx/json_io.hpp"

namespace vx::cuevane {

// Trimmed, upper case, blanks and hyphens as underscores, aliases replaced
// ("frontend-start" -> "FE_START").
std::string _normalize_event(std::string_view name);
bool is_event_type(std::string_view event);

// "PacMan.ZIP " -> "pacman"; empty without a ROM name.
std::string rom_key_of(const std::optional<std::string>& rom);

// A binding's restore delay, clamped to 0..30000 ms; nothing when the binding
// asks for no restore (no delay key, or a value that is not a number).
std::optional<int> restore_delay_ms(const json& binding);

struct RomState {
    json controller_mode = "ARCADE_PANEL";
    std::string lighting_policy = "AUTO";  // as stored (text form)
    std::string default_fx;                // as stored (text form)
    json colours = json::object();         // LED name -> "r,g,b"
    bool found = false;
};

struct DispatchEnv {
    Log& log;
    std::string host;
    int port = 6006;
    bool trace = false;
    fs::path db_file;
    std::vector<fs::path> keymap_dirs;  // the workstation button-map folder, then the keymaps folder
    ConsolePalette& palette;
    std::function<void(std::chrono::milliseconds)> sleep;
};

class Dispatcher {
public:
    explicit Dispatcher(DispatchEnv& env) : env_(env) {}

    // Everything after the ping step: chooses the path and sends its requests.
    void run(const Options& options);

    RomState _compute_rom_profile_state(const std::string& rom_key, const std::string& system);
    std::optional<json> _load_keymap(const std::string& name) const;

private:
    void event_path(const std::string& event, const std::string& rom_key, const std::string& system);
    void no_binding(const std::string& rom_key, const std::string& system);
    void rom_lighting(const std::string& rom_key, const std::string& system);
    void restore(const json& binding, const std::optional<json>& keymap, const std::string& rom_key,
                 const std::string& system);

    void send(const json& request);
    void send_console_colours(const std::string& system);

    // The records of one database read; reused until the run sleeps, so
    // that a restore sees the file as it is when it wakes.
    const GameRecords& records(const std::string& rom_key);

    DispatchEnv& env_;
    std::optional<GameRecords> records_;
    std::string records_rom_key_;
};

}  // namespace vx::cuevane

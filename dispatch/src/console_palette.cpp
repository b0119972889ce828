/*
 * Finds the two colours of a console and spreads them over the buttons and LEDs. A system name is
 * reduced to a bare key, run through the alias table and looked up in a JSON palette, which is
 * loaded from the first usable candidate on the first lookup and then kept. Colours the palette
 * can't give come from constants, so a lookup yields a pair even with no palette file.
 */
#include "cuevane/console_palette.hpp"

#include <array>
#include <system_error>

#include "cuevane/colours.hpp"
#include "cuevane/constants.hpp"
#include "vx/user_path.hpp"
#include "vx/app_paths.hpp"
#include "vx/text.hpp"

namespace vx::cuevane {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> CONSOLE_ALIASES = {{
    {"nintendoentertainmentsystem", "nes"},
    {"supernintendoentertainmentsystem", "snes"},
    {"supernintendo", "snes"},
    {"nintendo64", "n64"},
    {"nintendods", "nds"},
    {"neogeopocket", "ngpc"},
    {"neogeopocketcolor", "ngpc"},
    {"playstation2", "ps2"},
    {"sonyplaystation2", "ps2"},
    {"playstationportable", "psp"},
    {"sonyplaystationportable", "psp"},
    {"commodore64", "c64"},
}};

}  // namespace

// Drops all but ASCII letters and digits, so "Nintendo 64" and "nintendo-64" both become
// "nintendo64", which the alias table maps to "n64".
std::string _console_key(std::string_view name) {
    std::string out;
    for (const char c : to_lower(trim(name)))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

std::string console_alias(const std::string& console_key) {
    for (const auto& [from, to] : CONSOLE_ALIASES)
        if (from == console_key) return std::string(to);
    return console_key;
}

std::vector<fs::path> ConsolePalette::default_candidates() {
    std::vector<fs::path> out;
    std::string env = trim(env_or("CUEVANE_CONSOLE_PALETTE"));
    // The size test keeps a lone quote from counting as a pair.
    if (env.size() >= 2 && env.front() == '"' && env.back() == '"') env = env.substr(1, env.size() - 2);
    if (!env.empty()) out.push_back(expand_user_path(env));
    out.push_back(console_palette_file());
    const fs::path beside = executable_dir() / "data" / "config" / "console_palette.json";
    // Keeps the same path from being tried twice; out can't be empty here, as an entry was pushed
    // just above.
    if (beside != out.back()) out.push_back(beside);
    return out;
}

const json& ConsolePalette::_load_console_palette() {
    if (palette_) return *palette_;
    for (const fs::path& c : candidates_) {
        std::error_code ec;
        if (c.empty() || !fs::exists(c, ec)) continue;
        JsonLoad loaded = _safe_load_json(c);
        if (loaded.ok && loaded.value.is_object()) {
            palette_ = std::move(loaded.value);
            return *palette_;
        }
    }
    // An empty object is kept as well, so a failed search isn't repeated on the next lookup.
    palette_ = json::object();
    return *palette_;
}

std::pair<std::string, std::string> ConsolePalette::_console_palette_for(std::string_view system) {
    const json& palette = _load_console_palette();
    std::string key = _console_key(system);
    if (key.empty()) key = "default";
    const std::string palette_key = console_alias(key);

    const json* entry = nullptr;
    auto exact = palette.find(palette_key);
    if (exact != palette.end() && exact->is_object()) entry = &*exact;
    if (!entry) {
        size_t best = 0;
        for (auto it = palette.begin(); it != palette.end(); ++it) {
            if (!it.value().is_object()) continue;
            const std::string k = _console_key(it.key());
            if (k.empty() || k == "default") continue;
            // The longest contained key wins: for "segagenesis" the entry "genesis" (7) beats
            // "sega" (4), and on equal length the first one met stays. The key is searched here as
            // it was before aliasing.
            if (key.find(k) != std::string::npos && k.size() > best) {
                best = k.size();
                entry = &it.value();
            }
        }
    }
    if (!entry) {
        auto d = palette.find("default");
        if (d != palette.end() && d->is_object()) entry = &*d;
    }

    // An unusable value under the first name falls through to the second, then to the constant;
    // the two colours are picked independently.
    auto pick = [&](const char* a, const char* b, std::string_view fallback) {
        if (entry) {
            for (const char* k : {a, b}) {
                auto v = entry->find(k);
                if (v == entry->end()) continue;
                if (auto c = _normalize_color(*v)) return *c;
            }
        }
        return std::string(fallback);
    };
    return {pick("primary", "p1", CONSOLE_FALLBACK_PRIMARY), pick("secondary", "p2", CONSOLE_FALLBACK_SECONDARY)};
}

json _build_console_button_map(const std::string& primary, const std::string& secondary) {
    json map = json::object();
    for (const std::string_view b : ACTION_BUTTONS) {
        const std::string name(b);
        if (name.rfind("P1_", 0) == 0)
            map[name] = primary;
        else if (name.rfind("P2_", 0) == 0)
            map[name] = secondary;
        else
            map[name] = std::string(DEFAULT_ACTION_COLOR);
    }
    // Runs second, so a LED that is in both tables ends with the colour given here.
    for (const auto& [led, white] : SYSTEM_DEFAULTS) {
        const std::string name(led);
        if (name == "P1_START" || name == "MENU")
            map[name] = primary;
        else if (name == "P2_START" || name == "REWIND" || name == "TRACKBALL")
            map[name] = secondary;
        else
            map[name] = "255,255,255";
    }
    return map;
}

}  // namespace vx::cuevane

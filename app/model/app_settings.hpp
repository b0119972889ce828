#pragma once
// The shared settings file vx_settings.json as the desktop application sees
// it: one JSON object, read once at start, changed only by merge-writes.
//
// A merge-write re-reads the file, sets the given keys (an existing key keeps
// its place, a new one is appended) and writes the whole object back, indent
// 2, ASCII only, no line break after the closing brace. Keys the application
// does not know survive. A file that exists but does not hold a JSON object is
// copied to "<file>.bak-<time>" before it is replaced.
//
// Example after a first start without a file:
//   {
//     "effects_enabled": true,
//     "effects_seed": 1337,
//     "effects_preset_id": "showroom_default"
//   }

#include <filesystem>
#include <string>

#include "vx/json_io.hpp"

namespace vx::app {

// The 16 keys with an application default, in table order.
const json& SETTINGS_DEFAULTS();

// The three keys every start of a window object writes.
inline constexpr const char* STARTUP_SETTINGS_KEYS[] = {"effects_enabled", "effects_seed", "effects_preset_id"};

// Parsed content of the file, or an empty object on any failure. The type of
// a successful parse is not checked (a list comes back as a list).
json load_settings(const std::filesystem::path& path);

// What a window object starts with: the file's object (anything else counts
// as empty) with the defaults added for missing keys.
json settings_with_defaults(const json& loaded);

// Merge-write of `data` (ignored unless an object). Never throws; a failed
// write leaves the file as it was and its reason is returned (empty when
// written), for the caller to show.
std::string save_settings(const std::filesystem::path& path, const json& data);

// The switch rule shared by every reader (vx::switch_value): true, false, a
// number, or the texts true/false, yes/no, on/off, 1/0; a missing key or a
// value of no such form gives `fallback`.
bool setting_is_on(const json& settings, const std::string& key, bool fallback);
bool value_is_on(const json& value);

// Text of a setting (numbers written as decimal); `fallback` when missing or
// of another type.
std::string setting_text(const json& settings, const std::string& key, const std::string& fallback = {});

}  // namespace vx::app

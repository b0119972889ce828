#pragma once
// LED profiles: the whole deck colouring as one file, and the file that
// remembers the last one saved or loaded.
//
//   {
//       "leds": {
//           "P1_A": {
//               "primary": [255, 136, 0],
//               "secondary": [255, 220, 0],
//               "colors": [[255, 136, 0], [255, 220, 0], [255, 255, 255], [255, 0, 180]],
//               "fx": [null, null, null, null],
//               "fx_mode": null,
//               "pulse": false,
//               "speed": 1.0,
//               "phase": 0.0
//           }, ...
//       }
//   }
// (indent 4, every member and array element on its own line, ASCII-escaped).
// An older form without "leds" is the LED map itself. last_profile.cfg holds
// the path of the last profile, without a line end.
//
// Widget-free: a profile is read and checked whole before anything of it is
// applied, so a bad file changes nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app::profiles {

// The records a profile gives, in file order, each completed to the
// led_state form (primary, secondary, colors, fx, pulse, speed, fx_mode, phase).
struct ProfileRecords {
    std::vector<std::pair<std::string, json>> records;
};

struct ProfileRead {
    std::optional<ProfileRecords> profile;
    std::string error;  // why it could not be read, when it could not
};

// Reads a profile's text; any record that cannot be read fails the whole file.
ProfileRead parse_led_profile(const std::string& text);
ProfileRead read_led_profile(const std::filesystem::path& path);

// Takes the records into the state: names the state lacks are ignored, LEDs
// the profile does not name keep their records. Returns how many were taken.
int apply_led_profile(json& led_state, const ProfileRecords& profile);

// {"leds": every record of the state, as it stands}.
json led_profile_of(const json& led_state);
// {"leds": for each name the group's default colours, fx four nulls, pulse
// false, speed 1.0}.
json default_led_profile(const std::vector<std::string>& names);

// Writes a profile (indent 4, ASCII-escaped, temporary file then rename); an
// existing file that does not parse is backed up first. Throws on failure.
void write_led_profile(const std::filesystem::path& path, const json& profile);

// The path last_profile.cfg names (white space trimmed), or nothing; when the
// file exists but cannot be read, or names a path longer than
// MAX_PATH_BYTES, `problem` says so.
std::optional<std::filesystem::path> read_last_profile_path(const std::filesystem::path& cfg,
                                                            std::string* problem = nullptr);
// Writes the path as the file's whole content; false when that failed.
bool update_last_profile_path(const std::filesystem::path& cfg, const std::filesystem::path& profile);

}  // namespace vx::app::profiles

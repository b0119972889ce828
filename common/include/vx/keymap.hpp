#pragma once
// Button maps ("Keymap" files): one JSON object per map, kept in the
// workstation button-map folder (searched first) and the keymaps folder.
//
//   {
//     "name": "Neo Map #2!",
//     "controls": {"P1_A": "255,0,0|0,0,0|0,0,0|0,0,0", "P1_B": "0,0,255|0,0,0|0,0,0|0,0,0"},
//     "saved_at": 1718000000.25
//   }
//
// stored as "Neo Map 2.json". Two readers look at the same files: the desktop
// libraries know a map by its "name" field, the dispatcher by its file name.
// A map's name is operator text and never becomes a path by itself: only
// keymap_file_name() turns it into a file name, and keymap_path_in() keeps the
// result inside its folder.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx/json_io.hpp"
#include "vx/rgb.hpp"

namespace vx {

// The writers' file name of a map: only ASCII letters, digits and blanks
// kept, trimmed, "ButtonMap" when nothing is left, then ".json".
std::string keymap_file_name(std::string_view name);

// `file_name` as a file directly inside `folder`: nothing when it is not one
// plain path component (separator, drive or stream colon, "." or "..", control
// character) or when the resolved path (symbolic links followed) would leave
// the folder.
std::optional<fs::path> keymap_path_in(const fs::path& folder, std::string_view file_name);

// One colour slot read the way the desktop reads it: "#rrggbb", "r,g,b"
// (fraction cut off, clamped to 0..255) or a list of at least three numbers.
std::optional<Rgb> coerce_rgb_slot(const json& value);

// The colour map of a parsed map or profile object as read_keymap_file takes
// it ("controls" first, else "leds"); an empty object for anything else.
json normalize_controls_payload(const json& document);
// A profile's "leds" map in map form: up to four slot texts per LED joined by
// "|", padded with "0,0,0"; records that are not objects are skipped.
json controls_from_led_profile(const json& leds);

// A map as the desktop libraries list it.
struct Keymap {
    std::string name;   // the "name" field trimmed, else the file name without ".json"
    json controls;      // LED name -> slot list text
    fs::path path;
};

// Reads one file in the desktop's way: "controls" when it is a non-empty
// object (texts kept, number lists become "r,g,b", anything else "0,0,0"),
// else the LED-profile form under "leds" (up to four slots of "colors", else
// "primary", padded to four with "0,0,0"). Nothing for a file that does not
// read, holds no object, has no colours or whose name is blank or longer
// than MAX_NAME_BYTES; `problem` then says why, when the file could not be
// read, held no object or had too long a name.
std::optional<Keymap> read_keymap_file(const fs::path& path, std::string* problem = nullptr);

// Every readable map of the folders, in folder order (files of one folder by
// name); a name already taken by an earlier file is skipped, so the first
// folder wins. Missing folders are passed over; nothing is created. The
// problems of files not listed go to `problems`.
std::vector<Keymap> read_keymap_folders(const std::vector<fs::path>& folders,
                                        std::vector<std::string>* problems = nullptr);

// The colour map a dispatcher takes from a parsed file: its "controls" when
// that is an object (possibly empty), else the whole object; nothing for a
// value that is not an object.
std::optional<json> keymap_colours_of(const json& document);

// The dispatcher's search by file name: keymap_file_name(name) in each
// folder in turn; the first file that parses to an object gives its colours
// (an empty map counts as none). Unreadable files are passed over.
std::optional<json> find_keymap_by_file_name(std::string_view name, const std::vector<fs::path>& folders);

}  // namespace vx

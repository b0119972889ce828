#pragma once
// The game database: one JSON object, ROM key -> GameRecord.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "vx/file_keeping.hpp"
#include "vx/json_io.hpp"

namespace vx {

// Front-end event names, in the order every list shows them.
inline constexpr std::array<std::string_view, 11> VX_EVENT_KEYS = {
    "FE_START",        "FE_QUIT",    "SCREENSAVER_START", "SCREENSAVER_STOP", "LIST_CHANGE",   "GAME_START",
    "GAME_QUIT",       "GAME_PAUSE", "AUDIO_ANIMATION",   "SPEAK_CONTROLS",   "DEFAULT"};

// Truth of a JSON value as the older tools judged it: null, false, 0, and an
// empty text, list or object are false.
bool json_truthy(const json& v);

// Text of a JSON value as the older tools wrote it ("" for a false value).
std::string json_text(const json& v);

// A member of an object by key: a shared null when the key is absent or the
// value is no object.
const json& member_or_null(const json& obj, const char* key);

// A member that is an object, else a shared empty object.
const json& object_member(const json& obj, const char* key);

// The trimmed text of a member ("" for a false or absent value).
std::string trimmed_text(const json& obj, const char* key);

// Converts a record of the legacy database to the version 3 form.
json _legacy_entry_to_v3(const json& legacy);

// Notes what the desktop's readers of a GameRecord do not take (a record
// that is no object, a known member or profile, metadata or catalogue text of
// another type), at `at`, the record's place in the file. Keys the readers do
// not know are carried by every writer as they are and are not noted.
void note_unknown_record_parts(const json& record, const json::json_pointer& at, UnknownParts& out);

// Loads the database; a missing, malformed or non-object file gives {}.
json load_game_db(const fs::path& path);

// The event map of a record: the profile's "events" when present and not
// empty, else the top-level "events"; anything that is not an object is {}.
json event_map_of(const json& record);

// The dispatcher's binding lookup: the record's entry for the event, else (no
// entry, or null) the "default" record's entry. Only an object binding counts;
// a present non-object entry hides the default record's entry.
std::optional<json> lookup_event_binding(const json& db, const std::string& rom_key, const std::string& event);

}  // namespace vx

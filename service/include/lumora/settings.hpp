#pragma once
// The service's view of the shared settings file vx_settings.json. The
// desktop application owns the file and merge-writes it the same way; there
// is no lock between the programs, so the last writer wins.
//
// Keys the service reads: driver_port, port (older name of driver_port),
// driver_baud, lumora_led_count, lumora_pinmap, tray_enabled. Keys it writes:
// driver_port, driver_baud, lumora_led_count, lumora_pinmap.

#include "vx/json_io.hpp"

namespace vx::lumora {

// Creates the data folders (failures ignored) and reads the settings object;
// missing, unreadable, malformed or non-object gives an empty object.
json _load_shared_settings();

// Puts every key of `patch` into the file (existing keys replaced in place,
// new keys at the end) and writes it whole, indent 2, non-ASCII escaped. A
// file that exists but cannot be read or holds no object is kept as
// "<name>.bak-<time>" first; when it cannot be kept nothing is written.
// Returns why the write failed; empty when written.
std::string _save_shared_settings(const json& patch);

}  // namespace vx::lumora

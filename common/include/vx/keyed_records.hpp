#pragma once
// Records kept under their keys (names, ids) in one JSON object that more
// than one program writes: a save changes records one by one, onto the
// object as it is then, so the other records stay where they are.

#include <optional>
#include <string>

#include "vx/json_io.hpp"

namespace vx {

// Sets the record under `key`, or takes it out when there is none: a
// replaced record keeps its place, a new one goes last. `records` becomes
// an object when it is not one.
void put_keyed_record(json& records, const std::string& key, const std::optional<json>& record);

}  // namespace vx

/*
 * Sets or removes one keyed record; anything but an object is first replaced by an empty object.
 */
#include "vx/keyed_records.hpp"

namespace vx {

void put_keyed_record(json& records, const std::string& key, const std::optional<json>& record) {
    if (!records.is_object()) records = json::object();
    if (record) records[key] = *record;
    else records.erase(key);
}

}  // namespace vx

#include "lumora/settings.hpp"

#include "vx/app_paths.hpp"

#include <mutex>

namespace vx::lumora {

namespace {
void ensure_dirs_quietly() {
    try {
        ensure_runtime_dirs();
    } catch (const std::exception&) {
        // A folder that cannot be made is reported where it matters: the
        // settings read then gives the defaults and the write returns its error.
    }
}
}  // namespace

json _load_shared_settings() {
    ensure_dirs_quietly();
    const JsonLoad loaded = _safe_load_json(settings_file());
    if (loaded.ok && loaded.value.is_object()) return loaded.value;
    return json::object();
}

std::string _save_shared_settings(const json& patch) {
    // Connection threads and the tray may write at the same moment; within
    // this process one merge at a time keeps each one's keys.
    static std::mutex write_mutex;
    std::scoped_lock lock(write_mutex);
    ensure_dirs_quietly();
    try {
        merge_write_json_object(settings_file(), patch, 2);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace vx::lumora

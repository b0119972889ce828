#include "cuevane/game_records.hpp"

#include <algorithm>

namespace vx {

GameRecords read_game_records(const fs::path& path, const std::vector<std::string>& keys) {
    GameRecords out;
    JsonLoad loaded = _safe_load_json(path);
    if (!loaded.ok || !loaded.value.is_object()) return out;
    out.readable = true;
    for (const std::string& k : keys) {
        auto it = loaded.value.find(k);
        if (it != loaded.value.end()) out.found[k] = std::move(*it);
    }
    return out;
}

}  // namespace vx

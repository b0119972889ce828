/*
 * Turns one datagram into LED colours: the bytes are repaired to valid UTF-8, parsed as JSON, and
 * the "pixels" list is copied by position into a zero-filled frame. An unusable document gives
 * nullopt, while an unusable entry just leaves its own LED black.
 */
#include "deckview/viewer_frame.hpp"

#include <algorithm>
#include <string>

#include "deckview/viewer_layout.hpp"
#include "vx/json_io.hpp"
#include "vx/utf8.hpp"

namespace vx::deckview {

std::optional<ViewerFrame> parse_viewer_frame(std::string_view datagram) {
    const JsonLoad parsed = parse_json_text(utf8_repaired(datagram));
    if (!parsed.ok || !parsed.value.is_object()) return std::nullopt;
    const auto pixels = parsed.value.find("pixels");
    if (pixels == parsed.value.end() || !pixels->is_array()) return std::nullopt;

    ViewerFrame frame{};
    const size_t n = std::min<size_t>(pixels->size(), frame.size());
    for (size_t k = 0; k < n; ++k) {
        const json& entry = (*pixels)[k];
        if (!entry.is_array() || entry.size() < 3) continue;
        Rgb rgb{};
        bool ok = true;
        for (size_t c = 0; c < 3 && ok; ++c) {
            const auto v = read_whole_number(entry[c]);
            // Out-of-range components are held, not rejected: 300 becomes 255, -5 becomes 0.
            if (!v)
                ok = false;
            else
                rgb[c] = static_cast<int>(std::clamp<long long>(*v, 0, 255));
        }
        if (ok) frame[k] = rgb;
    }
    return frame;
}

}  // namespace vx::deckview

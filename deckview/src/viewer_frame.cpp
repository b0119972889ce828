#include "deckview/viewer_frame.hpp"

#include <algorithm>
#include <string>

#include "deckview/viewer_layout.hpp"
#include "vx/json_io.hpp"

namespace vx {

std::string decode_utf8_replacing(std::string_view in) {
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c < 0x80)
            len = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c == 0xE0)
            len = 3, lo = 0xA0;
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            len = 3;
        else if (c == 0xED)
            len = 3, hi = 0x9F;
        else if (c == 0xF0)
            len = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3)
            len = 4;
        else if (c == 0xF4)
            len = 4, hi = 0x8F;
        if (len == 0) {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        size_t good = 1;
        while (good < len && i + good < in.size()) {
            const auto b = static_cast<unsigned char>(in[i + good]);
            const unsigned l = good == 1 ? lo : 0x80, h = good == 1 ? hi : 0xBF;
            if (b < l || b > h) break;
            ++good;
        }
        if (good == len) {
            out.append(in.substr(i, len));
        } else {
            // A broken sequence is replaced once, as far as it was valid.
            out += REPLACEMENT;
        }
        i += good;
    }
    return out;
}

std::optional<ViewerFrame> parse_viewer_frame(std::string_view datagram) {
    const JsonLoad parsed = parse_json_text(decode_utf8_replacing(datagram));
    if (!parsed.ok || !parsed.value.is_object()) return std::nullopt;
    const auto pixels = parsed.value.find("pixels");
    if (pixels == parsed.value.end() || !pixels->is_array()) return std::nullopt;

    ViewerFrame frame{};
    const size_t n = std::min<size_t>(pixels->size(), frame.size());
    for (size_t k = 0; k < n; ++k) {
        const json& entry = (*pixels)[k];
        if (!entry.is_array() || entry.size() < 3) continue;
        ViewerRgb rgb{};
        bool ok = true;
        for (size_t c = 0; c < 3 && ok; ++c) {
            const auto v = read_whole_number(entry[c]);
            if (!v)
                ok = false;
            else
                rgb[c] = static_cast<int>(std::clamp<long long>(*v, 0, 255));
        }
        if (ok) frame[k] = rgb;
    }
    return frame;
}

}  // namespace vx

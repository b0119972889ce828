#include "vx/utf8.hpp"

namespace vx {

namespace {

// Each invalid sequence becomes `replacement` (possibly empty).
std::string utf8_cleaned(std::string_view in, std::string_view replacement) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    const std::size_t n = in.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < n) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        int len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        if (len == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Take the longest valid prefix; a broken sequence is replaced once
        // and decoding resumes at the byte that broke it.
        std::size_t k = 1;
        for (; k < static_cast<std::size_t>(len) && i + k < n; ++k) {
            const unsigned char b = byte(i + k);
            const unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
            if (b < l || b > h) break;
        }
        if (k == static_cast<std::size_t>(len)) {
            out.append(in.substr(i, k));
        } else {
            out += replacement;
        }
        i += k;
    }
    return out;
}

}  // namespace

std::string utf8_repaired(std::string_view bytes) { return utf8_cleaned(bytes, "\xEF\xBF\xBD"); }

std::string utf8_dropped(std::string_view bytes) { return utf8_cleaned(bytes, {}); }

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string utf8_prefix(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == limit) return std::string(text.substr(0, i));
            ++count;
        }
    }
    return std::string(text);
}

}  // namespace vx

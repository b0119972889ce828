#include "vx/utf8.hpp"

namespace vx {

namespace {

// The bytes from in[i] (not ASCII) that form one sequence: all of a valid
// one, or the longest valid beginning of a broken one (at least one byte).
std::size_t sequence_at(std::string_view in, std::size_t i, bool& valid) {
    const std::size_t n = in.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    const unsigned char c = byte(i);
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
        valid = false;
        return 1;
    }
    std::size_t k = 1;
    for (; k < static_cast<std::size_t>(len) && i + k < n; ++k) {
        const unsigned char b = byte(i + k);
        const unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
        if (b < l || b > h) break;
    }
    valid = k == static_cast<std::size_t>(len);
    return k;
}

// Each invalid sequence becomes `replacement` (possibly empty); a broken
// sequence is replaced once and decoding resumes at the byte that broke it.
std::string utf8_cleaned(std::string_view in, std::string_view replacement) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        if (static_cast<unsigned char>(in[i]) < 0x80) {
            out += in[i++];
            continue;
        }
        bool valid = false;
        const std::size_t k = sequence_at(in, i, valid);
        if (valid) out.append(in.substr(i, k));
        else out += replacement;
        i += k;
    }
    return out;
}

}  // namespace

std::string utf8_repaired(std::string_view bytes) { return utf8_cleaned(bytes, "\xEF\xBF\xBD"); }

std::string utf8_dropped(std::string_view bytes) { return utf8_cleaned(bytes, {}); }

bool utf8_valid(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        bool valid = false;
        i += sequence_at(bytes, i, valid);
        if (!valid) return false;
    }
    return true;
}

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
    bool valid = false;
    const std::size_t k = sequence_at(bytes, i, valid);
    return valid ? k : 0;
}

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

/*
 * Opens an integer-PCM WAV through libsndfile and delivers it as mono doubles, each frame averaged
 * over its channels. The WavReader constructor checks format, width, channels and length, so read
 * can rely on channels_ and frames_ and only has to advance done_. When opening fails, the header
 * is parsed by hand just to give a clearer message.
 */
#include "AudioWav.hpp"

#include "sound_file_open.hpp"
#include "vx/user_path.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vx::app {
namespace {

struct SndCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, SndCloser>;

// Built byte by byte, so the result does not depend on the host's byte order. The casts come
// before the shifts because shifting a byte by 24 as a plain int could reach the sign bit.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

struct FmtInfo {
    bool integer_pcm = false;
    int bits = 0;
};

// libsndfile refuses PCM widths it does not implement (5 to 8 bytes) without
// saying which width it saw; the operator should learn that from the header.
std::optional<FmtInfo> peek_fmt_chunk(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12)) return std::nullopt;
    if (std::string(reinterpret_cast<char*>(head), 4) != "RIFF" ||
        std::string(reinterpret_cast<char*>(head) + 8, 4) != "WAVE")
        return std::nullopt;
    // Other chunks may come before the format chunk; the bound keeps a file with countless tiny
    // chunks from being walked to its end.
    for (int guard = 0; guard < 1024; ++guard) {
        unsigned char ch[8];
        if (!in.read(reinterpret_cast<char*>(ch), 8)) return std::nullopt;
        const std::uint32_t size = le32(ch + 4);
        if (std::string(reinterpret_cast<char*>(ch), 4) == "fmt ") {
            // The bit depth sits in bytes 14 and 15, so a shorter chunk cannot hold it.
            if (size < 16) return std::nullopt;
            unsigned char fmt[40] = {};
            const std::streamsize want = std::min<std::uint32_t>(size, 40);
            if (!in.read(reinterpret_cast<char*>(fmt), want)) return std::nullopt;
            std::uint16_t tag = le16(fmt);
            if (tag == 0xFFFE && want >= 26) tag = le16(fmt + 24);  // extensible: sub-format
            return FmtInfo{tag == 1, le16(fmt + 14)};
        }
        // Chunks are padded to an even length: a size of 5 skips 6 bytes.
        in.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
        if (!in) return std::nullopt;
    }
    return std::nullopt;
}

std::string unsupported_width(int width) {
    return "Unsupported WAV sample width: " + std::to_string(width) + " bytes";
}

// 0 marks every encoding not listed here, such as float, and makes the constructor refuse the
// file.
int width_of_subtype(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32: return 4;
        default: return 0;
    }
}

}  // namespace

struct WavReader::File {
    SndFile handle;
};

WavReader::WavReader(const std::filesystem::path& path) : file_(std::make_unique<File>()), path_(path) {
    SF_INFO info{};
    file_->handle.reset(open_sound_file(path, SFM_READ, &info));
    if (!file_->handle) {
        const std::string reason = sf_strerror(nullptr);
        if (auto fmt = peek_fmt_chunk(path); fmt && fmt->integer_pcm) {
            // Rounds up to whole bytes: 40 bits give 5 and the width message, while 24 bits give 3
            // and fall through to the general error.
            const int width = (fmt->bits + 7) / 8;
            if (width < 1 || width > 4) throw std::runtime_error(unsupported_width(width));
        }
        throw std::runtime_error("Cannot read WAV file " + path_to_utf8(path) + ": " + reason);
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX)
        throw std::runtime_error("Not a WAV file: " + path_to_utf8(path));
    width_ = width_of_subtype(info.format & SF_FORMAT_SUBMASK);
    if (width_ == 0)
        throw std::runtime_error("Unsupported WAV encoding in " + path_to_utf8(path) + ": only integer PCM can be read");
    // Must come before the division by the sample rate below.
    if (info.channels < 1 || info.samplerate < 1)
        throw std::runtime_error("Cannot read WAV file " + path_to_utf8(path) + ": no channels or no sample rate");
    const double seconds = static_cast<double>(info.frames) / info.samplerate;
    // The frame limit holds whatever the rate is; a very high rate could otherwise fit a huge
    // number of frames into the allowed seconds.
    if (info.frames > MAX_WAV_FRAMES || seconds > MAX_WAV_SECONDS) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "WAV file too long: %.0f s (at most %.0f s can be analysed)", seconds,
                      MAX_WAV_SECONDS);
        throw std::runtime_error(msg);
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0));
}

// Defined here, after File is complete, because a unique_ptr needs the full type to delete its
// object.
WavReader::~WavReader() = default;

std::size_t WavReader::read(double* out, std::size_t max) {
    // libsndfile widens every integer width to the top bits of an int, so
    // scaling by 2^-31 gives exactly the per-width scaling. The integer sum of
    // a frame is exact, and so is scaling it by a power of two; only the
    // division by the channel count rounds (and not even that for 1, 2 or 4).
    const int ch = channels_;
    const bool pow2 = (ch & (ch - 1)) == 0;
    const double scale = 1.0 / 2147483648.0;
    const double pow2_scale = scale / ch;
    // Stereo gets 32768 frames per chunk; the lower limit of 1 keeps the loop moving for extreme
    // channel counts.
    const std::size_t chunk_frames = std::max(1, 65536 / ch);
    buf_.resize(chunk_frames * static_cast<std::size_t>(ch));
    std::size_t count = 0;
    while (count < max && done_ < frames_) {
        const std::size_t want = std::min({max - count, chunk_frames, frames_ - done_});
        const sf_count_t got = sf_readf_int(file_->handle.get(), buf_.data(), static_cast<sf_count_t>(want));
        // frames_ is the length stated on opening, so running dry before it is reached is an error
        // and not the end of the stream.
        if (got <= 0)
            throw std::runtime_error("Cannot read WAV file " + path_to_utf8(path_) + ": the sound data ends early");
        const int* src = buf_.data();
        double* dst = out + count;
        if (ch == 1) {
            for (sf_count_t f = 0; f < got; ++f) dst[f] = src[f] * scale;
        } else {
            for (sf_count_t f = 0; f < got; ++f) {
                // Two full-scale samples already overflow an int.
                long long sum = 0;
                for (int c = 0; c < ch; ++c) sum += src[f * ch + c];
                // For a 16-bit stereo frame of 16384 and 8192 the ints are 2^30 and 2^29; their
                // sum times 2^-32 is 0.375, the mean of 0.5 and 0.25.
                dst[f] = pow2 ? static_cast<double>(sum) * pow2_scale : static_cast<double>(sum) * scale / ch;
            }
        }
        count += static_cast<std::size_t>(got);
        done_ += static_cast<std::size_t>(got);
    }
    return count;
}

WavMono read_pcm_wav_mono(const std::filesystem::path& path) {
    WavReader reader(path);
    WavMono out;
    out.rate = reader.rate();
    out.channels = reader.channels();
    out.sample_width = reader.sample_width();
    out.samples = collect(reader);
    return out;
}

}  // namespace vx::app

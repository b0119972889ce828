#pragma once
// Reading integer-PCM WAV files into one mono series.
//
// Samples are scaled exactly: unsigned 8-bit as (b - 128) / 128, signed 16,
// 24 and 32-bit by 2^15, 2^23 and 2^31; several channels are averaged per
// frame. Errors are std::runtime_error with a message meant for the operator.

#include <filesystem>
#include <vector>

namespace vx {

// A sound longer than this is refused rather than read: the analysis keeps all
// samples in memory, so the bound keeps a hostile or mistaken file from
// exhausting it (one hour at 44100 Hz is about 1.3 GB of samples).
inline constexpr double MAX_WAV_SECONDS = 3600.0;
inline constexpr long long MAX_WAV_FRAMES = 1LL << 28;

struct WavMono {
    int rate = 0;
    int channels = 0;
    int sample_width = 0;  // bytes per sample
    std::vector<double> samples;
};

WavMono read_pcm_wav_mono(const std::filesystem::path& path);

}  // namespace vx

#pragma once
// Reading integer-PCM WAV files into one mono series.
//
// Samples are scaled exactly: unsigned 8-bit as (b - 128) / 128, signed 16,
// 24 and 32-bit by 2^15, 2^23 and 2^31; several channels are averaged per
// frame. Errors are std::runtime_error with a message meant for the operator.

#include <filesystem>
#include <memory>
#include <vector>

#include "AudioStream.hpp"

namespace vx::app {

// A sound longer than this is refused rather than read: the analysis keeps all
// samples in memory, so the bound keeps a hostile or mistaken file from
// exhausting it (one hour at 44100 Hz is about 1.3 GB of samples).
inline constexpr double MAX_WAV_SECONDS = 3600.0;
inline constexpr long long MAX_WAV_FRAMES = 1LL << 28;

// An open WAV file as a mono stream at the file's rate. The constructor
// checks the format and the length; reading never yields more samples than
// length(), and a file that stops early is an error.
class WavReader : public MonoSource {
public:
    explicit WavReader(const std::filesystem::path& path);
    ~WavReader() override;
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    int sample_width() const { return width_; }
    std::size_t length() const override { return frames_; }
    std::size_t read(double* out, std::size_t max) override;

private:
    struct File;
    std::unique_ptr<File> file_;
    std::filesystem::path path_;
    int rate_ = 0;
    int channels_ = 0;
    int width_ = 0;
    std::size_t frames_ = 0;
    std::size_t done_ = 0;
    std::vector<int> buf_;
};

struct WavMono {
    int rate = 0;
    int channels = 0;
    int sample_width = 0;  // bytes per sample
    std::vector<double> samples;
};

WavMono read_pcm_wav_mono(const std::filesystem::path& path);

}  // namespace vx::app

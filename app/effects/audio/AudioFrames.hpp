#pragma once
// Framing of a mono stream for the analysis: frames of n_fft samples every
// hop_length samples, a frame starting at s only while s < n - n_fft (so at
// least one sample follows it). Per frame: the RMS of the raw samples and the
// mean Hann-windowed FFT magnitude of each band. Only the current window is
// kept, never the spectrogram.

#include <cstddef>
#include <vector>

#include "AudioFft.hpp"

namespace vx::app {

// FFT bins [first, last) of a band; empty when first == last.
struct BandBins {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct FrameSeries {
    std::vector<double> rms, bass, mid, treble;
};

class FrameAnalyzer {
public:
    // bands: bass, mid and treble bins; with_bands false skips the transform.
    FrameAnalyzer(int n_fft, int hop_length, const std::vector<BandBins>& bands, bool with_bands = true);

    void push(const double* samples, std::size_t count);
    FrameSeries finish();

private:
    void _stft_mag(const double* frame);
    void _rms(const double* frame);

    std::size_t n_fft_;
    std::size_t hop_;
    std::vector<BandBins> bands_;
    bool with_bands_;
    std::size_t first_bin_ = 0, last_bin_ = 0;  // bins any band needs
    std::vector<double> window_;
    RealFft fft_;
    std::vector<double> windowed_, mags_;
    std::vector<double> buf_;      // samples from absolute index base_
    std::size_t base_ = 0;
    std::size_t next_start_ = 0;   // absolute start of the next frame
    FrameSeries out_;
};

}  // namespace vx::app

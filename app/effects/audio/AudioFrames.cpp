/*
 * Cuts samples that arrive in pieces of any size into frames and appends the levels of each frame
 * to the output series. push keeps unfinished input in buf_ and runs _rms and, if wanted,
 * _stft_mag on every completed frame; finish, called once at the end, hands the series over.
 */
#include "AudioFrames.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vx::app {

FrameAnalyzer::FrameAnalyzer(int n_fft, int hop_length, const std::vector<BandBins>& bands, bool with_bands)
    : n_fft_(static_cast<std::size_t>(n_fft)),
      hop_(static_cast<std::size_t>(hop_length)),
      bands_(bands),
      with_bands_(with_bands),
      fft_(static_cast<std::size_t>(n_fft)) {
    // Starts past the last bin so that the minimum works; if every band is empty it stays above
    // last_bin_ and both become 0 below.
    first_bin_ = n_fft_ / 2 + 1;
    for (const BandBins& b : bands_) {
        if (b.first == b.last) continue;
        first_bin_ = std::min(first_bin_, b.first);
        last_bin_ = std::max(last_bin_, b.last);
    }
    if (first_bin_ > last_bin_) first_bin_ = last_bin_ = 0;
    // Symmetric Hann window.
    window_.resize(n_fft_);
    for (std::size_t k = 0; k < n_fft_; ++k)
        window_[k] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) /
                                          static_cast<double>(n_fft_ - 1));
    windowed_.resize(n_fft_);
    mags_.resize(std::max<std::size_t>(last_bin_ - first_bin_, 1));
}

void FrameAnalyzer::push(const double* samples, std::size_t count) {
    // With 2048 points and a hop of 512, the first frame is done once 2049 samples are in and the
    // second at 2561.
    buf_.insert(buf_.end(), samples, samples + count);
    // A frame is complete once one more sample follows its window.
    while (base_ + buf_.size() >= next_start_ + n_fft_ + 1) {
        const double* frame = buf_.data() + (next_start_ - base_);
        _rms(frame);
        if (with_bands_) _stft_mag(frame);
        next_start_ += hop_;
    }
    const std::size_t drop = std::min(next_start_ - base_, buf_.size());
    // Erasing the front moves everything behind it, so used samples are dropped only in large
    // blocks or when nothing else is left.
    if (drop >= 65536 || drop == buf_.size()) {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(drop));
        base_ += drop;
    }
}

void FrameAnalyzer::_rms(const double* frame) {
    double sum = 0.0;
    for (std::size_t k = 0; k < n_fft_; ++k) sum += frame[k] * frame[k];
    out_.rms.push_back(std::sqrt(sum / static_cast<double>(n_fft_)));
}

void FrameAnalyzer::_stft_mag(const double* frame) {
    std::vector<double>* series[3] = {&out_.bass, &out_.mid, &out_.treble};
    if (first_bin_ == last_bin_) {
        // The zeros keep the band series as long as rms.
        for (std::vector<double>* s : series) s->push_back(0.0);
        return;
    }
    for (std::size_t k = 0; k < n_fft_; ++k) windowed_[k] = frame[k] * window_[k];
    fft_.magnitudes(windowed_.data(), first_bin_, last_bin_, mags_.data());
    for (std::size_t b = 0; b < 3 && b < bands_.size(); ++b) {
        const BandBins& r = bands_[b];
        if (r.first == r.last) {
            series[b]->push_back(0.0);
            continue;
        }
        double sum = 0.0;
        for (std::size_t k = r.first; k < r.last; ++k) sum += mags_[k - first_bin_];
        series[b]->push_back(sum / static_cast<double>(r.last - r.first));
    }
}

// Samples that never completed a frame are dropped. The series are moved out, so no push may
// follow.
FrameSeries FrameAnalyzer::finish() { return std::move(out_); }

}  // namespace vx::app

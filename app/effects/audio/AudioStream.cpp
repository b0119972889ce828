/*
 * Delivers mono samples on demand, either from a vector or interpolated from another source. The
 * resampler reads its source only forwards, a chunk at a time through cover, and collect drains
 * either kind into a vector. Inputs are held by reference and must outlive the object that reads
 * them.
 */
#include "AudioStream.hpp"

#include <algorithm>
#include <stdexcept>

namespace vx::app {

namespace {
constexpr std::size_t CHUNK = 16384;
}

std::size_t VectorSource::read(double* out, std::size_t max) {
    const std::size_t count = std::min(max, samples_.size() - pos_);
    std::copy_n(samples_.data() + pos_, count, out);
    pos_ += count;
    return count;
}

// An empty source has nothing to interpolate, so the output length is forced to 0.
LinearResampler::LinearResampler(MonoSource& source, std::size_t target_length)
    : src_(source), n_(source.length()), m_(source.length() == 0 ? 0 : target_length) {}

void LinearResampler::cover(std::size_t index) {
    // Indices only grow, so once more input is needed at most the last
    // buffered sample is still of use.
    while (index >= base_ + buf_.size()) {
        const std::size_t end = base_ + buf_.size();
        // For index 16384 with inputs up to 16383 buffered, input 16383 is kept as the left
        // neighbour; a larger jump needs none of them.
        if (!buf_.empty() && index == end) {
            const double last = buf_.back();
            buf_.assign(1, last);
            base_ = end - 1;
        } else {
            buf_.clear();
            base_ = end;
        }
        chunk_.resize(CHUNK);
        const std::size_t got = src_.read(chunk_.data(), CHUNK);
        if (got == 0) throw std::runtime_error("the sound data ends before its stated length");
        buf_.insert(buf_.end(), chunk_.begin(), chunk_.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

std::size_t LinearResampler::read(double* out, std::size_t max) {
    std::size_t count = 0;
    const unsigned long long m = m_;
    for (; count < max && j_ < m_; ++count, ++j_) {
        // Integer arithmetic keeps the position exact however long the sound is.
        const unsigned long long num = static_cast<unsigned long long>(j_) * n_;
        // With n = 4 and m = 8, output 3 gives num = 12, so k = 1 and the remainder 4 / 8 puts it
        // halfway between inputs 1 and 2. Output 7 gives k = 3, the last input, and repeats its
        // value.
        const std::size_t k = static_cast<std::size_t>(num / m);
        if (k + 1 >= n_) {
            cover(n_ - 1);
            out[count] = buf_[n_ - 1 - base_];
            continue;
        }
        cover(k + 1);
        const double a = buf_[k - base_], b = buf_[k + 1 - base_];
        out[count] = a + (b - a) * (static_cast<double>(num % m) / static_cast<double>(m));
    }
    return count;
}

std::size_t resampled_length(std::size_t n, long long from_rate, long long to_rate) {
    const unsigned long long num = static_cast<unsigned long long>(n) * static_cast<unsigned long long>(to_rate);
    const auto den = static_cast<unsigned long long>(from_rate);
    const unsigned long long q = num / den, r = num % den;
    // 5 / 2 is a tie with q = 2 and stays 2; 3 / 2 is a tie with q = 1 and becomes 2.
    if (2 * r > den || (2 * r == den && (q & 1))) return q + 1;
    return q;
}

std::vector<double> collect(MonoSource& source) {
    std::vector<double> out(source.length());
    std::size_t filled = 0;
    while (filled < out.size()) {
        // A source may return fewer samples than asked for, so reading goes on until the vector is
        // full.
        const std::size_t got = source.read(out.data() + filled, out.size() - filled);
        if (got == 0) break;
        filled += got;
    }
    if (filled < out.size()) throw std::runtime_error("the sound data ends before its stated length");
    return out;
}

}  // namespace vx::app

#pragma once
// Double-precision real FFT for the audio analysis.
//
// Single precision loses the fourth decimal of a normalised band level on
// about one frame in a thousand, so the analysis runs its transform in double.
// The size is a power of two; the real input of n points goes through one
// complex transform of n/2 points and a split step.

#include <cstddef>
#include <vector>

namespace vx::app {

class RealFft {
public:
    // n: a power of two, at least 4. Throws std::invalid_argument otherwise.
    explicit RealFft(std::size_t n);

    std::size_t size() const { return n_; }

    // Magnitudes |X[k]| of the bins first..last-1 (0 <= first <= last <= n/2 + 1)
    // of the real input `in` (n values), written to out[k - first].
    // Not thread-safe: each thread uses its own RealFft.
    void magnitudes(const double* in, std::size_t first, std::size_t last, double* out);

private:
    void complex_transform();

    std::size_t n_;
    std::size_t m_;                     // n / 2
    std::vector<std::size_t> bitrev_;   // bit-reversal permutation of m points
    std::vector<double> stage_re_, stage_im_;  // twiddles of every stage, stage after stage
    std::vector<double> split_re_, split_im_;  // exp(-2 pi i k / n), k = 0..m
    std::vector<double> re_, im_;              // work buffers
};

}  // namespace vx::app

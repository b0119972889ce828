/*
 * Computes the magnitudes of chosen frequency bins of a real signal. The constructor builds all
 * tables once: the bit-reversed order, the stage twiddles and the split factors. Each call to
 * magnitudes then packs the input into the shared work buffers, lets complex_transform work on
 * them in place and splits the result into the bins asked for.
 */
#include "AudioFft.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vx::app {

RealFft::RealFft(std::size_t n) : n_(n), m_(n / 2) {
    if (n < 4 || (n & (n - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two of at least 4, got " + std::to_string(n));

    unsigned bits = 0;
    while ((std::size_t{1} << bits) < m_) ++bits;
    bitrev_.resize(m_);
    for (std::size_t i = 0; i < m_; ++i) {
        // Mirrors the bits of i: with m = 8 there are 3 bits, so 3 (011) goes to 6 (110).
        std::size_t r = 0;
        for (unsigned b = 0; b < bits; ++b)
            if (i & (std::size_t{1} << b)) r |= std::size_t{1} << (bits - 1 - b);
        bitrev_[i] = r;
    }

    // Each twiddle is computed directly, not by recurrence, to keep full precision.
    const double two_pi = 2.0 * std::numbers::pi;
    // A stage of length len adds len / 2 twiddles, so the stages lie end to end and m = 8 stores 1
    // + 2 + 4 = 7.
    for (std::size_t len = 2; len <= m_; len *= 2) {
        for (std::size_t j = 0; j < len / 2; ++j) {
            const double a = -two_pi * static_cast<double>(j) / static_cast<double>(len);
            stage_re_.push_back(std::cos(a));
            stage_im_.push_back(std::sin(a));
        }
    }
    // One entry more than m, because the bins run up to and including n / 2.
    split_re_.resize(m_ + 1);
    split_im_.resize(m_ + 1);
    for (std::size_t k = 0; k <= m_; ++k) {
        const double a = -two_pi * static_cast<double>(k) / static_cast<double>(n_);
        split_re_[k] = std::cos(a);
        split_im_[k] = std::sin(a);
    }
    re_.resize(m_);
    im_.resize(m_);
}

// Expects re_ and im_ in bit-reversed order and leaves the transform there in natural order.
void RealFft::complex_transform() {
    double* xr = re_.data();
    double* xi = im_.data();
    // The radix-4 pass below needs at least four points and would leave two untouched.
    if (m_ == 2) {  // a 4-point real transform has a single stage
        const double r0 = xr[0], i0 = xi[0];
        xr[0] = r0 + xr[1];
        xi[0] = i0 + xi[1];
        xr[1] = r0 - xr[1];
        xi[1] = i0 - xi[1];
        return;
    }
    // The first two stages have the twiddles 1 and -i only: one radix-4 pass.
    for (std::size_t s = 0; s + 3 < m_; s += 4) {
        const double a0r = xr[s] + xr[s + 1], a0i = xi[s] + xi[s + 1];
        const double a1r = xr[s] - xr[s + 1], a1i = xi[s] - xi[s + 1];
        const double a2r = xr[s + 2] + xr[s + 3], a2i = xi[s + 2] + xi[s + 3];
        const double a3r = xr[s + 2] - xr[s + 3], a3i = xi[s + 2] - xi[s + 3];
        xr[s] = a0r + a2r;
        xi[s] = a0i + a2i;
        xr[s + 2] = a0r - a2r;
        xi[s + 2] = a0i - a2i;
        // -i * a3 = (a3i, -a3r)
        xr[s + 1] = a1r + a3i;
        xi[s + 1] = a1i - a3r;
        xr[s + 3] = a1r - a3i;
        xi[s + 3] = a1i + a3r;
    }
    std::size_t offset = 1 + 2;  // twiddles of the stages of length 2 and 4
    std::size_t len = 8;
    for (; len <= m_; len *= 2) {
        const std::size_t half = len / 2;
        const double* wr = stage_re_.data() + offset;
        const double* wi = stage_im_.data() + offset;
        for (std::size_t s = 0; s < m_; s += len) {
            double* ar = xr + s;
            double* ai = xi + s;
            double* br = ar + half;
            double* bi = ai + half;
            for (std::size_t j = 0; j < half; ++j) {
                const double tr = wr[j] * br[j] - wi[j] * bi[j];
                const double ti = wr[j] * bi[j] + wi[j] * br[j];
                // The b half is written first because it still needs the old a.
                br[j] = ar[j] - tr;
                bi[j] = ai[j] - ti;
                ar[j] += tr;
                ai[j] += ti;
            }
        }
        // Moves on to the next stage's twiddles: 3 + 4 = 7 is where length 16 begins.
        offset += half;
    }
}

void RealFft::magnitudes(const double* in, std::size_t first, std::size_t last, double* out) {
    if (first > last || last > m_ + 1) throw std::out_of_range("FFT bin range out of bounds");
    // Even samples as real parts, odd samples as imaginary parts, in bit-reversed order.
    for (std::size_t i = 0; i < m_; ++i) {
        const std::size_t r = bitrev_[i];
        re_[r] = in[2 * i];
        im_[r] = in[2 * i + 1];
    }
    complex_transform();
    // X[k] = E[k] + W^k O[k] with E = (Z[k] + conj Z[m-k]) / 2 and O = (Z[k] - conj Z[m-k]) / 2i.
    for (std::size_t k = first; k < last; ++k) {
        // The transform of m points repeats after m, so bin m reads Z[0], and bin 0 is its own
        // partner.
        const std::size_t a = k == m_ ? 0 : k;
        const std::size_t b = k == 0 ? 0 : m_ - k;
        const double zr = re_[a], zi = im_[a];
        const double cr = re_[b], ci = -im_[b];
        const double er = 0.5 * (zr + cr), ei = 0.5 * (zi + ci);
        const double dr = 0.5 * (zr - cr), di = 0.5 * (zi - ci);
        const double or_ = di, oi = -dr;  // (d) / i
        const double wr = split_re_[k], wi = split_im_[k];
        // For k = 0 the factor is 1, giving re_[0] + im_[0], the sum of all samples; for k = m it
        // is -1, giving the even samples minus the odd ones.
        const double xr = er + wr * or_ - wi * oi;
        const double xi = ei + wr * oi + wi * or_;
        out[k - first] = std::sqrt(xr * xr + xi * xi);
    }
}

}  // namespace vx::app

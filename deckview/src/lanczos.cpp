#include "deckview/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vx::deckview {

namespace {

constexpr double A = 3.0;
constexpr double PI = 3.14159265358979323846;

double sinc(double x) {
    if (x == 0.0) return 1.0;
    x *= PI;
    return std::sin(x) / x;
}

double lanczos(double x) { return (x > -A && x < A) ? sinc(x) * sinc(x / A) : 0.0; }

// Taps of one output position: the first source index and normalised weights.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Taps> make_taps(int src_len, int dst_len) {
    const double scale = static_cast<double>(src_len) / dst_len;
    const double stretch = std::max(1.0, scale);  // widen the kernel when shrinking
    const double support = A * stretch;
    std::vector<Taps> out(dst_len);
    for (int i = 0; i < dst_len; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(src_len, static_cast<int>(std::ceil(centre + support)));
        Taps& t = out[i];
        t.first = lo;
        double sum = 0;
        for (int s = lo; s < hi; ++s) {
            const double w = lanczos((s + 0.5 - centre) / stretch);
            t.weights.push_back(static_cast<float>(w));
            sum += w;
        }
        if (sum != 0)
            for (auto& w : t.weights) w = static_cast<float>(w / sum);
    }
    return out;
}

inline uchar clamp_byte(float v) { return static_cast<uchar>(std::clamp(std::lround(v), 0L, 255L)); }

// Where alpha sits among the four bytes of a 32-bit pixel in memory.
constexpr int ALPHA_BYTE = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;

}  // namespace

QImage resize_lanczos(const QImage& input, int w, int h) {
    if (input.isNull() || w <= 0 || h <= 0) return {};
    // Premultiplied, so transparent pixels do not bleed their colour; the
    // four bytes of a pixel are then filtered alike.
    const QImage src = input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = src.width(), sh = src.height();
    const auto vtaps = make_taps(sh, h);
    const auto htaps = make_taps(sw, w);

    QImage dst(w, h, QImage::Format_ARGB32_Premultiplied);
    std::vector<float> column(static_cast<size_t>(sw) * 4);
    for (int y = 0; y < h; ++y) {
        // Vertical pass over whole rows first: contiguous bytes, cheap to run.
        std::fill(column.begin(), column.end(), 0.0f);
        const Taps& vt = vtaps[y];
        for (size_t k = 0; k < vt.weights.size(); ++k) {
            const uchar* __restrict row = src.constScanLine(vt.first + static_cast<int>(k));
            float* __restrict col = column.data();
            const float wk = vt.weights[k];
            const size_t n = column.size();
            for (size_t i = 0; i < n; ++i) col[i] += wk * static_cast<float>(row[i]);
        }
        // Then the horizontal pass along the filtered row.
        uchar* out = dst.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const Taps& ht = htaps[x];
            float acc[4] = {0, 0, 0, 0};
            const float* p = &column[static_cast<size_t>(ht.first) * 4];
            for (size_t k = 0; k < ht.weights.size(); ++k, p += 4) {
                const float wk = ht.weights[k];
                for (int c = 0; c < 4; ++c) acc[c] += wk * p[c];
            }
            const uchar alpha = clamp_byte(acc[ALPHA_BYTE]);
            for (int c = 0; c < 4; ++c)
                // Premultiplied components may not exceed alpha.
                out[x * 4 + c] = c == ALPHA_BYTE ? alpha : std::min(clamp_byte(acc[c]), alpha);
        }
    }
    return dst;
}

}  // namespace vx::deckview

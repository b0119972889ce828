#include "deckview/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vx {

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

}  // namespace

QImage resize_lanczos(const QImage& input, int w, int h) {
    if (input.isNull() || w <= 0 || h <= 0) return {};
    // Premultiplied, so transparent pixels do not bleed their colour.
    const QImage src = input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = src.width(), sh = src.height();

    // Horizontal pass into a float buffer of w by sh.
    const auto htaps = make_taps(sw, w);
    std::vector<float> mid(static_cast<size_t>(w) * sh * 4);
    for (int y = 0; y < sh; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        float* out = &mid[static_cast<size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x) {
            const Taps& t = htaps[x];
            float a = 0, r = 0, g = 0, b = 0;
            for (size_t k = 0; k < t.weights.size(); ++k) {
                const QRgb p = row[t.first + k];
                const float wk = t.weights[k];
                a += wk * qAlpha(p);
                r += wk * qRed(p);
                g += wk * qGreen(p);
                b += wk * qBlue(p);
            }
            out[x * 4 + 0] = a;
            out[x * 4 + 1] = r;
            out[x * 4 + 2] = g;
            out[x * 4 + 3] = b;
        }
    }

    // Vertical pass into the result.
    const auto vtaps = make_taps(sh, h);
    QImage dst(w, h, QImage::Format_ARGB32_Premultiplied);
    std::vector<float> acc(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        const Taps& t = vtaps[y];
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (size_t k = 0; k < t.weights.size(); ++k) {
            const float* src_row = &mid[static_cast<size_t>(t.first + k) * w * 4];
            const float wk = t.weights[k];
            for (size_t i = 0; i < acc.size(); ++i) acc[i] += wk * src_row[i];
        }
        auto* row = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const uchar a = clamp_byte(acc[x * 4 + 0]);
            // Premultiplied components may not exceed alpha.
            row[x] = qRgba(std::min(clamp_byte(acc[x * 4 + 1]), a), std::min(clamp_byte(acc[x * 4 + 2]), a),
                           std::min(clamp_byte(acc[x * 4 + 3]), a), a);
        }
    }
    return dst;
}

}  // namespace vx

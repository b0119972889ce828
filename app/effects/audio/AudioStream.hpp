#pragma once
// Mono sample streams: the analysis pulls a sound through them chunk by chunk,
// so that a long file never has to sit in memory as a whole.

#include <cstddef>
#include <vector>

namespace vx::app {

class MonoSource {
public:
    virtual ~MonoSource() = default;
    // Total number of samples the stream delivers.
    virtual std::size_t length() const = 0;
    // Up to `max` next samples into `out`; 0 once the stream is done.
    virtual std::size_t read(double* out, std::size_t max) = 0;
};

class VectorSource : public MonoSource {
public:
    explicit VectorSource(const std::vector<double>& samples) : samples_(samples) {}
    std::size_t length() const override { return samples_.size(); }
    std::size_t read(double* out, std::size_t max) override;

private:
    const std::vector<double>& samples_;
    std::size_t pos_ = 0;
};

// Linear resampling of a source of n samples to m samples: output j is the
// input interpolated at position j * n / m (input k at position k), and a
// position past the last input sample takes its value.
class LinearResampler : public MonoSource {
public:
    LinearResampler(MonoSource& source, std::size_t target_length);
    std::size_t length() const override { return m_; }
    std::size_t read(double* out, std::size_t max) override;

private:
    // Makes `buf_` hold input index `index` (< n).
    void cover(std::size_t index);

    MonoSource& src_;
    std::size_t n_;
    std::size_t m_;
    std::size_t j_ = 0;          // next output index
    std::vector<double> buf_;    // inputs [base_, base_ + buf_.size())
    std::size_t base_ = 0;
    std::vector<double> chunk_;
};

// Nearest integer to n * to_rate / from_rate, ties to even (from_rate > 0).
std::size_t resampled_length(std::size_t n, long long from_rate, long long to_rate);

// Reads a whole source.
std::vector<double> collect(MonoSource& source);

}  // namespace vx::app

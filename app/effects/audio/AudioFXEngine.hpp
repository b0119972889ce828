#pragma once
// Audio analysis for light sequences: a WAV file becomes per-frame loudness and
// band levels (an "audio analysis"), which becomes a faded three-phase light
// sequence (an "audio sequence").
//
// Everything here is computed by the engine itself: integer-PCM WAV through
// libsndfile, linear resampling, a Hann-windowed double-precision FFT, RMS and
// peak picking for onsets and beats. analyze_wav streams the file through the
// resampler and the framing, so memory stays small however long the sound is.
// The engine holds only its parameters, so one instance may serve several
// threads at once.
//
// Analysis, keys in this order:
//   {"sr": 44100, "hop_length": 512, "frame_time": 0.011609977324263039,
//    "rms": [...], "bass": [...], "mid": [...], "treble": [...],
//    "onsets": [3, 17], "beats": [3]}
// Sequence:
//   {"meta": {"frame_time": ..., "frames": 100, "entrance_frames": 86, "exit_frames": 14},
//    "entrance": {"loop": false, "frames": [{"t": 0.0, "brightness": 0.0123, "bass": ...,
//                 "mid": ..., "treble": ..., "onset": false, "beat": false}, ...]},
//    "main": {"loop": true, "frames": [...]}, "exit": {"loop": false, "frames": [...]}}

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "AudioFrames.hpp"
#include "AudioStream.hpp"
#include "vx/json_io.hpp"
#include "vx/number_text.hpp"  // round_places

namespace vx::app {

struct AudioData {
    std::vector<double> samples;  // mono, nominally -1..1
    int rate = 0;
};

// A band in Hz: lower bound included, upper bound excluded.
using FreqRange = std::pair<double, double>;

// An analysis ended on request before its end (its owner is going).
struct AnalysisStopped : std::runtime_error {
    AnalysisStopped() : std::runtime_error("analysis stopped") {}
};

class AudioFXEngine {
public:
    // Throws std::invalid_argument for a rate or hop below 1, or an FFT size
    // that is not a power of two (at least 4).
    explicit AudioFXEngine(int sample_rate = 44100, int hop_length = 512, int n_fft = 2048,
                           FreqRange bass_range = {20.0, 250.0}, FreqRange mid_range = {250.0, 2000.0},
                           FreqRange treble_range = {2000.0, 8000.0});

    const int sample_rate;
    const int hop_length;
    const int n_fft;
    const FreqRange bass_range;
    const FreqRange mid_range;
    const FreqRange treble_range;

    // Reads, analyses and returns the analysis; read and decode errors throw
    // std::runtime_error with a message for the operator. When `stop` turns
    // true the analysis ends within one read of the file with AnalysisStopped.
    json analyze_wav(const std::filesystem::path& path, const std::atomic<bool>* stop = nullptr) const;

    // Throws std::invalid_argument when a series or index list is not a list of numbers.
    json build_sequence(const json& analysis, double entrance_sec = 1.0, double exit_sec = 1.0,
                        bool loop_main = true) const;

    // Mono samples at `sample_rate` (an empty series when the file has no data).
    AudioData load_audio(const std::filesystem::path& path) const;

    static std::vector<double> normalize_series(const std::vector<double>& series);

    // Two-space indentation, non-ASCII escaped.
    static std::string to_json(const json& sequence);

    // Building blocks, public so that they can be checked on their own.
    static std::vector<double> _resample_linear(const std::vector<double>& samples, std::size_t target_len);
    AudioData _maybe_resample(AudioData audio) const;
    static AudioData _load_wav_builtin(const std::filesystem::path& path);

    // Bins of each band at `rate` (bass, mid, treble).
    std::vector<BandBins> _freq_bins(int rate) const;
    // RMS and band levels of every frame of a stream at `rate`.
    FrameSeries analyse_stream(MonoSource& source, int rate, bool with_bands = true,
                               const std::atomic<bool>* stop = nullptr) const;
    FrameSeries band_levels(const std::vector<double>& samples, int rate) const;
    std::vector<double> _rms(const std::vector<double>& samples) const;
    static std::vector<long long> _peak_pick(const std::vector<double>& series, double threshold, long long gap);
    static std::pair<std::vector<long long>, std::vector<long long>> _onsets_beats(const std::vector<double>& rms);

    static constexpr double ONSET_THRESHOLD = 0.35;
    static constexpr long long ONSET_GAP = 3;
    static constexpr double BEAT_THRESHOLD = 0.55;
    static constexpr long long BEAT_GAP = 6;
};

// Rounds to 4 decimal places the way a correctly rounded decimal conversion
// does (0.00015 stored as 1.49999...e-4 goes down), not by scaling by 10^4.
inline double round4(double value) { return round_places(value, 4); }

}  // namespace vx::app

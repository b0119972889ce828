/*
 * Turns sound into per-frame levels, and those levels into fade-in, main and fade-out light
 * frames. analyze_wav pulls the file, resampled if need be, through analyse_stream into a
 * FrameAnalyzer and then picks onsets and beats from the loudness series. Its result holds raw
 * levels; build_sequence is a separate step that takes this JSON, scales every series to 0..1 and
 * applies the fades. The JSON is the only link between the two, as the methods keep nothing
 * between calls.
 */
#include "AudioFXEngine.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "AudioWav.hpp"

namespace vx::app {
namespace {

std::vector<double> series_of(const json& analysis, const char* key) {
    std::vector<double> out;
    if (!analysis.is_object() || !analysis.contains(key) || analysis[key].is_null()) return out;
    const json& list = analysis[key];
    if (!list.is_array()) throw std::invalid_argument(std::string("audio analysis: '") + key + "' is not a list");
    out.reserve(list.size());
    for (const json& v : list) {
        if (!v.is_number())
            throw std::invalid_argument(std::string("audio analysis: '") + key + "' holds a value that is not a number");
        out.push_back(v.get<double>());
    }
    return out;
}

// Frame indices of an index list; a number that is not a whole number names no frame.
std::unordered_set<long long> indices_of(const json& analysis, const char* key) {
    std::unordered_set<long long> out;
    // The bound stays below 2^63 (about 9.22e18), so the cast to long long is always defined. 3.0
    // becomes index 3, while 3.5 is dropped without an error.
    for (double v : series_of(analysis, key))
        if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9.0e18) out.insert(static_cast<long long>(v));
    return out;
}

bool close_relative(double a, double b, double rel_tol) {
    if (a == b) return true;
    return std::fabs(a - b) <= rel_tol * std::max(std::fabs(a), std::fabs(b));
}

// Index i must be below the size of all four series, which build_sequence ensures by counting to
// the shortest. The fade scales only the levels; time and the onset and beat flags stay as
// analysed.
json make_frame(std::size_t i, double frame_time, double fade, const std::vector<double>& rms,
                const std::vector<double>& bass, const std::vector<double>& mid, const std::vector<double>& treble,
                const std::unordered_set<long long>& onsets, const std::unordered_set<long long>& beats) {
    const auto idx = static_cast<long long>(i);
    json f = json::object();
    f["t"] = round4(static_cast<double>(i) * frame_time);
    f["brightness"] = round4(rms[i] * fade);
    f["bass"] = round4(bass[i] * fade);
    f["mid"] = round4(mid[i] * fade);
    f["treble"] = round4(treble[i] * fade);
    f["onset"] = onsets.count(idx) > 0;
    f["beat"] = beats.count(idx) > 0;
    return f;
}

json phase(bool loop) {
    json p = json::object();
    p["loop"] = loop;
    p["frames"] = json::array();
    return p;
}

}  // namespace

AudioFXEngine::AudioFXEngine(int sample_rate_, int hop_length_, int n_fft_, FreqRange bass, FreqRange mid,
                             FreqRange treble)
    : sample_rate(sample_rate_),
      hop_length(hop_length_),
      n_fft(n_fft_),
      bass_range(bass),
      mid_range(mid),
      treble_range(treble) {
    if (sample_rate < 1) throw std::invalid_argument("AudioFXEngine: sample_rate must be positive");
    // A hop of 0 would keep FrameAnalyzer::push on the same frame forever.
    if (hop_length < 1) throw std::invalid_argument("AudioFXEngine: hop_length must be positive");
    if (n_fft < 4 || (n_fft & (n_fft - 1)) != 0)
        throw std::invalid_argument("AudioFXEngine: n_fft must be a power of two of at least 4");
}

std::vector<double> AudioFXEngine::_resample_linear(const std::vector<double>& samples, std::size_t target_len) {
    VectorSource source(samples);
    LinearResampler resampler(source, target_len);
    return collect(resampler);
}

AudioData AudioFXEngine::_maybe_resample(AudioData audio) const {
    if (audio.rate == sample_rate) return audio;
    // resampled_length divides by this rate, so zero must be stopped here.
    if (audio.rate < 1) throw std::invalid_argument("sample rate of the sound must be positive");
    AudioData out;
    out.samples = _resample_linear(audio.samples, resampled_length(audio.samples.size(), audio.rate, sample_rate));
    out.rate = sample_rate;
    return out;
}

AudioData AudioFXEngine::_load_wav_builtin(const std::filesystem::path& path) {
    WavMono wav = read_pcm_wav_mono(path);
    AudioData out;
    out.rate = wav.rate;
    out.samples = std::move(wav.samples);
    return out;
}

AudioData AudioFXEngine::load_audio(const std::filesystem::path& path) const {
    WavReader reader(path);
    AudioData out;
    out.rate = sample_rate;
    if (reader.rate() == sample_rate) {
        out.samples = collect(reader);
    } else {
        LinearResampler resampler(reader, resampled_length(reader.length(), reader.rate(), sample_rate));
        out.samples = collect(resampler);
    }
    return out;
}

// Bin k stands for k * rate / n_fft Hz, so at 44100 Hz and 2048 points bins lie about 21.53 Hz
// apart. Bass (20 to 250 Hz) then covers bins 1 to 11, giving first = 1 and last = 12; bin 12
// (258.4 Hz) opens mid.
std::vector<BandBins> AudioFXEngine::_freq_bins(int rate) const {
    std::vector<BandBins> out;
    const std::size_t bins = static_cast<std::size_t>(n_fft) / 2 + 1;
    for (const FreqRange& r : {bass_range, mid_range, treble_range}) {
        BandBins b;
        bool found = false;
        for (std::size_t k = 0; k < bins; ++k) {
            const double f = static_cast<double>(k) * rate / n_fft;
            if (f >= r.first && f < r.second) {
                if (!found) b.first = k;
                found = true;
                b.last = k + 1;
            }
        }
        // A band that catches no bin at this rate becomes an empty range, for which FrameAnalyzer
        // reports level 0.
        if (!found) b.first = b.last = 0;
        out.push_back(b);
    }
    return out;
}

// The rate only places the band edges; nothing is resampled here, so the source must already
// deliver samples at it.
FrameSeries AudioFXEngine::analyse_stream(MonoSource& source, int rate, bool with_bands,
                                          const std::atomic<bool>* stop) const {
    FrameAnalyzer frames(n_fft, hop_length, _freq_bins(rate), with_bands);
    std::vector<double> chunk(16384);
    for (;;) {
        // The flag is polled before each read, so a stop takes effect after at most one chunk of
        // 16384 samples.
        if (stop && stop->load()) throw AnalysisStopped();
        const std::size_t got = source.read(chunk.data(), chunk.size());
        if (got == 0) break;
        frames.push(chunk.data(), got);
    }
    return frames.finish();
}

FrameSeries AudioFXEngine::band_levels(const std::vector<double>& samples, int rate) const {
    VectorSource source(samples);
    return analyse_stream(source, rate);
}

std::vector<double> AudioFXEngine::_rms(const std::vector<double>& samples) const {
    VectorSource source(samples);
    return analyse_stream(source, sample_rate, false).rms;
}

// Min-max scaling: {2, 4, 3} becomes {0, 1, 0.5}.
std::vector<double> AudioFXEngine::normalize_series(const std::vector<double>& series) {
    if (series.empty()) return {};
    const auto [lo_it, hi_it] = std::minmax_element(series.begin(), series.end());
    const double lo = *lo_it, hi = *hi_it;
    // A flat series would divide by zero or blow rounding noise up to full range, so it becomes
    // all zeros.
    if (close_relative(hi, lo, 1e-9)) return std::vector<double>(series.size(), 0.0);
    std::vector<double> out;
    out.reserve(series.size());
    for (double v : series) out.push_back((v - lo) / (hi - lo));
    return out;
}

// Takes local maxima above the threshold from left to right; the first and last values lack a
// neighbour and cannot be peaks. After a peak at 5 with a gap of 3, frames 6 and 7 are skipped
// even if louder, and 8 is the next candidate.
std::vector<long long> AudioFXEngine::_peak_pick(const std::vector<double>& x, double threshold, long long gap) {
    std::vector<long long> peaks;
    const auto n = static_cast<long long>(x.size());
    long long last = -1;
    for (long long i = 1; i + 1 < n; ++i) {
        if (last >= 0 && i - last < gap) continue;
        if (x[i] > threshold && x[i] >= x[i - 1] && x[i] >= x[i + 1]) {
            peaks.push_back(i);
            last = i;
        }
    }
    return peaks;
}

// Both thresholds are relative to the sound's own loudness range. Beats need not be a subset of
// onsets: with peaks of 0.4 at frame 3 and 0.9 at frame 5, frame 3 is the onset and blocks 5, yet
// 5 is the beat.
std::pair<std::vector<long long>, std::vector<long long>> AudioFXEngine::_onsets_beats(const std::vector<double>& rms) {
    const std::vector<double> norm = normalize_series(rms);
    return {_peak_pick(norm, ONSET_THRESHOLD, ONSET_GAP), _peak_pick(norm, BEAT_THRESHOLD, BEAT_GAP)};
}

json AudioFXEngine::analyze_wav(const std::filesystem::path& path, const std::atomic<bool>* stop) const {
    // The same steps as load_audio followed by the framing, but streamed.
    WavReader reader(path);
    FrameSeries series;
    if (reader.rate() == sample_rate) {
        series = analyse_stream(reader, sample_rate, true, stop);
    } else {
        LinearResampler resampler(reader, resampled_length(reader.length(), reader.rate(), sample_rate));
        series = analyse_stream(resampler, sample_rate, true, stop);
    }
    // This must run before series.rms is moved into the JSON below.
    auto [onsets, beats] = _onsets_beats(series.rms);

    json out = json::object();
    out["sr"] = sample_rate;
    out["hop_length"] = hop_length;
    out["frame_time"] = static_cast<double>(hop_length) / sample_rate;
    out["rms"] = std::move(series.rms);
    out["bass"] = std::move(series.bass);
    out["mid"] = std::move(series.mid);
    out["treble"] = std::move(series.treble);
    out["onsets"] = std::move(onsets);
    out["beats"] = std::move(beats);
    return out;
}

json AudioFXEngine::build_sequence(const json& analysis, double entrance_sec, double exit_sec, bool loop_main) const {
    const std::vector<double> rms = normalize_series(series_of(analysis, "rms"));
    const std::vector<double> bass = normalize_series(series_of(analysis, "bass"));
    const std::vector<double> mid = normalize_series(series_of(analysis, "mid"));
    const std::vector<double> treble = normalize_series(series_of(analysis, "treble"));
    const std::unordered_set<long long> onsets = indices_of(analysis, "onsets");
    const std::unordered_set<long long> beats = indices_of(analysis, "beats");
    double frame_time = 0.0;
    // Without a numeric frame time it stays 0, so both fades get length 0 and all frames land in
    // main at t = 0.
    if (analysis.is_object() && analysis.contains("frame_time") && analysis["frame_time"].is_number())
        frame_time = analysis["frame_time"].get<double>();
    const std::size_t count = std::min({rms.size(), bass.size(), mid.size(), treble.size()});

    json seq = json::object();
    seq["meta"] = json::object();
    seq["meta"]["frame_time"] = frame_time;
    seq["meta"]["frames"] = count;
    json entrance = phase(false), main = phase(loop_main), exit = phase(false);
    if (count > 0) {
        // Turns seconds into whole frames, clamped to 0..count. Comparing in double before the
        // cast keeps a huge duration from overflowing, and the negated form also catches NaN. At
        // 0.01161 s per frame, 1 second is 86.13 frames and gives 86.
        auto length_of = [&](double seconds) -> std::size_t {
            if (!(frame_time > 0.0)) return 0;
            const double frames = std::max(0.0, seconds) / frame_time;
            if (!(frames < static_cast<double>(count))) return count;
            return static_cast<std::size_t>(frames);
        };
        const std::size_t e = length_of(entrance_sec);
        // The entrance is served first and the exit gets what is left: with 100 frames and 86
        // wanted for each, e is 86 and x is 14.
        const std::size_t x = std::min(length_of(exit_sec), count - e);
        seq["meta"]["entrance_frames"] = e;
        seq["meta"]["exit_frames"] = x;
        for (std::size_t i = 0; i < count; ++i) {
            double fade = 1.0;
            json* target = &main["frames"];
            if (i < e) {
                // Rises from 1 / e to exactly 1 on the last entrance frame, so main follows
                // without a jump.
                fade = static_cast<double>(i + 1) / static_cast<double>(e);
                target = &entrance["frames"];
            } else if (i >= count - x) {
                const std::size_t j = i - (count - x);
                // For x = 14 the exit runs from about 0.929 down to 0 on the last frame.
                fade = 1.0 - static_cast<double>(j + 1) / static_cast<double>(x);
                target = &exit["frames"];
            }
            target->push_back(make_frame(i, frame_time, fade, rms, bass, mid, treble, onsets, beats));
        }
    }
    seq["entrance"] = std::move(entrance);
    seq["main"] = std::move(main);
    seq["exit"] = std::move(exit);
    return seq;
}

std::string AudioFXEngine::to_json(const json& sequence) { return dump_file_form(sequence, 2); }

}  // namespace vx::app

// Analysis and light sequences.
//
// The reference values in fixtures/audio_reference.json were computed once,
// independently of this engine, by fixtures/make_audio_reference.py (Python's
// wave module and a direct DFT in double precision, no FFT); the generators
// below build the same integer samples as that script.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "AudioFXEngine.hpp"
#include "audio_wav_writer.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using testing::TempDir;
using testing::write_wav;

// A linear congruential generator started from fixed seeds, so the samples are the same on each
// run. The state stays below 2^31, so the product fits in 64 bits. next() drops the low 8 bits,
// which repeat with short periods in such a generator, and yields 0 to 2^23 - 1.
struct Lcg {
    std::uint64_t s;
    long long next() {
        s = (s * 1103515245ULL + 12345ULL) % (1ULL << 31);
        return static_cast<long long>(s >> 8);
    }
};

struct Generated {
    int channels, rate, width;
    std::vector<long long> samples;
};

// n - 2048 is 24065, which gives 48 frames at a hop of 512. The base is a triangle wave of period
// 400 between -3000 and 3000; on top come bursts of noise that fade out over 600 samples.
Generated click_track() {
    const long long n = 2048 + 512 * 47 + 1;
    Lcg rng{20240607};
    std::vector<long long> x(n);
    for (long long i = 0; i < n; ++i) x[i] = (std::llabs(i % 400 - 200) - 100) * 30;
    for (long long p = 1500; p < n;) {
        // The draws must keep this order: amplitude, the noise of the burst, then the gap. One
        // draw more or less shifts all later ones and breaks the reference hash.
        const long long amp = 8000 + rng.next() % 16000;
        for (long long t = 0; t < 600 && p + t < n; ++t) {
            const long long noise = rng.next() % 2001 - 1000;
            x[p + t] += noise * amp * (600 - t) / (1000 * 600);
        }
        p += 2500 + rng.next() % 2500;
    }
    for (long long& v : x) v = std::clamp(v, -32768LL, 32767LL);
    return {1, 44100, 2, x};
}

// The left channel is a triangle of 22 samples, about 1002 Hz at this rate, after one sample at
// the 24-bit minimum. The right one is a square wave of 6 samples, 3675 Hz, growing from 1000000
// to 2999750.
Generated stereo_24bit() {
    std::vector<long long> x;
    for (long long i = 0; i < 8000; ++i) {
        x.push_back(i == 0 ? -8388608 : (std::llabs(i % 22 - 11) * 2 - 11) * 500000);
        x.push_back(((i / 3) % 2 ? 1 : -1) * (1000000 + i * 250));
    }
    return {2, 22050, 3, x};
}

Generated mono_32bit() {
    Lcg rng{99};
    std::vector<long long> x;
    for (long long i = 0; i < 12000; ++i) {
        // Noise within 1000000000 of zero plus a square wave of the same height reaches at most
        // 2000000000, inside the 32-bit range. The wave's period of 480 samples is 100 Hz.
        const long long noise = (rng.next() % 2000001 - 1000000) * 1000;
        x.push_back(noise + ((i / 240) % 2 ? 1 : -1) * 1000000000LL);
    }
    return {1, 48000, 4, x};
}

const json& reference() {
    static const json ref = [] {
        std::ifstream in(std::string(VX_AUDIO_FIXTURES) + "/audio_reference.json");
        return json::parse(in);
    }();
    return ref;
}

// The tolerance is relative: 5e-10 for a wanted 0.5. The floor of 1e-12 leaves 1e-21 for a wanted
// 0. The ASSERT on the sizes leaves this helper before an index runs past `got`, but the calling
// test goes on.
void expect_series_near(const json& got, const json& want, const std::string& key) {
    ASSERT_EQ(got.size(), want.size()) << key;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const double w = want[i].get<double>(), g = got[i].get<double>();
        EXPECT_NEAR(g, w, 1e-9 * std::max(std::fabs(w), 1e-12)) << key << "[" << i << "]";
    }
}

TEST(AudioAnalysis, MatchesTheIndependentReference) {
    const std::vector<std::pair<std::string, Generated>> cases = {
        {"click_track", click_track()}, {"stereo_24bit", stereo_24bit()}, {"mono_32bit", mono_32bit()}};
    TempDir tmp;
    const AudioFXEngine engine;
    for (const auto& [name, gen] : cases) {
        SCOPED_TRACE(name);
        const json& want = reference()["cases"][name];
        // Stops the test here, since levels compared for different samples would say nothing about
        // the engine.
        ASSERT_EQ(testing::fnv1a64_hex(testing::wav_sample_bytes(gen.width, gen.samples)),
                  want["data_fnv1a64"].get<std::string>())
            << "the generator no longer builds the samples the reference was computed from";
        const auto path = tmp / (name + ".wav");
        write_wav(path, gen.channels, gen.rate, gen.width, gen.samples);

        const json got = engine.analyze_wav(path);
        const json& a = want["analysis"];
        EXPECT_EQ(got["sr"], 44100);
        EXPECT_EQ(got["hop_length"], 512);
        EXPECT_EQ(got["frame_time"].get<double>(), 512.0 / 44100.0);
        for (const char* key : {"rms", "bass", "mid", "treble"}) expect_series_near(got[key], a[key], key);
        EXPECT_EQ(got["onsets"], a["onsets"]);
        EXPECT_EQ(got["beats"], a["beats"]);
        // Every rounded level, fade and flag of the light sequence, exactly.
        EXPECT_EQ(engine.build_sequence(got), want["sequence"]);
    }
    // The seeded click track has onsets and beats that differ where the onset
    // gap blocks a beat frame (19 then 21).
    EXPECT_EQ(reference()["cases"]["click_track"]["analysis"]["onsets"], json({2, 5, 14, 19, 28, 37}));
    EXPECT_EQ(reference()["cases"]["click_track"]["analysis"]["beats"], json({2, 14, 21, 28, 37}));
}

// For n above 2048 the count is (n - 2048) / 512 rounded up. 2561 samples leave 513 and give 2
// frames; 8194 samples at 88200 Hz become 4097, leave 2049 and give 5.
TEST(AudioAnalysis, FrameCountRule) {
    struct Case {
        int rate;
        std::size_t samples;  // in the file
        std::size_t frames;
    };
    // A frame starts at s only while s < n - 2048, n counted after resampling.
    const std::vector<Case> cases = {
        {44100, 0, 0},          {44100, 2047, 0},       {44100, 2048, 0},      {44100, 2049, 1},
        {44100, 2048 + 512, 1}, {44100, 2048 + 513, 2}, {44100, 2048 + 512 * 9 + 1, 10},
        {22050, 1024, 0},       {22050, 1025, 1},       {88200, 4098 + 1024 * 4, 5},
    };
    TempDir tmp;
    const AudioFXEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples at " + std::to_string(c.rate));
        write_wav(tmp / "n.wav", 1, c.rate, 2, std::vector<long long>(c.samples, 1000));
        const json a = engine.analyze_wav(tmp / "n.wav");
        for (const char* key : {"rms", "bass", "mid", "treble"}) EXPECT_EQ(a[key].size(), c.frames) << key;
    }
}

// A bin is 44100 / 2048 = 21.53 Hz wide, so bins 1, 12, 93 and 372 lie at about 21.5, 258.4,
// 2002.6 and 8010.4 Hz. One band's last equals the next one's first.
TEST(AudioAnalysis, BandBinsAt44100) {
    const auto bins = AudioFXEngine()._freq_bins(44100);
    ASSERT_EQ(bins.size(), 3u);
    EXPECT_EQ(bins[0].first, 1u);
    EXPECT_EQ(bins[0].last, 12u);
    EXPECT_EQ(bins[1].first, 12u);
    EXPECT_EQ(bins[1].last, 93u);
    EXPECT_EQ(bins[2].first, 93u);
    EXPECT_EQ(bins[2].last, 372u);
    // A band above the Nyquist frequency has no bins and gives zeros.
    const AudioFXEngine high(44100, 512, 2048, {20, 250}, {250, 2000}, {30000, 40000});
    // 4096 samples give 4 frames. Taking the length from bass checks that treble has a zero for
    // each frame instead of being empty.
    const FrameSeries b = high.band_levels(std::vector<double>(4096, 0.5), 44100);
    EXPECT_EQ(b.treble, std::vector<double>(b.bass.size(), 0.0));
}

// The RMS tolerance is wide because a frame of 2048 samples need not hold whole periods: it holds
// 4.64 of them at 100 Hz.
TEST(AudioAnalysis, ASineLightsItsOwnBand) {
    struct Case {
        double hz;
        int band;  // 0 bass, 1 mid, 2 treble
    };
    TempDir tmp;
    const AudioFXEngine engine;
    for (const Case& c : std::vector<Case>{{100, 0}, {1000, 1}, {5000, 2}}) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz");
        std::vector<long long> x;
        // A quarter second is 11025 samples, or 18 frames; frame 5 covers samples 2560 to 4607,
        // well inside the tone.
        for (int i = 0; i < 44100 / 4; ++i)
            x.push_back(std::lround(20000 * std::sin(2 * std::numbers::pi * c.hz * i / 44100.0)));
        write_wav(tmp / "sine.wav", 1, 44100, 2, x);
        const json a = engine.analyze_wav(tmp / "sine.wav");
        const char* keys[] = {"bass", "mid", "treble"};
        const double lit = a[keys[c.band]][5].get<double>();
        for (int b = 0; b < 3; ++b) {
            if (b == c.band) continue;
            EXPECT_LT(a[keys[b]][5].get<double>(), 0.1 * lit) << keys[b];
        }
        // A steady tone: RMS of a sine, amplitude / sqrt 2.
        EXPECT_NEAR(a["rms"][5].get<double>(), 20000.0 / 32768.0 / std::sqrt(2.0), 1e-2);
    }
}

TEST(AudioAnalysis, SilenceGivesZerosAndNoPeaks) {
    TempDir tmp;
    // 8-bit WAV samples are unsigned, so 128 is zero. 6000 samples give 8 frames.
    write_wav(tmp / "quiet.wav", 1, 44100, 1, std::vector<long long>(6000, 128));
    const AudioFXEngine engine;
    const json a = engine.analyze_wav(tmp / "quiet.wav");
    ASSERT_EQ(a["rms"].size(), 8u);
    for (const char* key : {"rms", "bass", "mid", "treble"})
        EXPECT_EQ(a[key], json(std::vector<double>(8, 0.0))) << key;
    EXPECT_TRUE(a["onsets"].empty());
    EXPECT_TRUE(a["beats"].empty());
    // A flat series becomes zeros when normalised, so silence gives a brightness of 0 and not a
    // division by zero.
    const json seq = engine.build_sequence(a);
    EXPECT_EQ(seq["entrance"]["frames"][3]["brightness"], 0.0);
}

TEST(AudioAnalysis, ResamplesLinearlyToTheEngineRate) {
    // Output i reads the input at i * n / m, in steps of 4 / 8 = 0.5 here. The last position, 3.5,
    // is past the final sample and takes its value, 3.
    EXPECT_EQ(AudioFXEngine::_resample_linear({0, 1, 2, 3}, 8), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3}));
    EXPECT_EQ(AudioFXEngine::_resample_linear({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4), (std::vector<double>{0, 2.5, 5, 7.5}));
    const AudioFXEngine engine;
    // {input samples, input rate, output samples}: nearest length, ties to even.
    const std::vector<std::tuple<std::size_t, int, std::size_t>> cases = {
        {3, 88200, 2}, {5, 88200, 2}, {1, 88200, 0}, {100, 22050, 200}, {12000, 48000, 11025}, {7, 44100, 7}};
    // 3 samples at 88200 Hz make 1.5 and round to 2, 5 make 2.5 and also round to 2, and a single
    // one makes 0.5 and rounds to 0, so a non-empty input can come out empty.
    for (const auto& [n, rate, m] : cases) {
        const AudioData out = engine._maybe_resample({std::vector<double>(n, 0.5), rate});
        EXPECT_EQ(out.samples.size(), m) << n << " at " << rate;
        EXPECT_EQ(out.rate, 44100);
    }
}

TEST(AudioAnalysis, NormalizeSeries) {
    const std::vector<std::pair<std::vector<double>, std::vector<double>>> cases = {
        {{}, {}},
        {{2, 2, 2}, {0, 0, 0}},
        {{1, 1 + 1e-10}, {0, 0}},       // equal within the relative tolerance
        {{1e-12, 2e-12}, {0, 1}},       // tiny but clearly different values still spread
        {{0, 5, 10}, {0, 0.5, 1}},
        {{-2, 2, 0}, {0, 1, 0.5}},
    };
    // Values map to (v - min) / (max - min), so 0 between -2 and 2 becomes 0.5. A series without
    // spread has no such scale and becomes zeros.
    for (const auto& [in, out] : cases) EXPECT_EQ(AudioFXEngine::normalize_series(in), out);
}

TEST(AudioAnalysis, PeakPicking) {
    struct Case {
        std::vector<double> x;
        double threshold;
        // Least distance in frames between two peaks; a distance equal to it is enough, as with
        // peaks 1 and 4 at gap 3.
        long long gap;
        std::vector<long long> peaks;
    };
    const std::vector<Case> cases = {
        {{0, 1, 0, 1, 0}, 0.35, 3, {1}},           // the second peak comes 2 frames later
        {{0, 1, 0, 1, 0}, 0.55, 6, {1}},
        {{0, 1, 0, 0, 1, 0}, 0.35, 3, {1, 4}},
        {{1, 0, 0, 1}, 0.35, 3, {}},               // first and last frame never count
        {{0, 1, 1, 1, 1, 0}, 0.35, 3, {1, 4}},     // plateau: its first frame, then again after the gap
        {{0, 0.35, 0}, 0.35, 3, {}},               // the threshold must be exceeded
        {{0, 0.36, 0.2}, 0.35, 3, {1}},
    };
    // A peak may equal its neighbour, or the plateau would give none.
    for (const Case& c : cases) EXPECT_EQ(AudioFXEngine::_peak_pick(c.x, c.threshold, c.gap), c.peaks);
}

// The zero also gives the series a spread; without one it would normalise to zeros and hide the
// fade.
json analysis_of(std::size_t frames, double frame_time = 512.0 / 44100.0) {
    // Every level is 1 except a 0 in the middle, so a level after the fade is the fade itself.
    std::vector<double> v(frames, 1.0);
    // The guard also keeps an empty analysis from writing to v[0].
    if (frames > 2) v[frames / 2] = 0.0;
    json a = json::object();
    a["frame_time"] = frame_time;
    for (const char* key : {"rms", "bass", "mid", "treble"}) a[key] = v;
    a["onsets"] = json::array();
    a["beats"] = json::array();
    return a;
}

// One second is 86.13 frames, which counts as 86. The entrance takes its frames first, the exit
// what is left up to its own length, and main the rest: 300 = 86 + 128 + 86, but 100 = 86 + 0 +
// 14.
TEST(LightSequence, PhaseSplit) {
    struct Case {
        std::size_t frames;
        double entrance_sec, exit_sec, frame_time;
        std::size_t entrance, main, exit;
    };
    const double ft = 512.0 / 44100.0;
    const std::vector<Case> cases = {
        {100, 1.0, 1.0, ft, 86, 0, 14},
        {300, 1.0, 1.0, ft, 86, 128, 86},
        {50, 1.0, 1.0, ft, 50, 0, 0},
        {300, 0.0, 0.0, ft, 0, 300, 0},
        {300, -1.0, 0.5, ft, 0, 257, 43},
        {300, 1.0, 1.0, 0.0, 0, 300, 0},
        {10, 1e300, 1.0, ft, 10, 0, 0},
    };
    const AudioFXEngine engine;
    // A negative length counts as 0, a frame time of 0 puts all frames in main instead of dividing
    // by it, and 1e300 seconds are capped at the 10 frames there are.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.entrance_sec) + " s in");
        const json seq = engine.build_sequence(analysis_of(c.frames, c.frame_time), c.entrance_sec, c.exit_sec);
        EXPECT_EQ(seq["entrance"]["frames"].size(), c.entrance);
        EXPECT_EQ(seq["main"]["frames"].size(), c.main);
        EXPECT_EQ(seq["exit"]["frames"].size(), c.exit);
        EXPECT_EQ(seq["meta"]["entrance_frames"], c.entrance);
        EXPECT_EQ(seq["meta"]["exit_frames"], c.exit);
        EXPECT_EQ(seq["meta"]["frames"], c.frames);
    }
}

TEST(LightSequence, FadesTimesAndFlags) {
    json a = analysis_of(300);
    a["onsets"] = {0, 150, 299};
    a["beats"] = {150};
    const json seq = AudioFXEngine().build_sequence(a);
    const json& in = seq["entrance"]["frames"];
    const json& out = seq["exit"]["frames"];
    // The entrance fade is (i + 1) / 86 and the exit fade 1 - (i + 1) / 86. So the entrance runs
    // from 0.0116 to full level and the exit from 0.9884 to 0.
    EXPECT_EQ(in[0]["brightness"], round4(1.0 / 86));
    EXPECT_EQ(in[0]["treble"], 0.0116);
    EXPECT_EQ(in[85]["bass"], 1.0);
    EXPECT_EQ(out[0]["mid"], round4(1.0 - 1.0 / 86));
    for (const char* key : {"brightness", "bass", "mid", "treble"}) EXPECT_EQ(out[85][key], 0.0) << key;
    EXPECT_EQ(seq["main"]["frames"][150 - 86]["brightness"], 0.0);  // the one zero level

    // Time runs on across the phases; flags follow the index lists.
    std::vector<json> all;
    for (const char* p : {"entrance", "main", "exit"})
        for (const json& f : seq[p]["frames"]) all.push_back(f);
    ASSERT_EQ(all.size(), 300u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i]["t"], round4(i * 512.0 / 44100.0)) << i;
        ASSERT_EQ(all[i]["onset"], i == 0 || i == 150 || i == 299) << i;
        ASSERT_EQ(all[i]["beat"], i == 150) << i;
    }
    EXPECT_EQ(seq["entrance"]["loop"], false);
    EXPECT_EQ(seq["main"]["loop"], true);
    EXPECT_EQ(seq["exit"]["loop"], false);
    EXPECT_EQ(AudioFXEngine().build_sequence(a, 0.0, 0.0, false)["main"]["loop"], false);
}

TEST(LightSequence, ShortestSeriesDecidesAndEmptyAnalysisGivesEmptyPhases) {
    json a = analysis_of(12);
    a["bass"] = std::vector<double>(8, 0.5);
    a["treble"] = std::vector<double>(9, 0.5);
    // With no entrance or exit, main holds all frames: 8, the shortest of 12, 8 and 9.
    EXPECT_EQ(AudioFXEngine().build_sequence(a, 0.0, 0.0)["main"]["frames"].size(), 8u);

    const json empty = AudioFXEngine().build_sequence(analysis_of(0));
    // The empty form has no entrance_frames or exit_frames, and frame_time is 512 / 44100
    // unrounded.
    EXPECT_EQ(empty["meta"], json::parse(R"({"frame_time": 0.011609977324263039, "frames": 0})"));
    EXPECT_EQ(empty["main"], json::parse(R"({"loop": true, "frames": []})"));
    EXPECT_EQ(empty["exit"]["frames"], json::array());

    json bad = analysis_of(5);
    bad["rms"] = "loud";
    EXPECT_THROW(AudioFXEngine().build_sequence(bad), std::invalid_argument);
    bad["rms"] = {0.1, "x"};
    EXPECT_THROW(AudioFXEngine().build_sequence(bad), std::invalid_argument);
}

// Half a second is one frame here, so each phase holds one. A one-frame entrance has a fade of 1
// and leaves bass at (1 - 0) / 2 = 0.5; a one-frame exit has a fade of 0, which clears its levels.
// Treble in main is 1 / 7, written as 0.1429.
TEST(LightSequence, TextForm) {
    json a = json::object();
    a["frame_time"] = 0.5;
    a["rms"] = {0.0, 3.0, 1.0};
    a["bass"] = {1.0, 0.0, 2.0};
    a["mid"] = {0.0, 0.0, 0.0};
    a["treble"] = {0.0, 1.0, 7.0};
    a["onsets"] = {1};
    a["beats"] = json::array();
    const std::string text = AudioFXEngine::to_json(AudioFXEngine().build_sequence(a, 0.5, 0.5));
    // Compared as text to fix the key order, the indent and the form of whole numbers such as 0.0.
    EXPECT_EQ(text, R"({
  "meta": {
    "frame_time": 0.5,
    "frames": 3,
    "entrance_frames": 1,
    "exit_frames": 1
  },
  "entrance": {
    "loop": false,
    "frames": [
      {
        "t": 0.0,
        "brightness": 0.0,
        "bass": 0.5,
        "mid": 0.0,
        "treble": 0.0,
        "onset": false,
        "beat": false
      }
    ]
  },
  "main": {
    "loop": true,
    "frames": [
      {
        "t": 0.5,
        "brightness": 1.0,
        "bass": 0.0,
        "mid": 0.0,
        "treble": 0.1429,
        "onset": true,
        "beat": false
      }
    ]
  },
  "exit": {
    "loop": false,
    "frames": [
      {
        "t": 1.0,
        "brightness": 0.0,
        "bass": 0.0,
        "mid": 0.0,
        "treble": 0.0,
        "onset": false,
        "beat": false
      }
    ]
  }
})");
}

// The stored binary value decides, and an exact tie goes to the even digit. Multiplying by 10000
// before rounding can move a value onto the tie or across it.
TEST(LightSequence, RoundsLikeACorrectlyRoundedDecimal) {
    // 0.00015 is stored just below the tie, 0.00025 just above, 1.03125 exactly on it.
    const std::vector<std::pair<double, double>> cases = {
        {0.00015, 0.0001}, {0.00025, 0.0003}, {1.03125, 1.0312}, {0.123456, 0.1235},
        {0.99995, 1.0},    {2.5e-5, 0.0},     {7.5e-5, 0.0001}, {1.00005, 1.0001}};
    for (const auto& [in, out] : cases) EXPECT_EQ(round4(in), out) << in;
}

TEST(AudioEngine, FftMagnitudesMatchADirectTransform) {
    Lcg rng{5};
    for (std::size_t n : {4, 8, 16, 512, 2048}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        std::vector<double> x(n);
        for (double& v : x) v = static_cast<double>(rng.next() % 20001) / 10000.0 - 1.0;
        RealFft fft(n);
        std::vector<double> got(n / 2 + 1);
        fft.magnitudes(x.data(), 0, n / 2 + 1, got.data());
        for (std::size_t k = 0; k <= n / 2; ++k) {
            double re = 0, im = 0;
            for (std::size_t t = 0; t < n; ++t) {
                // Reducing k * t modulo n keeps the angle below one turn, where sin and cos lose
                // less precision: for k = 1024 and t = 2047 the product is over two million.
                const double a = 2 * std::numbers::pi * static_cast<double>((k * t) % n) / static_cast<double>(n);
                re += x[t] * std::cos(a);
                im -= x[t] * std::sin(a);
            }
            ASSERT_NEAR(got[k], std::hypot(re, im), 1e-12 * n) << "bin " << k;
        }
    }
    EXPECT_THROW(RealFft(12), std::invalid_argument);
}

// In turn: a frame size that is not a power of two, a rate of 0 and a hop of 0.
TEST(AudioEngine, RefusesParametersItCannotWorkWith) {
    EXPECT_THROW(AudioFXEngine(44100, 512, 1000), std::invalid_argument);
    EXPECT_THROW(AudioFXEngine(0), std::invalid_argument);
    EXPECT_THROW(AudioFXEngine(44100, 0), std::invalid_argument);
}

}  // namespace
}  // namespace vx::app

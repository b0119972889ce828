// WAV reading: exact per-width scaling, channel averaging, and clear errors
// for everything the reader cannot take.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioFXEngine.hpp"
#include "audio_wav_writer.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using testing::TempDir;
using testing::wav_file_bytes;
using testing::wav_sample_bytes;
using testing::write_text;
using testing::write_wav;

// `stored` holds the file's integers, unsigned for width 1. They scale by half the range: (64 -
// 128) / 128 = -0.5 and 16384 / 32768 = 0.5. The largest stays just under 1.
struct ScalingCase {
    int width;
    std::vector<long long> stored;
    std::vector<double> expected;
};

TEST(AudioWavRead, EveryWidthScalesExactly) {
    const std::vector<ScalingCase> cases = {
        {1, {0, 64, 128, 255}, {-1.0, -0.5, 0.0, 127.0 / 128.0}},
        {2, {-32768, 16384, 0, 32767, -1}, {-1.0, 0.5, 0.0, 32767.0 / 32768.0, -1.0 / 32768.0}},
        {3, {-8388608, 4194304, 8388607, -1}, {-1.0, 0.5, 8388607.0 / 8388608.0, -1.0 / 8388608.0}},
        {4, {-2147483648LL, 1LL << 30, 2147483647LL, -1}, {-1.0, 0.5, 2147483647.0 / 2147483648.0, -1.0 / 2147483648.0}},
    };
    TempDir tmp;
    for (const ScalingCase& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        const auto path = tmp / ("w" + std::to_string(c.width) + ".wav");
        write_wav(path, 1, 44100, c.width, c.stored);
        const AudioData a = AudioFXEngine::_load_wav_builtin(path);
        EXPECT_EQ(a.rate, 44100);
        // Exact equality holds since dividing by a power of two loses nothing in a double, even
        // for 32-bit values.
        EXPECT_EQ(a.samples, c.expected);
    }
}

TEST(AudioWavRead, TwentyFourBitSignExtensionAndTrailingPartialSample) {
    // Bytes come low first: 00 00 80 is 0x800000, which means -8388608 only if bit 23 is extended
    // as the sign. The 11 bytes make 3 samples and the 2 left over are dropped. The length is
    // passed because the data holds zero bytes.
    TempDir tmp;
    // -1.0, +0.5, then -2 (0xFFFFFE), then two bytes of an incomplete sample.
    const std::string data("\x00\x00\x80\x00\x00\x40\xFE\xFF\xFF\x11\x22", 11);
    write_text(tmp / "a.wav", wav_file_bytes(1, 44100, 24, data));
    const AudioData a = AudioFXEngine::_load_wav_builtin(tmp / "a.wav");
    EXPECT_EQ(a.samples, (std::vector<double>{-1.0, 0.5, -2.0 / 8388608.0}));
}

TEST(AudioWavRead, ChannelsAreAveragedPerFrame) {
    TempDir tmp;
    // The first frame averages to (32767 - 32768) / 2 = -0.5, a half step that integer division
    // would lose.
    write_wav(tmp / "st.wav", 2, 44100, 2, {32767, -32768, 16384, 0, -16384, -16384});
    EXPECT_EQ(AudioFXEngine::_load_wav_builtin(tmp / "st.wav").samples,
              (std::vector<double>{-0.5 / 32768.0, 0.25, -0.5}));
    // 255, 0 and 128 scale to 127 / 128, -1 and 0 before they are averaged.
    write_wav(tmp / "three.wav", 3, 8000, 1, {255, 0, 128});
    const AudioData three = AudioFXEngine::_load_wav_builtin(tmp / "three.wav");
    EXPECT_EQ(three.rate, 8000);
    EXPECT_EQ(three.samples, (std::vector<double>{(127.0 / 128.0 - 1.0) / 3.0}));
}

TEST(AudioWavRead, NoDataGivesAnEmptySeriesAtTheFileRate) {
    TempDir tmp;
    write_text(tmp / "e.wav", wav_file_bytes(2, 22050, 16, ""));
    const AudioData raw = AudioFXEngine::_load_wav_builtin(tmp / "e.wav");
    EXPECT_EQ(raw.rate, 22050);
    EXPECT_TRUE(raw.samples.empty());
    // The reader keeps the file's 22050, while the analysis reports the engine's rate even with
    // nothing to resample.
    const json a = AudioFXEngine().analyze_wav(tmp / "e.wav");
    EXPECT_EQ(a["sr"], 44100);
    EXPECT_TRUE(a["rms"].empty() && a["bass"].empty() && a["onsets"].empty());
}

TEST(AudioWavRead, DataChunkClaimingMoreThanTheFileHoldsReadsWhatIsThere) {
    TempDir tmp;
    std::string bytes = wav_file_bytes(1, 44100, 16, wav_sample_bytes(2, {100, 200, 300}));
    // The header is 44 bytes long with the data size at 40 to 43. Low byte first this is
    // 0xFFFFFFF0, but 6 bytes follow, which are 3 samples.
    bytes.replace(40, 4, std::string("\xF0\xFF\xFF\xFF", 4));  // data size 4 GB
    write_text(tmp / "big.wav", bytes);
    EXPECT_EQ(AudioFXEngine::_load_wav_builtin(tmp / "big.wav").samples.size(), 3u);
}

// AIFF is a format libsndfile reads as well; the analysis takes WAV only.
std::string aiff_bytes() {
    // AIFF numbers are high byte first. This chunk gives one channel, 2 frames and 16 bits, then
    // 44100 as an 80-bit float.
    std::string comm("COMM\x00\x00\x00\x12\x00\x01\x00\x00\x00\x02\x00\x10\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00",
                     26);
    std::string ssnd("SSND\x00\x00\x00\x0C\x00\x00\x00\x00\x00\x00\x00\x00\x12\x34\x56\x78", 20);
    std::string body = "AIFF" + comm + ssnd;
    // One byte is enough for the size: 4 + 26 + 20 = 50.
    std::string size = {0, 0, 0, static_cast<char>(body.size())};
    return "FORM" + size + body;
}

TEST(AudioWavRead, UnreadableInputGivesAClearError) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const std::string pcm = wav_sample_bytes(2, {1, 2, 3, 4});
    std::string zero_channels = wav_file_bytes(1, 44100, 16, pcm);
    // Offset 22 is the low byte of the channel count; the high byte is 0 already.
    zero_channels[22] = 0;
    // Bytes 20 to 35 hold the format fields, so a cut at 30 falls among them. 3601 samples at one
    // per second exceed an hour by one second.
    const std::vector<Case> cases = {
        {"40-bit PCM", wav_file_bytes(1, 44100, 40, std::string(50, '\0')), "Unsupported WAV sample width: 5 bytes"},
        {"64-bit PCM", wav_file_bytes(2, 44100, 64, std::string(64, '\0')), "Unsupported WAV sample width: 8 bytes"},
        {"float samples", wav_file_bytes(1, 44100, 32, std::string(16, '\0'), 3), "only integer PCM can be read"},
        {"AIFF file", aiff_bytes(), "Not a WAV file"},
        {"empty file", "", "Cannot read WAV file"},
        {"text file", "just some words, not a sound\n", "Cannot read WAV file"},
        {"cut in the header", wav_file_bytes(1, 44100, 16, pcm).substr(0, 30), "Cannot read WAV file"},
        {"zero channels", zero_channels, "Cannot read WAV file"},
        // One sample per second: too long to analyse, refused before any sample is read.
        {"over an hour", wav_file_bytes(1, 1, 16, std::string(2 * 3601, '\0')), "WAV file too long"},
    };
    TempDir tmp;
    const AudioFXEngine engine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(tmp / "in.wav", c.bytes);
        // Caught by hand because the message matters as well as the type. An exception of another
        // type leaves the loop and fails the test.
        try {
            engine.analyze_wav(tmp / "in.wav");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(engine.analyze_wav(tmp / "missing.wav"), std::runtime_error);
}

}  // namespace
}  // namespace vx::app

#pragma once
// Writes WAV files byte by byte for the tests, so that the reader under test is
// checked against files it did not write itself.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vx::testing {

// Integer samples, interleaved, `width` bytes each, little-endian; 8-bit
// samples are given as the stored unsigned byte (0..255).
std::string wav_sample_bytes(int width, const std::vector<long long>& interleaved);

// A RIFF/WAVE file with one "fmt " chunk (16 bytes) and one "data" chunk.
std::string wav_file_bytes(int channels, int rate, int bits, const std::string& data, std::uint16_t format_tag = 1);

void write_wav(const std::filesystem::path& path, int channels, int rate, int width,
               const std::vector<long long>& interleaved);

std::string fnv1a64_hex(const std::string& bytes);

}  // namespace vx::testing

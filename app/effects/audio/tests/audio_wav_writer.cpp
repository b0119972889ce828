/*
 * Builds WAV files byte by byte without an audio library and writes them for the tests. write_wav
 * packs the samples with wav_sample_bytes, wraps them with wav_file_bytes and saves the result.
 * Bit depth and format tag go into the header unchecked, so a test can describe a file its reader
 * must refuse.
 */
#include "audio_wav_writer.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace vx::testing {
namespace {

// Low byte first. A negative sample arrives as its two's complement: -2 in 3 bytes gives FE FF FF.
void put_le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string wav_sample_bytes(int width, const std::vector<long long>& interleaved) {
    std::string data;
    data.reserve(interleaved.size() * static_cast<std::size_t>(width));
    for (long long v : interleaved) put_le(data, static_cast<std::uint64_t>(v), width);
    return data;
}

std::string wav_file_bytes(int channels, int rate, int bits, const std::string& data, std::uint16_t format_tag) {
    const int block = channels * ((bits + 7) / 8);
    std::string out = "RIFF";
    // Counts what follows this field, with the pad byte for odd data: 11 bytes give 36 + 11 + 1 =
    // 48.
    put_le(out, 4 + 8 + 16 + 8 + data.size() + (data.size() & 1), 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, format_tag, 2);
    put_le(out, static_cast<std::uint64_t>(channels), 2);
    put_le(out, static_cast<std::uint64_t>(rate), 4);
    put_le(out, static_cast<std::uint64_t>(rate) * block, 4);
    put_le(out, static_cast<std::uint64_t>(block), 2);
    put_le(out, static_cast<std::uint64_t>(bits), 2);
    out += "data";
    // The pad byte is not counted here.
    put_le(out, data.size(), 4);
    out += data;
    if (data.size() & 1) out.push_back('\0');
    return out;
}

void write_wav(const std::filesystem::path& path, int channels, int rate, int width,
               const std::vector<long long>& interleaved) {
    std::ofstream f(path, std::ios::binary);
    const std::string bytes = wav_file_bytes(channels, rate, width * 8, wav_sample_bytes(width, interleaved));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::string fnv1a64_hex(const std::string& bytes) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    // unsigned char keeps bytes from 0x80 up from extending their sign into the hash.
    for (unsigned char b : bytes) h = (h ^ b) * 0x100000001B3ULL;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace vx::testing

// A stand-in for ffmpeg in the Windows tests of the sound import, started the
// way the import starts ffmpeg. It writes the arguments it got (UTF-8, one a
// line) to args.txt beside itself, then reads the input named after "-i" (a
// "file:" name) and writes to its last argument a 16-bit stereo 44.1 kHz WAV
// of one frame per byte of the input. An input starting with "exit N" ends it
// with status N instead; one starting with "wait" keeps it running (two
// minutes at most) until it is ended.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

void put(std::FILE* f, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t self[4096];
    const DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    std::wstring dir(self, n);
    dir.erase(dir.find_last_of(L"\\/") + 1);
    // Written whole under another name first: a reader never sees half of it.
    const std::wstring part = dir + L"args.part";
    if (std::FILE* log = _wfopen(part.c_str(), L"wb")) {
        for (int i = 0; i < argc; ++i) {
            const std::string arg = utf8(argv[i]);
            std::fwrite(arg.data(), 1, arg.size(), log);
            std::fputc('\n', log);
        }
        std::fclose(log);
        MoveFileExW(part.c_str(), (dir + L"args.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
    }

    std::wstring input;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::wstring(argv[i]) == L"-i") input = argv[i + 1];
    if (input.rfind(L"file:", 0) != 0) return 2;
    std::FILE* src = _wfopen(input.substr(5).c_str(), L"rb");
    if (!src) return 1;
    std::string bytes;
    char buf[4096];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, src)) > 0;) bytes.append(buf, got);
    std::fclose(src);
    if (bytes.rfind("exit ", 0) == 0) return std::atoi(bytes.c_str() + 5);
    if (bytes.rfind("wait", 0) == 0) {
        Sleep(120000);
        return 3;
    }

    std::FILE* out = _wfopen(argv[argc - 1], L"wb");
    if (!out) return 1;
    const unsigned data = static_cast<unsigned>(bytes.size()) * 4;
    std::fwrite("RIFF", 1, 4, out);
    put(out, 36 + data, 4);
    std::fwrite("WAVEfmt ", 1, 8, out);
    put(out, 16, 4);
    put(out, 1, 2);  // PCM
    put(out, 2, 2);
    put(out, 44100, 4);
    put(out, 44100 * 4, 4);
    put(out, 4, 2);
    put(out, 16, 2);
    std::fwrite("data", 1, 4, out);
    put(out, data, 4);
    for (unsigned i = 0; i < data; ++i) std::fputc(0, out);
    return std::fclose(out) == 0 ? 0 : 1;
}

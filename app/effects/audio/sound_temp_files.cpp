/*
 * Makes uniquely named files and folders in one step with the file system, sweeps away folders
 * whose process has ended, and copies a range of frames from one sound file to another through
 * libsndfile. create_private_temp_dir writes the process id into the folder name and
 * remove_leftover_private_temp_dirs parses it back out, so the layout of the name has to change in
 * both together. The create and copy functions throw on failure, while the sweep takes file system
 * failures as error codes and carries on with what it has.
 */
#include "sound_temp_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <sndfile.h>

#include "sound_file_open.hpp"
#include "vx/user_path.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#endif

namespace vx::app {

namespace fs = std::filesystem;
namespace {

// A new file, or folder, named `prefix`, a unique tag and `suffix` in `dir`,
// made in one step. Throws std::runtime_error with the system's reason.
fs::path make_unique_entry(const fs::path& dir, const std::string& prefix, const std::string& suffix, bool folder) {
#ifndef _WIN32
    // mkdtemp needs the six X at the very end, so a folder must come with an empty suffix.
    const std::string name = (dir / (prefix + "XXXXXX" + suffix)).string();
    // Both calls overwrite the X characters in place, which takes a writable, null-terminated
    // buffer.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    if (folder) {
        // mkdtemp makes it readable by this user alone.
        if (!::mkdtemp(buf.data())) throw std::runtime_error(std::strerror(errno));
    } else {
        const int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
        if (fd < 0) throw std::runtime_error(std::strerror(errno));
        ::close(fd);
    }
    return fs::path(buf.data());
#else
    // The temporary folder there is the user's own.
    std::random_device rd;
    // A name already taken leads to another tag, up to 100 times; a different error ends the loop
    // at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[17];
        std::snprintf(tag, sizeof tag, "%08x%08x", rd(), rd());
        const fs::path p = dir / (prefix + tag + suffix);
        if (folder) {
            if (CreateDirectoryW(p.wstring().c_str(), nullptr)) return p;
            if (GetLastError() != ERROR_ALREADY_EXISTS) break;
        } else {
            // CREATE_NEW fails when the name exists, so no other process can slip in between the
            // check and the creation.
            HANDLE h = CreateFileW(p.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                return p;
            }
            if (GetLastError() != ERROR_FILE_EXISTS) break;
        }
    }
    throw std::runtime_error("error " + std::to_string(GetLastError()));
#endif
}

}  // namespace

fs::path create_temp_wav(const std::string& prefix, const fs::path& dir) {
    return make_unique_entry(dir.empty() ? fs::temp_directory_path() : dir, prefix, ".wav", false);
}

namespace {

long long own_pid() {
#ifdef _WIN32
    return static_cast<long long>(GetCurrentProcessId());
#else
    return static_cast<long long>(::getpid());
#endif
}

// Permission denied counts as running: the process must exist for the system to refuse access to
// it.
bool process_runs(long long pid) {
#ifdef _WIN32
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    // An ended process can still be opened while others hold handles to it; a wait of 0 ms times
    // out if it has not ended.
    const bool runs = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return runs;
#else
    // Signal 0 is checked but not delivered.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace

fs::path create_private_temp_dir(const std::string& prefix) {
    // The maker's process id in the name tells a later sweep whether the
    // folder is still in use.
    return make_unique_entry(fs::temp_directory_path(), prefix + std::to_string(own_pid()) + "-", "", true);
}

int remove_leftover_private_temp_dirs(const std::string& prefix) {
    int removed = 0;
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) return 0;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
        // Any file of the temporary folder: its name may hold any letters.
        const std::string name = path_to_utf8(it->path().filename());
        if (name.rfind(prefix, 0) != 0) continue;
        // With the prefix "snd-", the name "snd-4711-Ab12Cd" has its dash at 8 and the digits
        // "4711" from 4. At most 18 digits pass, so std::stoll can't overflow.
        const std::size_t dash = name.find('-', prefix.size());
        if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 18) continue;
        const std::string digits = name.substr(prefix.size(), dash - prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code kind;
        // Only a real folder: a link of that name is never followed.
        if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
        const long long pid = std::stoll(digits);
        if (pid == own_pid() || process_runs(pid)) continue;
        // Removal waits until the walk is over, since deleting entries under a directory_iterator
        // leaves it unspecified what the iterator still shows.
        leftovers.push_back(it->path());
    }
    for (const auto& dir : leftovers) {
        std::error_code gone;
        fs::remove_all(dir, gone);
        removed += !gone;
    }
    return removed;
}

namespace {

// Closes the handle when a throw leaves the function too. Must not be copied: both copies would
// close it.
struct SndFile {
    SNDFILE* f = nullptr;
    ~SndFile() {
        if (f) sf_close(f);
    }
};


}  // namespace

long long wav_frame_count(const fs::path& in) {
    SF_INFO info{};
    SndFile src{open_sound_file(in, SFM_READ, &info)};
    if (!src.f) throw std::runtime_error(sf_strerror(nullptr));
    return static_cast<long long>(info.frames);
}

void copy_wav_frames(const fs::path& in, const fs::path& out, long long first, long long last) {
    SF_INFO info{};
    SndFile src{open_sound_file(in, SFM_READ, &info)};
    if (!src.f) throw std::runtime_error(sf_strerror(nullptr));
    // Checked before `out` is opened, so a bad range leaves that file untouched. An empty range
    // such as [5, 5) is refused.
    if (first < 0 || last > info.frames || first >= last) throw std::runtime_error("frame range outside the sound");
    SF_INFO out_info{};
    out_info.samplerate = info.samplerate;
    out_info.channels = info.channels;
    out_info.format = info.format;
    SndFile dst{open_sound_file(out, SFM_WRITE, &out_info)};
    if (!dst.f) throw std::runtime_error(sf_strerror(nullptr));
    if (sf_seek(src.f, first, SEEK_SET) < 0) throw std::runtime_error(sf_strerror(src.f));
    // Whole-number samples copy integer PCM of every width unchanged.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    constexpr sf_count_t CHUNK = 4096;
    std::vector<int> ints;
    std::vector<double> reals;
    // The buffers count samples, the readf and writef calls frames: 4096 stereo frames need 8192
    // samples.
    if (floating) reals.resize(static_cast<std::size_t>(CHUNK * info.channels));
    else ints.resize(static_cast<std::size_t>(CHUNK * info.channels));
    sf_count_t left = last - first;
    while (left > 0) {
        const sf_count_t want = std::min(left, CHUNK);
        const sf_count_t got = floating ? sf_readf_double(src.f, reals.data(), want) : sf_readf_int(src.f, ints.data(), want);
        // Without this, a file shorter than its header says would keep the loop running with
        // `left` unchanged.
        if (got <= 0) throw std::runtime_error("the sound ended early");
        const sf_count_t put = floating ? sf_writef_double(dst.f, reals.data(), got) : sf_writef_int(dst.f, ints.data(), got);
        if (put != got) throw std::runtime_error(sf_strerror(dst.f));
        left -= got;
    }
}

}  // namespace vx::app

#include "cuevane/game_records.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "vx/json_parts.hpp"
#include "vx/json_skim.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vx::cuevane {

namespace {

// The database is read on every front-end event, and a large one is tens of
// megabytes. It is read with pread in chunks into one small buffer a part
// that stays in the processor's cache, as loading it whole into fresh memory
// costs more than the skim itself; a mapping of the file costs more still
// (setting up and tearing down its page tables took twice the time of the
// reads).
constexpr size_t CHUNK = SKIM_CHUNK;

// What one reading gave, and whether the text ended inside its object: a
// file caught in the middle of a rewrite in place looks so.
struct Scan {
    GameRecords records;
    bool cut_short = false;
};

Scan scan(const TextWindows& text, size_t chunk, const std::vector<std::string>& keys, unsigned parts) {
    const Skim skim = skim_object(text, [&](const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }, parts, chunk);
    if (skim.stop != Skim::Stop::closed) return {GameRecords{}, skim.stop == Skim::Stop::cut};
    std::map<std::string, const std::string*> last;  // a repeated key: the last one counts
    for (const SkimMember& m : skim.members) last[m.key] = &m.text;
    Scan out;
    for (const auto& [key, text] : last) {
        JsonLoad parsed = parse_json_text(*text);
        if (!parsed.ok) return {};  // a broken record breaks the file
        out.records.found[key] = std::move(parsed.value);
    }
    out.records.readable = true;
    return out;
}

// One reading of the file.
Scan read_once(const fs::path& path, const std::vector<std::string>& keys) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    std::atomic<bool> failed{false};
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return {};
    std::setvbuf(f, nullptr, _IONBF, 0);  // straight into the scan buffer
    const TextWindows text([&](char* dst, size_t max, size_t) {  // from the start to the end only
        const size_t n = std::fread(dst, 1, max, f);
        if (n == 0 && std::ferror(f)) failed = true;
        return n;
    }, 0);
    Scan out = scan(text, CHUNK, keys, 1);
    std::fclose(f);
#else
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return {};
    }
    const TextWindows text([&](char* dst, size_t max, size_t offset) {
        for (;;) {
            const ssize_t n = pread(fd, dst, max, static_cast<off_t>(offset));
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR) {
                failed = true;
                return size_t{0};
            }
        }
    }, static_cast<size_t>(st.st_size));
    Scan out = scan(text, CHUNK, keys, part_count(text.size()));
    close(fd);
#endif
    return failed ? Scan{} : out;
}

}  // namespace

GameRecords scan_game_records(std::string_view text, const std::vector<std::string>& keys, size_t chunk) {
    return scan(TextWindows(text), chunk ? chunk : CHUNK, keys, 1).records;
}

GameRecords detail::scan_game_records_in_parts(std::string_view text, const std::vector<std::string>& keys,
                                               unsigned parts, std::size_t chunk) {
    return scan(TextWindows(text), chunk, keys, parts).records;
}

GameRecords read_game_records(const fs::path& path, const std::vector<std::string>& keys,
                              const std::function<void(std::chrono::milliseconds)>& pause) {
    // Empty or cut short: perhaps caught while another program rewrites it in
    // place, which may start again at once; read again until one reading is
    // whole, within REREAD_BOUND of pauses.
    Scan scan = read_once(path, keys);
    auto next = REREAD_PAUSE;
    for (auto paused = std::chrono::milliseconds(0); scan.cut_short && paused < REREAD_BOUND;) {
        const auto step = std::min(next, REREAD_BOUND - paused);
        if (pause) pause(step);
        else std::this_thread::sleep_for(step);
        paused += step;
        next = std::min(next * 2, REREAD_BOUND / 8);
        scan = read_once(path, keys);
    }
    return std::move(scan.records);
}

}  // namespace vx::cuevane

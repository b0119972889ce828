#include "cuevane/game_records.hpp"

#include "nested_skip.hpp"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#include <sstream>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vx {

namespace {

// The database is read on every front-end event, and a large one is tens of
// megabytes: mapping the file shares the page cache instead of copying it
// into fresh memory, which would cost more than the scan itself.
class FileBytes {
public:
    explicit FileBytes(const fs::path& path) {
#ifdef _WIN32
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        std::ostringstream ss;
        ss << in.rdbuf();
        copy_ = ss.str();
        view_ = copy_;
        ok_ = !in.bad();
#else
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<size_t>(st.st_size);
            if (size_ == 0) {
                ok_ = true;
            } else {
                void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
                if (p != MAP_FAILED) {
                    map_ = p;
                    view_ = std::string_view(static_cast<const char*>(p), size_);
                    ok_ = true;
                }
            }
        }
        ::close(fd);
#endif
    }
    ~FileBytes() {
#ifndef _WIN32
        if (map_) ::munmap(map_, size_);
#endif
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool ok() const { return ok_; }
    std::string_view view() const { return view_; }

private:
    bool ok_ = false;
    std::string_view view_;
#ifdef _WIN32
    std::string copy_;
#else
    void* map_ = nullptr;
    size_t size_ = 0;
#endif
};

inline bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

class Scanner {
public:
    Scanner(std::string_view text, const std::vector<std::string>& keys) : s_(text), keys_(keys) {}

    GameRecords run() {
        GameRecords out;
        size_t pos = 0;
        if (s_.size() >= 3 && s_.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // editors on Windows add one
        std::map<std::string, std::string_view> raw;
        if (!top_level(pos, raw)) return out;
        for (const auto& [key, text] : raw) {
            JsonLoad parsed = parse_json_text(std::string(text));
            if (!parsed.ok) return GameRecords{};  // a broken record breaks the file
            out.found[key] = std::move(parsed.value);
        }
        out.readable = true;
        return out;
    }

private:
    void skip_ws(size_t& pos) const {
        while (pos < s_.size() && is_ws(s_[pos])) ++pos;
    }

    // A string starting at its opening quote; `pos` ends after the closing one.
    bool string_end(size_t& pos, bool& has_escape) const {
        has_escape = false;
        for (size_t i = pos + 1; i < s_.size(); ++i) {
            const auto c = static_cast<unsigned char>(s_[i]);
            if (c == '"') {
                pos = i + 1;
                return true;
            }
            if (c == '\\') {
                has_escape = true;
                ++i;
            } else if (c < 0x20) {
                return false;
            }
        }
        return false;
    }

    bool scalar_end(size_t& pos) const {
        const size_t start = pos;
        while (pos < s_.size() && !is_ws(s_[pos]) && s_[pos] != ',' && s_[pos] != '}' && s_[pos] != ']' &&
               s_[pos] != '"' && s_[pos] != '{' && s_[pos] != '[' && s_[pos] != ':')
            ++pos;
        return pos > start;
    }

    bool top_level(size_t pos, std::map<std::string, std::string_view>& raw) const {
        skip_ws(pos);
        if (pos >= s_.size() || s_[pos] != '{') return false;
        ++pos;
        skip_ws(pos);
        if (pos < s_.size() && s_[pos] == '}') return rest_is_blank(pos + 1);
        for (;;) {
            skip_ws(pos);
            if (pos >= s_.size() || s_[pos] != '"') return false;
            const size_t key_start = pos;
            bool escaped = false;
            if (!string_end(pos, escaped)) return false;
            std::string key(s_.substr(key_start + 1, pos - key_start - 2));
            if (escaped) {
                const JsonLoad k = parse_json_text(std::string(s_.substr(key_start, pos - key_start)));
                if (!k.ok || !k.value.is_string()) return false;
                key = k.value.get<std::string>();
            }
            skip_ws(pos);
            if (pos >= s_.size() || s_[pos] != ':') return false;
            ++pos;
            skip_ws(pos);
            if (pos >= s_.size()) return false;
            const size_t value_start = pos;
            const char c = s_[pos];
            bool ok;
            if (c == '{' || c == '[') {
                ok = detail::skip_nested(s_, pos);
            } else if (c == '"') {
                bool e = false;
                ok = string_end(pos, e);
            } else {
                ok = scalar_end(pos);
            }
            if (!ok) return false;
            if (std::find(keys_.begin(), keys_.end(), key) != keys_.end())
                raw[key] = s_.substr(value_start, pos - value_start);  // a repeated key: the last one counts
            skip_ws(pos);
            if (pos >= s_.size()) return false;
            if (s_[pos] == ',') {
                ++pos;
                continue;
            }
            if (s_[pos] == '}') return rest_is_blank(pos + 1);
            return false;
        }
    }

    bool rest_is_blank(size_t pos) const {
        skip_ws(pos);
        return pos == s_.size();
    }

    std::string_view s_;
    const std::vector<std::string>& keys_;
};

}  // namespace

GameRecords scan_game_records(std::string_view text, const std::vector<std::string>& keys) {
    return Scanner(text, keys).run();
}

GameRecords read_game_records(const fs::path& path, const std::vector<std::string>& keys) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return {};
    const FileBytes bytes(path);
    if (!bytes.ok()) return {};
    return scan_game_records(bytes.view(), keys);
}

}  // namespace vx

#include "cuevane/log.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "cuevane/user_path.hpp"
#include "vx/text.hpp"

namespace vx {

std::string stamp() {
    const std::tm tm = local_tm(std::time(nullptr));
    char buf[32];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm) == 0) return "";
    return std::string(buf) + " ";
}

namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
size_t utf8_sequence(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07, min = 0x10000;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string utf8_repaired(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8_sequence(bytes, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string utf8_prefix(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == limit) return std::string(text.substr(0, i));
            ++count;
        }
    }
    return std::string(text);
}

std::string _short_json(const json& value, std::size_t limit) {
    std::string text;
    try {
        const nlohmann::json sorted = value;  // std::map keys: sorted by code point
        text = sorted.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        text = "<unprintable>";
    }
    const std::size_t length = utf8_length(text);
    if (length <= limit) return text;
    return utf8_prefix(text, limit) + "...(" + std::to_string(length) + " chars)";
}

Log::~Log() {
    if (file_) std::fclose(file_);
}

void Log::write(std::FILE* stream, std::string_view line) {
    std::string text(line);
    text += '\n';
    if (stream) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
    if (file_) {
        // One write per line: O_APPEND keeps lines of concurrent runs whole.
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fflush(file_);
    }
}

void Log::out(std::string_view line) { write(stdout, line); }
void Log::err(std::string_view line) { write(stderr, line); }

void Log::_maybe_enable_logging(std::string_view raw_path) {
    std::string raw = trim(raw_path);
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = trim(raw.substr(1, raw.size() - 2));
    if (raw.empty()) return;
    const fs::path path = expand_user_path(raw);
    try {
        std::error_code ec;
        if (path.has_parent_path()) {
            fs::create_directories(path.parent_path(), ec);
            if (ec) throw std::runtime_error(ec.message());
        }
#ifdef _WIN32
        std::FILE* f = _wfopen(path.c_str(), L"a");
#else
        std::FILE* f = std::fopen(path.c_str(), "a");
#endif
        if (!f) throw std::runtime_error(std::strerror(errno));
        std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
        if (file_) std::fclose(file_);
        file_ = f;
        out(stamp() + "[Dispatch] Logging to: " + path.string());
    } catch (const std::exception& e) {
        out(stamp() + "[Dispatch] Failed to open log file '" + raw + "': " + e.what());
    }
}

}  // namespace vx

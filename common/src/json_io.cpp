#include "vx/json_io.hpp"

#include "vx/file_text.hpp"
#include "vx/text.hpp"

#include <chrono>
#include <ctime>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vx {

namespace {

constexpr auto kReplace = json::error_handler_t::replace;
constexpr int MAX_JSON_DEPTH = 1000;

void dump_one_line(const json& v, std::string& out, const char* item_sep, const char* key_sep) {
    switch (v.type()) {
    case json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += item_sep;
            first = false;
            out += json(it.key()).dump(-1, ' ', true, kReplace);
            out += key_sep;
            dump_one_line(it.value(), out, item_sep, key_sep);
        }
        out += '}';
        break;
    }
    case json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += item_sep;
            first = false;
            dump_one_line(e, out, item_sep, key_sep);
        }
        out += ']';
        break;
    }
    default:
        out += v.dump(-1, ' ', true, kReplace);
    }
}


// Files this process last saw hold valid JSON, by their size and time stamp:
// a writer about to replace one of them need not parse it again (the game
// database runs to tens of megabytes).
struct FileStamp {
    std::uintmax_t size = 0;
    fs::file_time_type mtime{};
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    const auto mtime = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return FileStamp{size, mtime};
}

std::mutex parseable_mutex;
std::map<fs::path, FileStamp> parseable_files;

void remember_stamp(const fs::path& path, const std::optional<FileStamp>& stamp) {
    const std::lock_guard<std::mutex> lock(parseable_mutex);
    if (stamp) parseable_files[path] = *stamp;
    else parseable_files.erase(path);
}

bool known_parseable(const fs::path& path) {
    const auto now = stamp_of(path);
    if (!now) return false;
    const std::lock_guard<std::mutex> lock(parseable_mutex);
    const auto it = parseable_files.find(path);
    return it != parseable_files.end() && it->second == *now;
}

}  // namespace

void remember_parseable(const fs::path& path) { remember_stamp(path, stamp_of(path)); }

JsonLoad parse_json_text(const std::string& text) {
    JsonLoad r;
    try {
        // A UTF-8 byte-order mark is tolerated, as text editors on Windows add one.
        std::string_view body(text);
        if (body.size() >= 3 && static_cast<unsigned char>(body[0]) == 0xEF &&
            static_cast<unsigned char>(body[1]) == 0xBB && static_cast<unsigned char>(body[2]) == 0xBF)
            body.remove_prefix(3);
        // The parser stops at a NUL byte as if the text ended there, so a
        // valid object followed by NUL and junk would pass; JSON never holds one.
        if (const auto nul = body.find('\0'); nul != std::string_view::npos)
            throw std::runtime_error("invalid byte 0x00 at offset " + std::to_string(nul));
        // Copying or comparing a value recurses once per level, so a hostile
        // file nested far deeper than any real one could overflow the stack.
        r.value = json::parse(body.begin(), body.end(), [](int depth, json::parse_event_t event, json&) {
            if (depth >= MAX_JSON_DEPTH &&
                (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start))
                throw std::runtime_error("JSON nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
            return true;
        });
        r.ok = true;
    } catch (const std::exception& e) {
        r.ok = false;
        r.value = nullptr;
        r.error = e.what();
    }
    return r;
}

JsonLoad _safe_load_json(const fs::path& path) {
    try {
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            JsonLoad r;
            r.error = "No such file: " + path.string();
            return r;
        }
        if (fs::is_directory(path, ec)) {
            JsonLoad r;
            r.error = "Is a directory: " + path.string();
            return r;
        }
        const auto before = stamp_of(path);
        const auto text = read_file_text(path);
        if (!text) {
            JsonLoad r;
            r.error = "cannot read " + path.string();
            return r;
        }
        JsonLoad r = parse_json_text(*text);
        // Remembered only when nothing replaced the file while it was read.
        if (r.ok && before && stamp_of(path) == before) remember_stamp(path, before);
        return r;
    } catch (const std::exception& e) {
        JsonLoad r;
        r.error = e.what();
        return r;
    }
}

std::string dump_file_form(const json& value, int indent) {
    return value.dump(indent, ' ', true, kReplace);
}

std::string dump_wire(const json& value) {
    std::string out;
    dump_one_line(value, out, ", ", ": ");
    return out;
}

std::string dump_tight(const json& value) {
    std::string out;
    dump_one_line(value, out, ",", ":");
    return out;
}

void write_file_atomic(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    const fs::path parent = path.parent_path();
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) throw std::runtime_error("cannot create folder " + parent.string() + ": " + ec.message());
    }
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(rng() % 1000000000ULL);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignore;
        fs::remove(tmp, ignore);
        throw std::runtime_error("cannot replace " + path.string() + ": " + ec.message());
    }
}

void write_json_file(const fs::path& path, const json& value, int indent) {
    write_file_atomic(path, dump_file_form(value, indent));
    remember_parseable(path);
}

void _safe_write_json(const fs::path& path, const json& value) { write_json_file(path, value, 2); }

std::string backup_timestamp() {
    const std::tm tm = local_tm(std::time(nullptr));
    char buf[32];
    if (std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm) == 0) return "backup";
    return buf;
}

std::optional<fs::path> backup_file(const fs::path& path) {
    fs::path dst = path;
    dst += ".bak-" + backup_timestamp();
    std::error_code ec;
    fs::copy_file(path, dst, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::nullopt;
    const auto mtime = fs::last_write_time(path, ec);
    if (!ec) fs::last_write_time(dst, mtime, ec);
    return dst;
}

std::optional<fs::path> backup_if_unparseable(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    if (known_parseable(path) || _safe_load_json(path).ok) return std::nullopt;
    return backup_file(path);
}

void merge_write_json_object(const fs::path& path, const json& updates, int indent) {
    json current = json::object();
    const JsonLoad loaded = _safe_load_json(path);
    if (loaded.ok && loaded.value.is_object()) {
        current = loaded.value;
    } else {
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) backup_file(path);
    }
    for (auto it = updates.begin(); it != updates.end(); ++it) current[it.key()] = it.value();
    write_json_file(path, current, indent);
}

}  // namespace vx

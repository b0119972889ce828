#include "game_catalogue.hpp"

#include <algorithm>

#include "vx/app_paths.hpp"
#include "vx/file_keeping.hpp"
#include "vx/game_db.hpp"
#include "vx/json_file_form.hpp"

namespace vx::app {

namespace fs = std::filesystem;

fs::path db_write_path(const fs::path& db_path) {
    const fs::path seed = assets_dir() / "VX_GameData_V3.json";
    std::error_code ec;
    const bool is_seed = db_path.lexically_normal() == seed.lexically_normal() ||
                         (fs::exists(db_path, ec) && fs::equivalent(db_path, seed, ec));
    return is_seed ? app_dirs().GAMES_DIR / "VX_GameData_V3.json" : db_path;
}

GameCatalogue::FileStamp GameCatalogue::stamp_of(const fs::path& path) {
    FileStamp s;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return s;
    s.exists = true;
    s.mtime = fs::last_write_time(path, ec);
    s.size = fs::file_size(path, ec);
    return s;
}

// ------------------------------------------------------------------ memory

void GameCatalogue::load(const fs::path& path) {
    read_path_ = path;
    known_path_ = db_write_path(path);
    known_ = stamp_of(known_path_);
    JsonLoad loaded = _safe_load_json(path);
    unread_.reset();
    told_ = false;
    std::error_code ec;
    if (loaded.ok && loaded.value.is_object()) {
        db_ = std::move(loaded.value);
    } else {
        db_ = json::object();
        if (fs::symlink_status(path, ec).type() != fs::file_type::not_found)
            unread_ = path.string() + " could not be read: " +
                      (loaded.ok ? std::string("it holds no game records (not a JSON object)") : loaded.error);
    }
    whole_ = false;
    touched_.clear();
    touched_set_.clear();
    build_chunks();
    announce({});
}

std::string GameCatalogue::unread_file_notice(const std::string& unread) {
    return unread + "\nIts games are not shown. The file is kept as it is; the first save replaces it and keeps "
                    "the old file beside it as a \".bak-\" copy.";
}

void GameCatalogue::replace(json db) {
    db_ = db.is_object() ? std::move(db) : json::object();
    whole_ = true;
    touched_.clear();
    touched_set_.clear();
    chunks_.clear();
    announce({});
}

void GameCatalogue::touch(const std::string& key) {
    if (touched_set_.insert(key).second) touched_.push_back(key);
    chunks_.erase(key);
}

json& GameCatalogue::edit(const std::string& key) {
    touch(key);
    return db_[key];
}

void GameCatalogue::put(const std::string& key, json record) { edit(key) = std::move(record); }

bool GameCatalogue::erase(const std::string& key) {
    touch(key);
    return db_.erase(key) > 0;
}

// ------------------------------------------------------------------ file

void GameCatalogue::build_chunks() {
    chunks_.clear();
    chunks_.reserve(db_.size());
    for (auto it = db_.begin(); it != db_.end(); ++it) {
        std::string text;
        append_file_form(text, it.value(), 4, 1);
        chunks_.emplace(it.key(), std::move(text));
    }
}

const std::string& GameCatalogue::file_text() {
    // The buffer stays allocated between writes: touching tens of megabytes
    // of fresh memory on every save costs more than filling it.
    std::string& out = file_buffer_;
    out.clear();
    if (db_.empty()) {
        out = "{}";
        return out;
    }
    out.reserve(static_cast<std::size_t>(known_.size) + 4096);
    out += "{\n";
    bool first = true;
    for (auto it = db_.begin(); it != db_.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out.append(4, ' ');
        append_file_form_key(out, it.key());
        out += ": ";
        auto chunk = chunks_.find(it.key());
        if (chunk == chunks_.end()) {
            std::string text;
            append_file_form(text, it.value(), 4, 1);
            chunk = chunks_.emplace(it.key(), std::move(text)).first;
        }
        out += chunk->second;
    }
    out += "\n}";
    return out;
}

bool GameCatalogue::merge_other_writer(const fs::path& target) {
    const FileStamp now = stamp_of(target);
    if (!now.exists || (target == known_path_ && now == known_)) return false;
    JsonLoad fresh = _safe_load_json(target);
    // A file that does not parse holds no records to keep; the write keeps a
    // copy of it.
    if (!fresh.ok || !fresh.value.is_object()) return false;
    for (const auto& key : touched_) {
        const auto mine = db_.find(key);
        if (mine != db_.end()) fresh.value[key] = *mine;
        else fresh.value.erase(key);
    }
    db_ = std::move(fresh.value);
    chunks_.clear();
    return true;
}

std::optional<std::string> GameCatalogue::save() { return save(read_path_); }

std::optional<std::string> GameCatalogue::save(const fs::path& path) {
    if (unread_ && !told_ && db_write_path(path) == known_path_) {
        told_ = true;
        return "The game database " + *unread_ + "\nNothing was written, so that its games are not replaced by these alone. Saving again "
                          "replaces the file and keeps the old one beside it as a \".bak-\" copy.";
    }
    bool merged = false;
    fs::path target;
    try {
        target = db_write_path(path);
        if (!whole_) merged = merge_other_writer(target);
        backup_if_unparseable(target, JsonKind::object);
        write_file_atomic(target, file_text());
        remember_parseable(target);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    known_path_ = target;
    known_ = stamp_of(target);
    whole_ = false;
    unread_.reset();
    std::vector<std::string> keys;
    keys.swap(touched_);
    touched_set_.clear();
    announce(merged ? std::vector<std::string>{} : keys);
    return std::nullopt;
}

void GameCatalogue::announce(const std::vector<std::string>& keys) const {
    if (changed) changed(keys);
}

// ------------------------------------------------------------------ selection

bool GameCatalogue::select(const std::string& rom, const std::string& source) {
    if (syncing_ || (rom == selected_rom_ && source == selection_source_)) return false;
    selected_rom_ = rom;
    selection_source_ = source;
    return true;
}

}  // namespace vx::app

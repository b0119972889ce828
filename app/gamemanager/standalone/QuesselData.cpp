/*
 * Builds the game list from catalog rows and database records, filters and sorts it, and moves a
 * chosen record into the editor values. Single records are looked up through record_of, where this
 * window's entries in pending_ hide the catalogue's own; the create, duplicate and delete actions
 * change pending_ and then call refresh_list. rows_ holds every row, listed_ holds indexes into it
 * in shown order, and selected_ is another such index, so a rebuild resets both. on_select fills
 * the editor first and then keeps the snapshot and the form as loaded. The colour and menu actions
 * ask the operator through prompts_, and the deck is reached through preview_, which may be null.
 */
#include "QuesselData.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "QuesselPreview.hpp"
#include "game_db_write.hpp"
#include "game_library.hpp"
#include "vx/game_db.hpp"
#include "vx/json_file_form.hpp"
#include "vx/keymap.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace fs = std::filesystem;

namespace {

// field() returns a reference, so its answer for an unknown id must be an object that outlives the
// call.
const std::string EMPTY;
const std::string PLACEHOLDER = "\xE2\x80\x94";  // an em dash

// Missing and null values give an empty text; other non-strings give their JSON form, so the
// number 1987 becomes "1987".
std::string text_of(const json& obj, const char* key) {
    if (!obj.is_object()) return {};
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

bool has_key(const json& obj, const char* key) { return obj.is_object() && obj.contains(key); }

bool non_empty_map(const json& obj, const char* key) {
    if (!obj.is_object()) return false;
    const auto it = obj.find(key);
    return it != obj.end() && it->is_object() && !it->empty();
}

// Grades a record by what it holds. Without a non-empty controls object it is META, whatever its
// profile says; with controls it is FULL only when all three profile keys are present, even if
// their values are empty. Controls and a profile lacking default_fx give CONTROLS.
std::string status_of(const json* record) {
    if (!record) return "NONE";
    if (!non_empty_map(*record, "controls")) return "META";
    const auto p = record->find("profile");
    const bool full = p != record->end() && p->is_object() && p->contains("controller_mode") &&
                      p->contains("lighting_policy") && p->contains("default_fx");
    return full ? "FULL" : "CONTROLS";
}

// Sort key of one list text.
struct SortKey {
    // Selects which other fields count: negative and digits for a number, text otherwise.
    bool number = false;
    bool negative = false;
    std::string digits;  // magnitude without leading zeros
    std::string text;    // lower case
};

// "007" becomes "7" and "000" becomes the empty text, so zero is shorter than every other
// magnitude.
std::string strip_zeros(std::string d) {
    const auto nz = d.find_first_not_of('0');
    return nz == std::string::npos ? std::string() : d.substr(nz);
}

SortKey rank_key(const std::string& s) {
    SortKey k;
    k.number = true;
    for (char c : s)
        if (c >= '0' && c <= '9') k.digits.push_back(c);
    // All digits in the text are joined, so "#12" ranks as 12 and "1,024" as 1024. A rank without
    // digits counts as 9999, which puts it behind the smaller ranks.
    k.digits = k.digits.empty() ? "9999" : strip_zeros(k.digits);
    return k;
}

SortKey text_key(const std::string& s) {
    SortKey k;
    std::string t = trim(s);
    bool neg = false;
    // One leading sign is taken off before the digit test, so "-05" becomes a negative number with
    // the digits "5".
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        neg = t[0] == '-';
        t.erase(0, 1);
    }
    if (all_digits(t)) {
        k.number = true;
        k.digits = strip_zeros(t);
        // Zero is never negative, so "-0" and "0" get equal keys.
        k.negative = neg && !k.digits.empty();
        return k;
    }
    k.text = to_lower(s);
    return k;
}

// Numbers before texts; numbers by value, texts by their lower-case form.
bool key_less(const SortKey& a, const SortKey& b) {
    if (a.number != b.number) return a.number;
    if (!a.number) return a.text < b.text;
    if (a.negative != b.negative) return a.negative;
    // Without leading zeros the longer digit string is the larger number, and equal lengths
    // compare as text: "9" is less than "10" by length. Nothing is converted, so no length of
    // digits can overflow.
    const bool mag_less =
        a.digits.size() != b.digits.size() ? a.digits.size() < b.digits.size() : a.digits < b.digits;
    const bool mag_equal = a.digits == b.digits;
    // Equal keys must answer false both ways, as the sort requires; the negation below would
    // otherwise call two equal negatives less than each other.
    if (mag_equal) return false;
    // Among negatives the larger magnitude comes first, so -10 sorts before -9.
    return a.negative ? !mag_less : mag_less;
}

std::string or_placeholder(const std::string& s) { return s.empty() ? PLACEHOLDER : s; }

}  // namespace

const std::string& LibraryRow::field(std::string_view id) const {
    if (id == "title") return _title;
    if (id == "developer") return _developer;
    if (id == "platforms") return _platforms;
    if (id == "genres") return _genres;
    if (id == "rec_platform") return _rec_platform;
    if (id == "rank") return _rank;
    if (id == "rom_key") return _rom_key;
    if (id == "profile") return _profile;
    if (id == "year") return _year;
    return EMPTY;
}

// ------------------------------------------------------------------ loading

QuesselData::Paths QuesselData::default_paths() {
    return Paths{vxgm::_base_dir(), vxgm::_db_path(), vxgm::_csv_path()};
}

QuesselData::QuesselData(QuesselPrompts& prompts, QuesselPreview* preview, Paths paths, GameCatalogue* games,
                         SaveQueue* saves)
    : prompts_(prompts), preview_(preview), paths_(std::move(paths)), games_(games), saves_(saves) {
    // Without a shared catalogue the window owns one; games_ points to a catalogue from here on
    // either way.
    if (!games_) {
        own_games_ = std::make_unique<GameCatalogue>();
        games_ = own_games_.get();
    }
    // An empty path marks a catalogue that has not been loaded. One that is already loaded keeps
    // its records, and the notice of an unread file is not shown from here.
    if (games_->path().empty()) {
        games_->load(paths_.db_path);
        if (const auto& unread = games_->unread_file()) {
            prompts_.warning("Game Database", GameCatalogue::unread_file_notice(*unread));
            games_->told_of_unread_file();
        }
    }
    catalog_ = load_csv();
    reset_swatches();
}

QuesselData::~QuesselData() = default;

fs::path QuesselData::write_path() const { return db_write_path(paths_.db_path); }

vxgm::Catalog QuesselData::load_csv() { return vxgm::load_catalog(paths_.csv_path); }

// ------------------------------------------------------------ library rows

const json* QuesselData::record_of(const std::string& rom_key) const {
    if (rom_key.empty()) return nullptr;
    // A pending entry settles the matter: an empty one means deleted here and gives nullptr
    // without looking at the catalogue. The pointer refers to stored data, so it must not be kept
    // across a change to that record.
    if (const auto mine = pending_.find(rom_key); mine != pending_.end()) return mine->second ? &*mine->second : nullptr;
    const GameRecords& db = games_->db();
    const std::string key = _resolve_db_key(db, rom_key);
    return key.empty() ? nullptr : &db.at(key);
}

std::string QuesselData::_profile_status_text(const std::string& rom_key) const {
    return status_of(record_of(rom_key));
}

LibraryRow QuesselData::catalog_row(const json& row) const {
    // Maps a logical column name to the heading used in the loaded catalog; a column it lacks
    // gives an empty text.
    auto col = [&](const char* logical) -> std::string {
        const auto it = catalog_.col_map.find(logical);
        return it == catalog_.col_map.end() ? std::string() : text_of(row, it->second.c_str());
    };
    LibraryRow r;
    r._title = col("title");
    r._developer = col("developer");
    r._year = col("year");
    r._platforms = col("platforms");
    r._genres = col("genres");
    r._rec_platform = col("rec_platform");
    r._rank = col("rank");
    // The key comes from the title, and it is what ties a catalog row to its database record.
    r._rom_key = vxgm::_rom_key_from_title(r._title);
    return r;
}

LibraryRow QuesselData::_row_from_csv(const json& row) const {
    LibraryRow r = catalog_row(row);
    r._profile = _profile_status_text(r._rom_key);
    return r;
}

LibraryRow QuesselData::_row_from_db(const std::string& rom_key) const {
    LibraryRow r;
    const json* rec = record_of(rom_key);
    // The presence of full_name decides, not its content; only a record without that key, or no
    // record, falls back to the ROM key.
    r._title = rec && has_key(*rec, "full_name") ? text_of(*rec, "full_name") : rom_key;
    r._developer = rec ? text_of(*rec, "vendor") : std::string();
    r._rom_key = rom_key;
    r._profile = status_of(rec);
    return r;
}

std::vector<LibraryRow> QuesselData::_get_library_rows() const {
    const GameRecords& db = games_->db();
    // The copy is an ordered map that looks keys up one by one; an index
    // keeps a list of thousands of games quick to rebuild.
    std::unordered_map<std::string_view, const json*> index;
    // The index borrows its keys and records from the catalogue and pending_, so neither may
    // change while the rows are built.
    index.reserve(db.size() + pending_.size());
    // What the rows read of each record is kept beside it (listed_record_parts).
    for (auto it = db.begin(); it != db.end(); ++it) index.emplace(it.key(), &it.listed());
    // Laid over the catalogue's entries, so it must come second: a changed record replaces the
    // stored one and a deleted one drops out, matching what record_of answers.
    for (const auto& [key, record] : pending_) {
        if (record) index[key] = &*record;
        else index.erase(key);
    }
    auto status = [&](const std::string& key) {
        if (key.empty()) return status_of(nullptr);
        const auto f = index.find(key);
        return status_of(f == index.end() ? nullptr : f->second);
    };

    std::vector<LibraryRow> rows;
    std::unordered_set<std::string> produced;
    // Without a title column no ROM key can be derived, so the list is then built from the records
    // alone.
    const bool with_catalog = !catalog_.rows.empty() && catalog_.col_map.count("title");
    if (with_catalog) {
        rows.reserve(catalog_.rows.size() + db.size());
        for (std::size_t i = 0; i < catalog_.rows.size(); ++i) {
            LibraryRow r = catalog_row(catalog_.rows[i]);
            r._profile = status(r._rom_key);
            r.catalog_index = i;
            // Remembers the keys the catalog covers, so their records are not listed a second
            // time. With a catalog row for "pacman" and records "pacman" and "galaga", the list is
            // the catalog row followed by "galaga".
            if (!r._rom_key.empty()) produced.insert(r._rom_key);
            rows.push_back(std::move(r));
        }
    }
    std::vector<std::string> keys;
    keys.reserve(index.size());
    for (const auto& [key, record] : index)
        if (!produced.count(std::string(key))) keys.emplace_back(key);
    // The index has no order of its own; sorting gives the record rows the same order on each
    // rebuild.
    std::sort(keys.begin(), keys.end());
    for (const auto& key : keys) {
        // Each key was taken from the index, so this lookup never inserts an entry.
        const json* rec = index[key];
        LibraryRow r;
        r._title = has_key(*rec, "full_name") ? text_of(*rec, "full_name") : key;
        r._developer = text_of(*rec, "vendor");
        r._rom_key = key;
        r._profile = status_of(rec);
        rows.push_back(std::move(r));
    }
    return rows;
}

// ------------------------------------------------------------ list, sorting

void QuesselData::refresh_list() {
    // New rows make the old indexes meaningless, so the list and the selection are both reset. The
    // list returns to row order; the remembered sort directions stay.
    rows_ = _get_library_rows();
    listed_.clear();
    selected_.reset();
    const std::string query = to_lower(search_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!query.empty()) {
            const LibraryRow& r = rows_[i];
            // The fields are joined with single spaces, so a query can span two neighbours, such
            // as the end of a title and the start of the developer. The year is not part of the
            // searched text.
            std::string hay;
            for (const std::string* part : {&r._title, &r._developer, &r._platforms, &r._genres, &r._rec_platform,
                                            &r._rank, &r._rom_key, &r._profile}) {
                if (part->empty()) continue;
                if (!hay.empty()) hay.push_back(' ');
                hay += to_lower(*part);
            }
            if (hay.find(query) == std::string::npos) continue;
        }
        listed_.push_back(i);
    }
    if (list_changed) list_changed();
}

bool QuesselData::sort_descending_next(std::string_view column_id) const {
    for (const auto& [id, desc] : descending_)
        if (id == column_id) return desc;
    // A column not sorted yet starts ascending.
    return false;
}

void QuesselData::sort_tree(std::string_view column_id) {
    const bool desc = sort_descending_next(column_id);
    const bool is_rank = column_id == "rank";
    std::vector<std::pair<SortKey, std::size_t>> keyed;
    keyed.reserve(listed_.size());
    // Only the listed rows take part; rows_ keeps its order, so the indexes held elsewhere stay
    // valid.
    for (std::size_t i : listed_) {
        const std::string& t = rows_[i].field(column_id);
        keyed.emplace_back(is_rank ? rank_key(t) : text_key(t), i);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [desc](const auto& a, const auto& b) {
        // Descending swaps the arguments rather than negating the result, which keeps the
        // comparison strict; with the stable sort, equal rows keep their earlier order in both
        // directions.
        return desc ? key_less(b.first, a.first) : key_less(a.first, b.first);
    });
    for (std::size_t n = 0; n < keyed.size(); ++n) listed_[n] = keyed[n].second;
    bool found = false;
    for (auto& [id, d] : descending_)
        if (id == column_id) d = !d, found = true;
    // The first sort of a column just ran ascending, so the next one is stored as descending.
    if (!found) descending_.emplace_back(std::string(column_id), true);
    if (list_changed) list_changed();
}

// ----------------------------------------------------------------- selection

void QuesselData::select(std::optional<std::size_t> row) {
    // An index past the end clears the selection. Nothing is loaded into the editor here;
    // on_select does that.
    selected_ = row && *row < rows_.size() ? row : std::nullopt;
}

std::string QuesselData::selected_key() const { return selected_ ? rows_[*selected_]._rom_key : std::string(); }

bool QuesselData::selected_has_record() const { return record_of(selected_key()) != nullptr; }

void QuesselData::reset_swatches() {
    editor_.primary.fill(vxgm::unset_color());
    editor_.secondary.fill(vxgm::unset_color());
}

void QuesselData::load_editor_from(const json& record, const std::string& developer) {
    // A missing or malformed profile becomes an empty object, so each read below falls to its
    // default.
    const json profile = record.is_object() && record.contains("profile") && record["profile"].is_object()
                             ? record["profile"]
                             : json::object();
    const std::string mode = text_of(profile, "controller_mode");
    // The default applies only when the key is absent; a stored empty text is kept as it is,
    // unlike default_fx below, where empty also means "NONE".
    editor_.controller_mode = has_key(profile, "controller_mode") ? mode : "ARCADE_PANEL";
    editor_.lighting_policy = has_key(profile, "lighting_policy") ? text_of(profile, "lighting_policy") : "AUTO";
    const std::string fx = text_of(profile, "default_fx");
    editor_.default_fx = fx.empty() ? "NONE" : fx;
    editor_.use_default_fx = to_upper(editor_.lighting_policy) == "FX_ONLY";
    const std::string vendor = text_of(record, "vendor");
    // A record without a vendor shows the developer from the list row instead.
    editor_.vendor = vendor.empty() ? developer : vendor;

    // Must come before the early return, or a record without controls would keep the colours and
    // effects of the game shown before.
    reset_swatches();
    editor_.fx.fill(false);
    editor_.speed_tenths = 10;
    if (!non_empty_map(record, "controls")) return;
    const json& controls = record["controls"];
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        const auto led = vxgm::led_index(it.key());
        // Control names that match no LED are skipped.
        if (!led) continue;
        const std::string text = it.value().is_string() ? it.value().get<std::string>() : std::string();
        // A control is stored as "primary|secondary". The second part is read only for the player
        // buttons; for other LEDs it is ignored.
        const auto slots = split(text, '|');
        editor_.primary[*led] = vxgm::_ensure_hex(slots.empty() ? std::string() : slots[0]);
        if (*led < vxgm::PLAYER_LED_COUNT && slots.size() > 1) editor_.secondary[*led] = vxgm::_ensure_hex(slots[1]);
    }
    const json flags = record.contains("fx") && record["fx"].is_object() ? record["fx"] : json::object();
    for (std::size_t i = 0; i < vxgm::FX_ROWS.size(); ++i) {
        const std::string key(vxgm::FX_ROWS[i].key);
        editor_.fx[i] = flags.contains(key) && json_truthy(flags[key]);
    }
    const auto sp = record.find("speed");
    if (sp != record.end() && sp->is_number()) {
        const double v = sp->get<double>();
        // The speed is held in tenths and kept within the slider's range: 1.25 gives 13, and 7.5
        // gives 75, which is cut to 50.
        const long tenths = std::lround(v * 10.0);
        editor_.speed_tenths = static_cast<int>(std::clamp<long>(tenths, 1, 50));
    }
}

void QuesselData::on_select(std::size_t row) {
    if (row >= rows_.size()) return;
    selected_ = row;
    const LibraryRow& r = rows_[row];
    current_rom_ = r._rom_key;
    current_developer_ = r._developer;
    const json* rec = record_of(current_rom_);
    // A copy that is certain to be an object, so the editor loads defaults when the game has no
    // record.
    const json record = rec && rec->is_object() ? *rec : json::object();
    load_editor_from(record, r._developer);
    if (rec) snapshot_ = *rec;
    else snapshot_ = json{{"controls", json::object()}, {"fx", json::object()}, {"speed", 1.0}};
    had_record_ = rec != nullptr;
    // Taken after load_editor_from, so it holds the form of this game and not of the one before.
    loaded_form_ = editor_form();
    if (preview_ && non_empty_map(record, "controls")) preview_->apply_profile_to_hw(record["controls"]);
}

Details QuesselData::_update_details() const {
    Details d;
    if (!selected_) return d;
    const LibraryRow& r = rows_[*selected_];
    d.title = or_placeholder(r._title);
    d.vendor_dev = or_placeholder(r._developer);
    d.year = or_placeholder(r._year);
    d.genre = or_placeholder(r._genres);
    std::string pr = r._platforms;
    // With "Arcade" and "PC" this shows "Arcade / PC"; when only one is filled it stands alone,
    // without the slash.
    if (!r._platforms.empty() && !r._rec_platform.empty()) pr += " / " + r._rec_platform;
    else if (r._platforms.empty()) pr = r._rec_platform;
    d.platform_rec = or_placeholder(pr);
    d.rank = or_placeholder(r._rank);
    d.rom_key = or_placeholder(r._rom_key);
    // Needs no placeholder, since status_of answers with a word even when there is no record.
    d.status = _profile_status_text(r._rom_key);
    return d;
}

// ------------------------------------------------------------ editor rules

void QuesselData::set_lighting_policy(const std::string& policy) {
    editor_.lighting_policy = policy;
    editor_.use_default_fx = to_upper(policy) == "FX_ONLY";
}

void QuesselData::set_use_default_fx(bool on) {
    editor_.use_default_fx = on;
    // The policy and the checkbox follow each other. Turning it off changes the policy only when
    // that was FX_ONLY, so any other choice survives.
    if (on) editor_.lighting_policy = "FX_ONLY";
    else if (to_upper(editor_.lighting_policy) == "FX_ONLY") editor_.lighting_policy = "AUTO";
}

bool QuesselData::pick_color(std::size_t led, bool secondary) {
    // Both refusals come before the chooser opens, and they also keep the index inside the arrays.
    if (!arcade_mode() || led >= vxgm::LED_NAMES.size()) return false;
    if (secondary && led >= vxgm::PLAYER_LED_COUNT) return false;
    const auto chosen = prompts_.choose_color();
    if (!chosen) return false;
    const std::string colour = to_lower(*chosen);
    (secondary ? editor_.secondary : editor_.primary)[led] = colour;
    // Only a primary colour is sent to the deck; a secondary one stays in the editor.
    if (!secondary && preview_) preview_->send_picked(std::string(vxgm::LED_NAMES[led]), colour);
    return true;
}

json QuesselData::_collect_controls_from_ui() const {
    json controls = json::object();
    const std::string unset = vxgm::unset_color();
    for (std::size_t i = 0; i < vxgm::LED_NAMES.size(); ++i) {
        // An unset primary leaves the LED out altogether, even when a secondary is set.
        if (editor_.primary[i] == unset) continue;
        // LEDs beyond the player buttons get the unset colour as their second part, so each stored
        // value has both halves.
        const std::string& second = i < vxgm::PLAYER_LED_COUNT ? editor_.secondary[i] : unset;
        controls[std::string(vxgm::LED_NAMES[i])] = editor_.primary[i] + "|" + second;
    }
    return controls;
}

json QuesselData::fx_map() const {
    json fx = json::object();
    for (std::size_t i = 0; i < vxgm::FX_ROWS.size(); ++i) fx[std::string(vxgm::FX_ROWS[i].key)] = editor_.fx[i];
    return fx;
}

json QuesselData::profile_choices(json profile) const {
    // Works on a copy of the given profile, so keys the editor does not show are carried along.
    if (!profile.is_object()) profile = json::object();
    profile["controller_mode"] = editor_.controller_mode;
    profile["lighting_policy"] = editor_.lighting_policy;
    // "NONE" is stored as an empty text, and load_editor_from turns it back.
    profile["default_fx"] = editor_.default_fx == "NONE" ? std::string() : editor_.default_fx;
    return profile;
}

json QuesselData::_blank_profile_entry() const {
    json e = json::object();
    // Empty controls make a new entry count as META, although its profile has all three keys.
    // Effects, speed and profile choices come from the editor as it stands.
    e["controls"] = json::object();
    e["fx"] = fx_map();
    e["speed"] = editor_.speed();
    e["vendor"] = "";
    e["profile"] = profile_choices(json::object());
    return e;
}

std::optional<std::string> QuesselData::_selected_fx_animation() const {
    // With several effects ticked, the first in the order of FX_ROWS wins.
    for (std::size_t i = 0; i < vxgm::FX_ROWS.size(); ++i)
        if (editor_.fx[i]) return std::string(vxgm::FX_ROWS[i].animation);
    return std::nullopt;
}

// ------------------------------------------------------------ context menu

void QuesselData::context_create_profile() {
    const std::string key = selected_key();
    // An existing record is left alone, so creating can never overwrite one.
    if (key.empty() || record_of(key)) return;
    pending_[key] = _blank_profile_entry();
    current_rom_ = key;
    refresh_list();
}

void QuesselData::context_duplicate_profile() {
    const std::string key = selected_key();
    const json* rec = record_of(key);
    if (!rec) return;
    const auto answer = prompts_.ask_text("Duplicate Profile", "New ROM key:");
    if (!answer) return;
    const std::string new_key = to_lower(trim(*answer));
    if (new_key.empty()) return;
    // Checks the window's own view, so a key created here is taken while one deleted here is free
    // again.
    if (record_of(new_key)) {
        prompts_.warning("Duplicate Key", "'" + new_key + "' already exists.");
        return;
    }
    // rec may point into pending_ itself; adding to a std::map leaves its other entries in place,
    // so the source stays valid during the copy.
    pending_[new_key] = *rec;
    refresh_list();
}

void QuesselData::context_export_profile() {
    const std::string key = selected_key();
    const json* rec = record_of(key);
    if (!rec) return;
    try {
        const fs::path folder = paths_.base_dir / "exports";
        fs::create_directories(folder);
        // Keys may hold any punctuation (Duplicate keeps it), so a key only
        // names a file when it is one plain name inside the folder.
        const auto target = keymap_path_in(folder, key + ".json");
        if (!target) {
            prompts_.warning("Export Profile", "'" + key + "' cannot be used as a file name; nothing was exported.");
            return;
        }
        // Parsing into nlohmann::json sorts the object keys. The replace handler substitutes
        // invalid UTF-8, where the default one would throw.
        const nlohmann::json sorted = nlohmann::json::parse(rec->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        // An export is the operator's to take away; no program writes it again.
        write_file_atomic(*target, sorted.dump(2, ' ', true, nlohmann::json::error_handler_t::replace) + "\n", Sharing::unshared);
        prompts_.information("Exported", "Profile exported:\n" + target->string());
    } catch (const std::exception& e) {
        prompts_.error("Error", std::string("Failed to export profile:\n") + e.what());
    }
}

void QuesselData::context_delete_profile() {
    const std::string key = selected_key();
    if (!record_of(key)) return;
    if (!prompts_.ask_yes_no("Delete Profile", "Remove in-memory profile '" + key + "'?")) return;
    // A record in the catalogue needs an empty entry to hide it, since merely erasing would bring
    // the stored one back. One that exists only in this window is simply dropped.
    if (games_->db().contains(key)) pending_[key] = std::nullopt;
    else pending_.erase(key);
    if (current_rom_ == key) current_rom_.clear();
    refresh_list();
}

}  // namespace vx::app

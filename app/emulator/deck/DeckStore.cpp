/*
 * Finds, reads and writes the files of a deck, and decides which picture, layout and design belong
 * to a deck name. A name goes through trimming and the name check into a folder path, where an
 * empty path means refusal. From there _select_deck() gathers the paths for editing, and
 * virtual_deck_choice() does the same for showing the chosen deck. Reads fall back to defaults
 * instead of failing, while writes report an error text. The saving methods check the folder again
 * before they write, and edits go into the deck's own folder, not over the built-in layouts in the
 * assets folder. The store's one piece of state is the assets folder, settled at construction.
 */
#include "DeckStore.hpp"

#include <algorithm>
#include <system_error>

#include <QFile>
#include <QImageReader>
#include <QString>

#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

// Uses the error_code overload, so a path that cannot be examined, for example for lack of rights,
// counts as absent instead of throwing.
bool path_exists(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// A value of another type counts as missing: the string "0.2" or true gives the fallback, while
// the integer 1 is accepted and becomes 1.0.
double number_or(const json& object, const char* key, double fallback) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    return it->get<double>();
}

std::string text_or_empty(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Goes through u8string() because path::string() uses the narrow system encoding on Windows, which
// can lose characters or throw. from_utf8() is the way back.
std::string utf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

fs::path from_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

QString qpath(const fs::path& p) { return QString::fromStdString(utf8(p)); }

}  // namespace

const std::vector<BuiltinDeck>& TEMPLATES() {
    // Built on first use and unchanged afterwards, so the pointers that builtin_deck() hands out
    // stay valid. The "Vyra" entry has to stay: several methods dereference
    // builtin_deck(VYRA_DECK) without a null check.
    static const std::vector<BuiltinDeck> decks{
        {"Vyra", {"Consol.png", "Console.png", "console.png"}, "layout.json", 1511, 631},
        {"4P", {"4PlayerDeck.jpg", "4PlayerDeck.png", "4PlayerDeck2.jpg"}, "layout_4p.json", 1320, 550},
    };
    return decks;
}

const BuiltinDeck* builtin_deck(std::string_view name) {
    for (const auto& d : TEMPLATES())
        if (d.name == name) return &d;
    return nullptr;
}

std::vector<std::string> default_button_ids() { return {DEFAULT_BUTTON_IDS.begin(), DEFAULT_BUTTON_IDS.end()}; }

// The tests look for the text anywhere in the id and the first hit decides: "TRACKBALL" gives
// NONE, "P1_START" gives INSIDE, "P2_X" gives ABOVE, and "P1_A" or "L_FLIPPER" falls through to
// BELOW.
std::string _default_label_type(std::string_view id) {
    const auto has = [id](std::string_view part) { return id.find(part) != std::string_view::npos; };
    if (has("TRACKBALL")) return "NONE";
    if (has("START") || has("MENU") || has("REWIND")) return "INSIDE";
    if (has("_X") || has("_Y") || has("_Z")) return "ABOVE";
    return "BELOW";
}

bool _default_led_enabled(std::string_view) { return true; }

std::string _sanitize_deck_dir_name(std::string_view name) {
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    QString out;
    bool pending_blank = false;
    // Walks whole code points, so letters stored as surrogate pairs are judged as one character. A
    // blank is only noted and is written before the next kept character, which drops blanks at
    // both ends and joins runs. Other characters vanish without leaving a gap: "  My -- Deck! 2 "
    // becomes "My Deck 2", and "A-B" becomes "AB".
    for (const char32_t u : text.toUcs4()) {
        if (QChar::isSpace(u)) {
            pending_blank = !out.isEmpty();
        } else if (QChar::isLetterOrNumber(u)) {
            if (pending_blank) out.append(QChar(u' '));
            pending_blank = false;
            out.append(QString::fromUcs4(&u, 1));
        }
    }
    return out.toStdString();
}

bool is_safe_deck_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Both slashes and the colon are refused on every platform, so a name is judged alike
    // everywhere and cannot carry a drive such as "C:".
    if (name.find_first_of("/\\:") != std::string_view::npos) return false;
    if (name.find('\0') != std::string_view::npos) return false;
    const fs::path p{std::string(name)};
    // The path library has the last word: the name must parse as exactly one component without a
    // root.
    return !p.has_root_path() && std::distance(p.begin(), p.end()) == 1;
}

fs::path _resolve_assets_dir(const fs::path& folder) {
    if (folder.is_absolute()) return folder;
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path exe = executable_dir();
    // The application root goes first, but only when it differs from the program's folder. Both
    // are made canonical so that two spellings of one folder do not count as different.
    if (!app_root().empty() && fs::weakly_canonical(app_root(), ec) != fs::weakly_canonical(exe, ec))
        candidates.push_back(app_root() / folder);
    candidates.push_back(exe / folder);
    const fs::path cwd = fs::current_path(ec);
    if (!ec) candidates.push_back(cwd / folder);
    candidates.push_back(folder);
    for (const auto& c : candidates)
        if (is_dir(c)) return c;
    // The program's folder is pushed unconditionally, so the list is not empty here. The returned
    // folder does not exist in this case, and later reads from it give their defaults.
    return candidates.front();
}

fs::path _resolve_asset_image(const fs::path& assets, const std::vector<std::string>& names) {
    for (const auto& n : names) {
        if (path_exists(assets / n)) return assets / n;
        if (path_exists(n)) return n;
    }
    // No file was found, but the caller still gets a path that names the expected picture; an
    // empty path comes back only for an empty list.
    return names.empty() ? fs::path{} : assets / names.front();
}

QImage open_picture(const fs::path& path) {
    if (!path_exists(path)) return {};
    QImageReader reader(qpath(path));
    // The content decides the format, so a JPEG saved as background.png still opens. The auto
    // transform below applies the orientation stored in the picture.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    return reader.read();
}

QSize picture_size(const fs::path& path) {
    QImageReader reader(qpath(path));
    reader.setDecideFormatFromContent(true);
    return reader.size();
}

// --- layout and design records ---

LayoutRecord LayoutRecord::from_json(const json& entry) {
    LayoutRecord r;
    if (!entry.is_object()) return r;
    r.rel_x = number_or(entry, "rel_x", 0.0);
    r.rel_y = number_or(entry, "rel_y", 0.0);
    r.rel_r = number_or(entry, "rel_r", 0.0);
    // A missing label_type stays unset instead of getting a default, so a caller can tell "not
    // stored" from a stored "BELOW".
    if (const auto it = entry.find("label_type"); it != entry.end() && it->is_string())
        r.label_type = it->get<std::string>();
    if (const auto it = entry.find("led_enabled"); it != entry.end() && it->is_boolean())
        r.led_enabled = it->get<bool>();
    r.label = text_or_empty(entry, "label");
    return r;
}

void LayoutRecord::write_into(json& entry) const {
    // A new id arrives here as null and an odd entry may be a string or an array; both become an
    // object before keys are set. In an existing object the other keys survive.
    if (!entry.is_object()) entry = json::object();
    entry["rel_x"] = rel_x;
    entry["rel_y"] = rel_y;
    entry["rel_r"] = rel_r;
    // An unset label_type is written as "BELOW", so an entry that lacked the key has it after
    // being written back.
    entry["label_type"] = label_type.value_or("BELOW");
    entry["led_enabled"] = led_enabled;
    if (label.empty())
        entry.erase("label");
    else
        entry["label"] = label;
}

LayoutMap LayoutMap::from_json(const json& value) {
    LayoutMap m;
    if (value.is_object()) m.entries_ = value;
    return m;
}

std::vector<std::string> LayoutMap::ids() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (auto it = entries_.begin(); it != entries_.end(); ++it) out.push_back(it.key());
    return out;
}

std::optional<LayoutRecord> LayoutMap::record(const std::string& id) const {
    const auto it = entries_.find(id);
    if (it == entries_.end() || !it->is_object()) return std::nullopt;
    return LayoutRecord::from_json(*it);
}

// Indexing with an unknown id inserts a null entry, which write_into() then turns into an object;
// a known id is updated where it stands.
void LayoutMap::set_record(const std::string& id, const LayoutRecord& record) { record.write_into(entries_[id]); }

bool LayoutMap::erase(const std::string& id) { return entries_.erase(id) > 0; }

DeckProp DeckProp::from_json(const json& object) {
    DeckProp p;
    if (!object.is_object()) return p;
    // The whole object is kept so that to_json() can start from it and overwrite the five known
    // keys. Keys this class does not know thus survive loading and saving.
    p.stored = object;
    p.id = text_or_empty(object, "id");
    p.kind = text_or_empty(object, "kind");
    p.rel_x = number_or(object, "rel_x", 0.5);
    p.rel_y = number_or(object, "rel_y", 0.5);
    p.rel_w = number_or(object, "rel_w", 0.1);
    return p;
}

json DeckProp::to_json() const {
    json out = stored.is_object() ? stored : json::object();
    out["id"] = id;
    out["kind"] = kind;
    out["rel_x"] = rel_x;
    out["rel_y"] = rel_y;
    out["rel_w"] = rel_w;
    return out;
}

json DeckDesign::to_json() const {
    json props_json = json::array();
    for (const auto& p : props) props_json.push_back(p.to_json());
    return json{{"deck", deck}, {"button_ids", button_ids}, {"props", std::move(props_json)}};
}

// --- the store ---

DeckStore::DeckStore(const fs::path& assets_folder) : assets_(_resolve_assets_dir(assets_folder)) {}

fs::path DeckStore::decks_dir() { return vx::decks_dir(); }

// The result can be valid JSON of any type, such as an array or a number, so callers check for an
// object before they look up keys.
json DeckStore::_safe_read_json(const fs::path& path, const json& fallback) {
    if (path.empty()) return fallback;
    JsonLoad loaded = _safe_load_json(path);
    return loaded.ok ? std::move(loaded.value) : fallback;
}

bool DeckStore::_safe_write_json(const fs::path& path, const json& data, int indent, std::string* error) {
    if (path.empty()) {
        if (error) *error = "no path";
        return false;
    }
    // Turns exceptions of the write into a false return with their text, so callers need no try
    // block of their own.
    try {
        // The write keeps a copy of a file that does not parse as the object it replaces.
        write_json_file(path, data, indent);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

// Callers must test the result for empty before appending a file name: an empty path joined with
// "layout.json" would name a file in the working folder.
fs::path DeckStore::_deck_dir(std::string_view name) const {
    const std::string n = trim(name);
    if (!is_safe_deck_name(n)) return {};
    return decks_dir() / from_utf8(n);
}

fs::path DeckStore::_deck_background_path(std::string_view name) const {
    const fs::path dir = _deck_dir(name);
    if (dir.empty()) return {};
    for (const auto bg : BACKGROUND_NAMES) {
        std::error_code ec;
        const fs::path p = dir / std::string(bg);
        // Only a regular file counts, so a folder that happens to be called background.png is
        // passed over and the next name is tried.
        if (fs::is_regular_file(p, ec)) return p;
    }
    return {};
}

std::vector<std::string> DeckStore::_list_decks() const {
    std::vector<std::string> out;
    for (const auto& d : TEMPLATES()) out.push_back(d.name);
    std::vector<std::string> folders;
    try {
        std::error_code ec;
        for (fs::directory_iterator it(decks_dir(), ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code dir_ec;
            if (!it->is_directory(dir_ec)) continue;
            const std::string name = trim(utf8(it->path().filename()));
            // Built-in names are already in the list; a folder of that name overrides their files
            // and is not a deck of its own.
            if (name.empty() || builtin_deck(name)) continue;
            folders.push_back(name);
        }
    } catch (const std::exception&) {
        // A folder name that cannot be converted ends the listing with what was found.
        folders.clear();
    }
    // Byte order of UTF-8 text equals code-point order, so a plain string sort is enough. Names
    // are compared after trimming, so two folders can yield the same name; unique() needs the
    // sorted order to drop the repeat.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    out.insert(out.end(), folders.begin(), folders.end());
    return out;
}

std::string DeckStore::_load_layout_config() const {
    json choice = _safe_read_json(deck_config_file(), json::object());
    // The older file is consulted only when the newer one gives no object or an empty one. A newer
    // file with other keys but no deck name leads to "Vyra" instead.
    if (!choice.is_object() || choice.empty()) {
        const json older = _safe_read_json(assets_ / "layout_config.json", json::object());
        if (older.is_object()) choice = older;
    }
    if (!choice.is_object()) return std::string(VYRA_DECK);
    // Both keys are tried in whichever file was read. The first non-empty text settles it:
    // {"deck": "", "template": "4P"} gives "4P", but {"deck": "a/b", "template": "4P"} gives
    // "Vyra" because the refused name ends the search.
    for (const char* key : {"deck", "template"}) {
        const auto it = choice.find(key);
        if (it == choice.end() || !it->is_string()) continue;
        const std::string name = trim(it->get<std::string>());
        if (name.empty()) continue;
        return is_safe_deck_name(name) ? name : std::string(VYRA_DECK);
    }
    return std::string(VYRA_DECK);
}

bool DeckStore::_save_layout_config(const std::string& deck, const std::string& template_name,
                                    std::string* error) const {
    // Both files are conveniences for the next start; a read-only assets
    // folder keeps its old file.
    const bool saved = _safe_write_json(deck_config_file(), json{{"deck", deck}}, 2, error);
    _safe_write_json(assets_ / "layout_config.json", json{{"template", template_name}}, 2);
    return saved;
}

fs::path DeckStore::builtin_picture(const BuiltinDeck& deck) const {
    return _resolve_asset_image(assets_, deck.pictures);
}

fs::path DeckStore::vyra_layout_path() const {
    const fs::path own = _deck_dir(VYRA_DECK) / "layout.json";
    if (path_exists(own)) return own;
    return assets_ / builtin_deck(VYRA_DECK)->layout_file;
}

DeckSelection DeckStore::_select_deck(std::string_view name) const {
    std::string n = trim(name);
    if (n.empty()) n = VYRA_DECK;
    DeckSelection s;
    if (const BuiltinDeck* b = builtin_deck(n)) {
        const fs::path dir = _deck_dir(n);
        s.deck = n;
        s.template_name = n;
        s.custom = false;
        s.picture = _deck_background_path(n);
        if (s.picture.empty()) s.picture = builtin_picture(*b);
        // Picture and layout are overridden separately. For "4P" the layout is read from
        // decks/4P/layout.json if present, else from layout_4p.json in the assets folder, but it
        // is written to decks/4P in both cases.
        s.layout_read_paths = {dir / "layout.json", assets_ / b->layout_file};
        s.layout_write_path = dir / "layout.json";
        s.design_path = dir / "design.json";
    } else {
        const fs::path dir = _deck_dir(n);
        // A refused name or a folder that is gone selects "Vyra". That name is built in and takes
        // the other branch, so the call recurses only once.
        if (dir.empty() || !is_dir(dir)) return _select_deck(VYRA_DECK);
        s.deck = n;
        s.template_name = VYRA_DECK;
        s.custom = true;
        s.picture = _deck_background_path(n);
        if (s.picture.empty()) {
            // A listed folder without a picture is still that deck: Vyra's
            // picture stands in, and its edits are saved into its own folder.
            s.stand_in_picture = true;
            s.picture = builtin_picture(*builtin_deck(VYRA_DECK));
        }
        s.layout_read_paths = {dir / "layout.json"};
        s.layout_write_path = dir / "layout.json";
        s.design_path = dir / "design.json";
    }
    // Must come after design_path is set. The selection still holds the default ids here, and they
    // remain in force when the design file offers no usable list.
    s.button_ids = _load_existing_design(s).button_ids;
    return s;
}

DeckDesign DeckStore::_load_existing_design(const DeckSelection& selection) const {
    DeckDesign d;
    // The deck name comes from the selection, so a "deck" value in the file, perhaps left from a
    // copied folder, is not used.
    d.deck = selection.deck;
    d.button_ids = selection.button_ids;
    if (selection.design_path.empty()) return d;
    const json file = _safe_read_json(selection.design_path, json::object());
    if (!file.is_object()) return d;
    if (const auto it = file.find("button_ids"); it != file.end() && it->is_array() && !it->empty()) {
        // The list is taken whole or not at all: a single entry that is not text would make the
        // conversion below throw, so ["P1_A", 5] leaves the selection's ids in place.
        const bool all_text = std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_string(); });
        if (all_text) d.button_ids = it->get<std::vector<std::string>>();
    }
    if (const auto it = file.find("props"); it != file.end() && it->is_array()) {
        for (const auto& p : *it)
            if (p.is_object()) d.props.push_back(DeckProp::from_json(p));
    }
    return d;
}

LayoutMap DeckStore::load_existing_layout(const DeckSelection& selection) const {
    fs::path path = selection.layout_write_path;
    for (const auto& p : selection.layout_read_paths) {
        // The first existing file is the one read, even if it does not parse; the result is then
        // an empty layout and the next path is not tried. If none exists, the write path is read
        // and gives an empty layout too.
        if (path_exists(p)) {
            path = p;
            break;
        }
    }
    return LayoutMap::from_json(_safe_read_json(path, json::object()));
}

DeckFolder DeckStore::checked_deck_dir(std::string_view name) const {
    DeckFolder out;
    const fs::path dir = _deck_dir(name);
    if (dir.empty()) {
        out.error = "Invalid deck name.";
        return out;
    }
    std::error_code ec1, ec2;
    // Canonical paths resolve links, so a deck folder that is a link to a place elsewhere has a
    // different parent and is refused. The weak form also accepts a folder that does not exist
    // yet, which a new deck needs.
    const fs::path parent = fs::weakly_canonical(dir, ec1).parent_path();
    const fs::path decks = fs::weakly_canonical(decks_dir(), ec2);
    if (ec1 || ec2 || parent != decks) {
        out.error = "Invalid deck name.";
        return out;
    }
    // Returns the path as _deck_dir() built it, not the canonical one, because save_layout()
    // compares it with the selection's paths piece by piece.
    out.path = dir;
    return out;
}

std::optional<std::string> DeckStore::write_layout(std::string_view deck, const LayoutMap& layout,
                                                   LayoutIndent indent) const {
    const DeckFolder folder = checked_deck_dir(deck);
    if (!folder) return folder.error;
    std::string error;
    if (!_safe_write_json(folder.path / "layout.json", layout.to_json(), static_cast<int>(indent), &error))
        return error;
    return std::nullopt;
}

std::optional<std::string> DeckStore::save_layout(const DeckSelection& selection, const LayoutMap& layout,
                                                  const DeckDesign& design) const {
    const DeckFolder folder = checked_deck_dir(selection.deck);
    if (!folder) return folder.error;
    // The paths of a selection always lie in its deck folder; anything else
    // is a selection this store did not make.
    if (selection.layout_write_path != folder.path / "layout.json") return std::string("Invalid deck name.");
    std::string error;
    // The layout goes first and a failure stops the save. If the design fails afterwards, the new
    // layout is already on disk and the returned error concerns the design alone.
    if (!_safe_write_json(selection.layout_write_path, layout.to_json(), static_cast<int>(LayoutIndent::save), &error))
        return error;
    DeckDesign d = design;
    d.deck = selection.deck;
    // A selection whose design path is not the one in this folder has its design skipped without
    // an error; the layout and the deck choice are still saved.
    if (selection.design_path == folder.path / "design.json" && !_save_design(selection.design_path, d, &error))
        return error;
    // The result is ignored on purpose of the contract: layout and design are saved by now, and a
    // failed choice file only affects which deck is picked at the next start.
    _save_layout_config(selection.deck, selection.template_name);
    return std::nullopt;
}

bool DeckStore::_save_design(const fs::path& design_path, const DeckDesign& design, std::string* error) const {
    if (design_path.empty()) {
        if (error) *error = "no path";
        return false;
    }
    json out = design.to_json();
    try {
        // The "native_size" taken over is the one in the file this write replaces.
        FileWriteLock lock(design_path);
        const json existing = _safe_read_json(design_path, json::object());
        // The design's own JSON has just three keys and replaces the whole file, so without this
        // copy "native_size" would be lost at each save.
        if (existing.is_object() && existing.contains("native_size")) out["native_size"] = existing["native_size"];
        return _safe_write_json(design_path, out, 2, error);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

VirtualDeckChoice DeckStore::virtual_deck_choice() const {
    const std::string name = _load_layout_config();
    VirtualDeckChoice c;
    if (const BuiltinDeck* b = builtin_deck(name)) {
        c.deck_name = name;
        c.picture = _deck_background_path(name);
        if (c.picture.empty()) c.picture = builtin_picture(*b);
        const fs::path own = _deck_dir(name) / "layout.json";
        // Unlike _select_deck(), which hands over a list of paths to try, this settles on one
        // path, so the check for the deck's own layout happens here.
        c.layout_path = path_exists(own) ? own : assets_ / b->layout_file;
        return c;
    }
    const fs::path dir = _deck_dir(name);
    const fs::path bg = _deck_background_path(name);
    if (!bg.empty()) {
        c.deck_name = name;
        c.picture = bg;
        // A deck with its own picture keeps its own layout path even if the file is missing;
        // Vyra's button places belong to another picture.
        c.layout_path = dir / "layout.json";
        return c;
    }
    c.picture = builtin_picture(*builtin_deck(VYRA_DECK));
    if (!dir.empty() && is_dir(dir)) {
        // The designer edits a listed folder without a picture as that deck
        // over Vyra's picture; show it the same way.
        c.deck_name = name;
        const fs::path own = dir / "layout.json";
        c.layout_path = path_exists(own) ? own : vyra_layout_path();
        return c;
    }
    // The chosen deck has no folder any more, so the name falls back to Vyra together with the
    // layout, and the result names the deck that is really shown.
    c.deck_name = VYRA_DECK;
    c.layout_path = vyra_layout_path();
    return c;
}

}  // namespace vx::app

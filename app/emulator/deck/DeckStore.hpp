#pragma once
// The deck folders and their files, for the virtual deck and the layout
// designer alike. A deck is a picture of a control deck plus the places of its
// lit buttons; it lives in the data folder's "decks" folder under its name:
//
//   decks/<name>/background.png | .jpg | .jpeg   first present one counts
//   decks/<name>/layout.json    {"P1_A": {"rel_x": 0.2, "rel_y": 0.6, "rel_r": 0.02,
//                                         "label_type": "BELOW", "led_enabled": true}, ...}
//   decks/<name>/design.json    {"deck": "<name>", "button_ids": [...], "props": [...]}
//   config/deck_config.json     {"deck": "<name>"}
//   <assets>/layout_config.json {"template": "Vyra" | "4P"}   (older choice file)
//
// Two decks are built in ("Vyra", "4P"): their pictures and layouts are files
// of the assets folder, and a deck folder of the same name overrides either.
// Widget-free: pictures are QtGui images.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "vx/json_io.hpp"

namespace vx::app {

namespace fs = std::filesystem;

inline constexpr std::string_view VYRA_DECK = "Vyra";

struct BuiltinDeck {
    std::string name;
    std::vector<std::string> pictures;  // assets folder, tried in order
    std::string layout_file;            // assets folder
    int recommended_width;
    int recommended_height;
};

// "Vyra", then "4P".
const std::vector<BuiltinDeck>& TEMPLATES();
// The built-in deck of exactly that name (case counts), or nullptr.
const BuiltinDeck* builtin_deck(std::string_view name);

inline constexpr std::array<std::string_view, 22> DEFAULT_BUTTON_IDS{
    "P1_A", "P1_B", "P1_C", "P1_X", "P1_Y", "P1_Z", "P2_A", "P2_B",      "P2_C",      "P2_X",      "P2_Y",
    "P2_Z", "REWIND", "P1_START", "MENU", "P2_START", "REWIND_ALT", "TRACKBALL", "L_FLIPPER", "L_NUDGE", "R_FLIPPER",
    "R_NUDGE"};
std::vector<std::string> default_button_ids();

inline constexpr std::array<std::string_view, 3> BACKGROUND_NAMES{"background.png", "background.jpg",
                                                                  "background.jpeg"};

// "NONE", "INSIDE", "ABOVE" or "BELOW" by the id's text.
std::string _default_label_type(std::string_view id);
bool _default_led_enabled(std::string_view id);

// Letters, digits (any script) and single blanks; possibly empty.
std::string _sanitize_deck_dir_name(std::string_view name);

// A deck name that may become a folder name: one path component, not empty,
// no separator, not "." or "..", no root or drive.
bool is_safe_deck_name(std::string_view name);

// Relative folders are looked up beside the program, in the working folder
// and as given; the first existing folder wins, else the first candidate.
fs::path _resolve_assets_dir(const fs::path& folder);
// The first name that exists inside the assets folder or as a path of its
// own; else the first name inside the assets folder.
fs::path _resolve_asset_image(const fs::path& assets, const std::vector<std::string>& names);

// Opens a picture by its content, whatever its file name says; a null image
// when the file is missing or does not decode.
QImage open_picture(const fs::path& path);
// The size a picture file declares, without decoding it (invalid when unreadable).
QSize picture_size(const fs::path& path);

// One entry of layout.json. Reading is tolerant (missing or non-numeric
// numbers are 0); writing changes only these keys of the stored object.
struct LayoutRecord {
    double rel_x = 0.0;
    double rel_y = 0.0;
    double rel_r = 0.0;
    std::optional<std::string> label_type;  // as stored; nothing when missing
    bool led_enabled = true;
    std::string label;  // empty: absent

    static LayoutRecord from_json(const json& entry);
    // Sets the record's keys into `entry` (an object; other keys stay where
    // they are), removing "label" when it is empty.
    void write_into(json& entry) const;
};

// layout.json as read: button id to entry, in file order, entries that are
// not objects included (they are kept and written back, never drawn).
class LayoutMap {
public:
    LayoutMap() = default;
    static LayoutMap from_json(const json& value);  // a non-object gives an empty map

    const json& to_json() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    bool contains(const std::string& id) const { return entries_.contains(id); }
    std::vector<std::string> ids() const;
    // The record of an entry that is an object.
    std::optional<LayoutRecord> record(const std::string& id) const;
    // Adds the id at the end or updates its object in place.
    void set_record(const std::string& id, const LayoutRecord& record);
    bool erase(const std::string& id);

private:
    json entries_ = json::object();
};

// A decorative control of design.json; other keys of the stored object stay.
struct DeckProp {
    std::string id;
    std::string kind;  // "JOYSTICK", "SPINNER" or "LED_SCREEN"
    double rel_x = 0.5;
    double rel_y = 0.5;
    double rel_w = 0.1;
    json stored = json::object();

    static DeckProp from_json(const json& object);
    json to_json() const;
};

struct DeckDesign {
    std::string deck;
    std::vector<std::string> button_ids = default_button_ids();
    std::vector<DeckProp> props;

    json to_json() const;
};

// What the designer edits after choosing a deck.
struct DeckSelection {
    std::string deck;                   // current deck
    std::string template_name;          // "Vyra" or "4P"
    bool custom = false;
    bool stand_in_picture = false;      // a custom deck without a background shows Vyra's picture
    fs::path picture;
    std::vector<fs::path> layout_read_paths;
    fs::path layout_write_path;
    fs::path design_path;
    std::vector<std::string> button_ids = default_button_ids();
};

// What the virtual deck shows.
struct VirtualDeckChoice {
    std::string deck_name;
    fs::path picture;
    fs::path layout_path;
};

// A deck folder that an operation may change, or the reason it may not.
struct DeckFolder {
    fs::path path;       // empty when refused
    std::string error;   // "Invalid deck name." when refused
    explicit operator bool() const { return !path.empty(); }
};

enum class LayoutIndent { save = 4, new_deck = 2 };

class DeckStore {
public:
    // `assets_folder` is resolved by _resolve_assets_dir.
    explicit DeckStore(const fs::path& assets_folder = "assets");

    const fs::path& assets_dir() const { return assets_; }
    static fs::path decks_dir();

    // Tolerant read: the default for an empty path, a missing file or one
    // that does not read or parse.
    static json _safe_read_json(const fs::path& path, const json& fallback = json::object());
    // Indent 2 (or as given), parent folder created; an existing file that
    // does not parse is backed up first. False on any failure (error filled).
    static bool _safe_write_json(const fs::path& path, const json& data, int indent = 2,
                                 std::string* error = nullptr);

    // The deck folder of a trimmed, safe name; empty otherwise.
    fs::path _deck_dir(std::string_view name) const;
    fs::path _deck_background_path(std::string_view name) const;
    // Built-in names, then the sub-folders of the decks folder in code-point
    // order, built-in names left out.
    std::vector<std::string> _list_decks() const;

    // The deck named by deck_config.json, else by the older choice file, else
    // "Vyra"; a name that could not be a folder name gives "Vyra".
    std::string _load_layout_config() const;
    // {"deck": deck} then {"template": template}, both written whatever the
    // other gives. Whether the deck choice was written (error filled); the
    // older file's failure is no one's concern (a read-only assets folder).
    bool _save_layout_config(const std::string& deck, const std::string& template_name,
                             std::string* error = nullptr) const;

    // The designer's reading of a deck.
    DeckSelection _select_deck(std::string_view name) const;
    DeckDesign _load_existing_design(const DeckSelection& selection) const;
    LayoutMap load_existing_layout(const DeckSelection& selection) const;

    // The folder an operation may change: the name is safe and the folder's
    // canonical parent is the canonical decks folder. Nothing is created.
    DeckFolder checked_deck_dir(std::string_view name) const;

    // SAVE: layout (indent 4), then design, then the deck choice. Nothing is
    // written when the folder is refused or the layout write fails, nor the
    // choice when the design write fails; the error text is returned
    // ("Invalid deck name." or the write's failure).
    std::optional<std::string> save_layout(const DeckSelection& selection, const LayoutMap& layout,
                                           const DeckDesign& design) const;
    // The layout alone into a checked deck folder (the wizard and NEW DECK use indent 2).
    std::optional<std::string> write_layout(std::string_view deck, const LayoutMap& layout,
                                            LayoutIndent indent) const;
    // design.json (indent 2) with exactly "deck", "button_ids" and "props",
    // keeping an existing "native_size" (the deck viewer reads it). False on
    // any failure (error filled).
    bool _save_design(const fs::path& design_path, const DeckDesign& design, std::string* error = nullptr) const;

    // The virtual deck's reading of the deck choice.
    VirtualDeckChoice virtual_deck_choice() const;

private:
    fs::path builtin_picture(const BuiltinDeck& deck) const;
    fs::path vyra_layout_path() const;

    fs::path assets_;
};

}  // namespace vx::app

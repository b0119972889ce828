#pragma once
// The data side of the standalone game manager window: its own copy of the
// game database, the game catalog merged into the rows of its list, the
// filter and the sort, the editor's values, and the save and profile actions.
// Widget-free: the window shows these values and forwards its controls here,
// and tests drive it without a window.
//
// The window writes the whole database (indent 4, ASCII, no final line feed).
// Other writers (the main window, the GAME MANAGER tab) save the same file
// from copies of their own, so before it writes, the window re-reads the file
// when its time stamp or size changed since the window last read or wrote it,
// and puts only its own changes (saved, created, duplicated and deleted keys)
// onto what it found.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quessel_csv.hpp"
#include "quessel_module.hpp"
#include "quessel_prompts.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

class QuesselPreview;

// One line of the game list.
struct LibraryRow {
    std::string _title;
    std::string _developer;
    std::string _year;
    std::string _platforms;
    std::string _genres;
    std::string _rec_platform;
    std::string _rank;
    std::string _rom_key;
    std::string _profile;  // "NONE", "FULL", "CONTROLS" or "META"
    // Where the row came from: a catalog row (its index), else the database
    // record under _rom_key.
    std::optional<std::size_t> catalog_index;

    // The text shown in a list column (ids of vxgm::LIST_COLUMNS).
    const std::string& field(std::string_view column_id) const;
};

// What the editor holds; the window's widgets show and change these.
struct EditorValues {
    std::string controller_mode = "ARCADE_PANEL";
    std::string lighting_policy = "AUTO";
    std::string default_fx = "NONE";
    bool use_default_fx = false;
    std::string vendor;
    std::array<bool, 4> fx{};  // in the order of vxgm::FX_ROWS
    int speed_tenths = 10;     // the slider: 1..50, i.e. 0.1 to 5.0
    std::array<std::string, vxgm::LED_NAMES.size()> primary;
    std::array<std::string, vxgm::LED_NAMES.size()> secondary;  // used for the player buttons only

    double speed() const { return speed_tenths / 10.0; }
};

// The eight values of the details panel ("—" for an empty value).
struct Details {
    std::string title, vendor_dev, year, genre, platform_rec, rank, rom_key, status;
};

class QuesselData {
public:
    struct Paths {
        std::filesystem::path base_dir;
        std::filesystem::path db_path;
        std::filesystem::path csv_path;
    };
    // The locations of the running application (migration included).
    static Paths default_paths();

    // Loads the database and the catalog. `preview` may be null (no deck).
    QuesselData(QuesselPrompts& prompts, QuesselPreview* preview, Paths paths = default_paths());

    // The window makes its client after loading the data.
    void set_preview(QuesselPreview* preview) { preview_ = preview; }

    // Called after every rebuild or sort of the listed rows.
    std::function<void()> list_changed;

    const Paths& paths() const { return paths_; }
    const std::filesystem::path& write_path() const { return write_path_; }

    json load_db();
    vxgm::Catalog load_csv();
    const json& db() const { return db_; }
    const vxgm::Catalog& catalog() const { return catalog_; }

    std::vector<LibraryRow> _get_library_rows() const;
    LibraryRow _row_from_csv(const json& row) const;
    LibraryRow _row_from_db(const std::string& rom_key) const;
    std::string _profile_status_text(const std::string& rom_key) const;

    // The list: every row, and the positions listed in their shown order.
    void set_search_text(std::string text) { search_ = std::move(text); }
    const std::string& search_text() const { return search_; }
    void refresh_list();
    const std::vector<LibraryRow>& rows() const { return rows_; }
    const std::vector<std::size_t>& listed() const { return listed_; }
    void sort_tree(std::string_view column_id);
    // Whether the next sort by the column goes from high to low.
    bool sort_descending_next(std::string_view column_id) const;

    // Selection (an index into rows(), or nothing). Loading a row into the
    // editor also takes the snapshot and puts the stored colours, when there
    // are any, on the deck.
    void select(std::optional<std::size_t> row);
    std::optional<std::size_t> selected() const { return selected_; }
    void on_select(std::size_t row);
    Details _update_details() const;
    bool selected_has_record() const;

    const std::string& current_rom() const { return current_rom_; }
    const std::optional<json>& _last_saved_snapshot() const { return snapshot_; }

    // Editor values and their rules.
    EditorValues& editor() { return editor_; }
    const EditorValues& editor() const { return editor_; }
    bool arcade_mode() const { return editor_.controller_mode == "ARCADE_PANEL"; }
    void set_controller_mode(const std::string& mode) { editor_.controller_mode = mode; }
    void set_lighting_policy(const std::string& policy);
    void set_use_default_fx(bool on);
    void reset_swatches();
    // The colour chooser for one swatch (refused outside ARCADE_PANEL); a
    // picked primary goes to the deck. Whether a colour was taken.
    bool pick_color(std::size_t led, bool secondary);

    json _collect_controls_from_ui() const;
    json _blank_profile_entry() const;
    std::optional<std::string> _selected_fx_animation() const;

    // Buttons.
    void save_game();
    void create_profile_from_defaults();
    // Puts the snapshot back into the editor (and on the deck); the caller
    // closes the window afterwards.
    void cancel_changes();
    void apply_to_hw();
    void all_off();

    // Context menu, on the selected row's ROM key.
    void context_create_profile();
    void context_duplicate_profile();
    void context_export_profile();
    void context_delete_profile();

private:
    struct FileStamp {
        bool exists = false;
        std::filesystem::file_time_type mtime{};
        std::uintmax_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stamp_of(const std::filesystem::path& path);

    const json* record_of(const std::string& rom_key) const;
    LibraryRow catalog_row(const json& row) const;  // without the status
    std::string selected_key() const;
    void load_editor_from(const json& record, const std::string& developer);
    json fx_map() const;
    json profile_choices(json profile) const;
    void touch(const std::string& rom_key);
    // The database in its file form. Each record's text is kept from the last
    // write (or the load) until the record changes, so that saving one game
    // of a large database does not write every record out anew.
    void build_chunks();
    const std::string& file_text();
    // Writes the whole database (merging another writer's changes first);
    // shows the error box and gives false on failure.
    bool write_db();

    QuesselPrompts& prompts_;
    QuesselPreview* preview_;
    Paths paths_;
    std::filesystem::path write_path_;

    json db_ = json::object();
    vxgm::Catalog catalog_;
    std::vector<std::string> touched_;  // keys changed in memory since the last write
    std::unordered_map<std::string, std::string> chunks_;  // ROM key -> the record's file form
    std::string file_buffer_;
    FileStamp known_;                   // the write path as the window last read or wrote it
    bool keep_unreadable_ = false;      // the file did not load: keep a copy before replacing it

    std::vector<LibraryRow> rows_;
    std::vector<std::size_t> listed_;
    std::string search_;
    std::vector<std::pair<std::string, bool>> descending_;  // per column: the next sort's direction
    std::optional<std::size_t> selected_;

    std::string current_rom_;
    std::string current_developer_;
    std::optional<json> snapshot_;
    EditorValues editor_;
};

}  // namespace vx::app

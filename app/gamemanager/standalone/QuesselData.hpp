#pragma once
// The data side of the standalone game manager window: its own copy of the
// game database, the game catalog merged into the rows of its list, the
// filter and the sort, the editor's values, and the save and profile actions.
// Widget-free: the window shows these values and forwards its controls here,
// and tests drive it without a window.
//
// The records are the game catalogue's: opened from the main window, the
// window reads the application's one catalogue, so the main window's tabs
// and this window never hold two copies; started alone it has a catalogue of
// its own. What the window changes in memory only (Create, Duplicate and
// Delete Profile) is its own, kept beside the catalogue's records, until a
// write (UPDATE DB, CREATE PROFILE) hands it to the catalogue; CANCEL and
// closing the window drop it. The catalogue writes the file, keeping what
// another program saved meanwhile.

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game_catalogue.hpp"
#include "quessel_csv.hpp"
#include "quessel_module.hpp"
#include "quessel_prompts.hpp"
#include "save_queue.hpp"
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

    // Loads the catalog, and the database unless `games` (the application's
    // catalogue, not owned) already holds it. `preview` may be null (no deck).
    // Writes run on `saves` (which `games` outlives), without one at once.
    QuesselData(QuesselPrompts& prompts, QuesselPreview* preview, Paths paths = default_paths(),
                GameCatalogue* games = nullptr, SaveQueue* saves = nullptr);
    ~QuesselData();

    // The window makes its client after loading the data.
    void set_preview(QuesselPreview* preview) { preview_ = preview; }

    // Called after every rebuild or sort of the listed rows.
    std::function<void()> list_changed;

    const Paths& paths() const { return paths_; }
    std::filesystem::path write_path() const;

    vxgm::Catalog load_csv();
    // The catalogue's records, without this window's changes not yet written.
    const GameRecords& db() const { return games_->db(); }
    GameCatalogue& games() { return *games_; }
    // The record of `rom_key` as this window sees it (its own changes over
    // the catalogue's records); nullptr for none.
    const json* record(const std::string& rom_key) const { return record_of(rom_key); }
    // Whether the window holds changes no write has handed on yet.
    bool has_unwritten_changes() const { return !pending_.empty(); }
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
    const json* record_of(const std::string& rom_key) const;
    LibraryRow catalog_row(const json& row) const;  // without the status
    std::string selected_key() const;
    void load_editor_from(const json& record, const std::string& developer);
    json fx_map() const;
    json profile_choices(json profile) const;
    // Hands this window's changes to the catalogue, one operation each, and
    // then `then`; the error box on a failure, and `then` never.
    void write_db(std::function<void()> then);
    // One operation of the catalogue, its waiting and failure told here;
    // `written` hears it went (or met another writer's fields).
    void write_operation(RecordChange change, bool remove, std::function<void(GameCatalogue::ChangeResult&)> written);
    // One operation, asking of each field another writer changed too
    // (`round`: the rounds asked so far), and then `then`.
    void write_change(RecordChange change, int round, std::function<void()> then);
    // The record fields the editor shows, as UPDATE DB writes them.
    json editor_form() const;

    QuesselPrompts& prompts_;
    QuesselPreview* preview_;
    Paths paths_;

    std::unique_ptr<GameCatalogue> own_games_;  // started alone
    GameCatalogue* games_ = nullptr;
    SaveQueue* saves_ = nullptr;
    // Expires with the window's data: a write that comes back later looks here.
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
    // This window's changes not yet written: ROM key -> its record, or
    // nothing for a record deleted here.
    std::map<std::string, std::optional<json>> pending_;
    vxgm::Catalog catalog_;

    std::vector<LibraryRow> rows_;
    std::vector<std::size_t> listed_;
    std::string search_;
    std::vector<std::pair<std::string, bool>> descending_;  // per column: the next sort's direction
    std::optional<std::size_t> selected_;

    std::string current_rom_;
    std::string current_developer_;
    std::optional<json> snapshot_;
    bool had_record_ = false;  // the game had a record when it was picked
    json loaded_form_;         // editor_form() then
    EditorValues editor_;
};

}  // namespace vx::app

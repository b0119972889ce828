#pragma once
// The GAME MANAGER tab: the GAME LIBRARY list of catalogue titles, the record
// EDITOR with its EVENTS card and action row (LOAD DB, SAVE DB, SAVE CHANGES,
// DELETE GAME), and the WORKSPACE notebook (Profile, Event Assignments,
// Button Maps + Preview). Its services also carry the VEXILON panel's SAVE
// MAP, EXPORT and IMPORT and the profile apply.
//
// The editor's values live in one map of field key -> text (gm_editor.hpp
// holds the rules); the widgets show it and write edits back. The workspace's
// boxes of event assignment, the button-map grid and the map preview come
// from files of their own as GmWorkspacePart objects, each given its frame.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The widget types kept in guarded pointers, so that every user of the
// header (the tab table too) can convert them.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include "AppTab.hpp"
#include "game_list_model.hpp"
#include "record_change.hpp"
#include "seams.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

class GameManagerTab;
class ModernButton;

// A box of the workspace built by its own file. The tab builds every part
// after its own widgets and tells each of the record it shows.
class GmWorkspacePart {
public:
    virtual ~GmWorkspacePart() = default;
    // Builds into the tab's frames (quick_assign_frame(), ...).
    virtual void build(GameManagerTab& tab) = 0;
    // A record was loaded into the editor (the stored record, or an empty
    // object for a game without one): lists, previews, the grid.
    virtual void record_loaded(const std::string& rom_key, const json& record) { (void)rom_key, (void)record; }
    // NEW GAME or DELETE GAME cleared the editor.
    virtual void record_cleared() {}
    // The button-map, animation and event lists are to be read again.
    virtual void refresh_reference_lists() {}
    // The grid's colours follow the LED state.
    virtual void sync_button_colors() {}
};

class GameManagerTab : public AppTab, public GameManagerServices {
public:
    explicit GameManagerTab(TabHost& host);
    ~GameManagerTab() override;
    void build(QWidget* frame) override;

    // --- the tab's operations; those marked override are its GameManagerServices ---
    void gm_new_game() override;
    void gm_save_changes() override;
    void gm_reload_db();
    bool has_game_list() const override { return gm_list_ != nullptr; }
    bool has_editor_fields() const override { return built_; }
    bool has_gm_field(const std::string& key) const override;
    void set_gm_field(const std::string& key, const std::string& value) override;
    void set_override_enabled(bool on) override;
    void set_gm_selected_rom(const std::string& rom) override { gm_selected_rom_ = rom; }
    void _gm_sync_button_assignment_colors();
    GameListView* gm_listbox() override { return gm_list_; }
    // The search emptied without its key handler.
    void clear_gm_search();
    // Highlights the game `rom` as a selection does (the search emptied when
    // it hides the game); with `trigger_handler` _on_gm_select loads it.
    // Whether the list has the game.
    bool select_listed_game(const std::string& rom, bool trigger_handler);
    void _refresh_gm_list(bool autoselect = true);
    // The highlighted game loaded into the editor (it announces nothing).
    void _on_gm_select();
    // A picked game (AppEvents::game_selected) highlighted in the title list
    // and its carried record loaded into the editor.
    void show_selected_game(const std::string& rom, const json& record);
    // The pick of the highlighted game (a click, a search's first match).
    void _gm_pick();
    // As typing the text does: the list is refilled and its first game loaded.
    void set_gm_search(const std::string& text);

    void gm_delete_game();
    // Runs DELETE GAME; no control invokes it.
    void gm_delete_override() { gm_delete_game(); }
    void _gm_refresh_reference_lists();

    // --- the editor, for the workspace parts and tests ---
    TabHost& host() { return host_; }
    // The text of a field ("" for a key the editor does not have).
    std::string gm_field(const std::string& key) const;
    const json& gm_fields() const { return fields_; }
    const std::optional<std::string>& gm_selected_rom() const { return gm_selected_rom_; }
    bool override_enabled() const;
    std::string event_details() const;
    std::string count_line() const;
    QLineEdit* gm_search() const { return gm_search_; }
    QCheckBox* override_check() const { return override_check_; }
    // A button by caption ("SAVE CHANGES", ...), or nullptr.
    ModernButton* button(const std::string& caption) const;
    // The widget showing a field, or nullptr (hidden fields have none).
    QWidget* field_widget(const std::string& key) const;

    // Frames the workspace parts build into (empty until they do).
    QWidget* quick_assign_frame() const { return quick_assign_frame_; }
    QWidget* event_assignment_frame() const { return event_assignment_frame_; }
    QWidget* button_map_frame() const { return button_map_frame_; }
    QWidget* map_preview_frame() const { return map_preview_frame_; }
    QTabWidget* workspace() const { return workspace_; }

private:
    QFrame* card(QWidget* parent, const std::string& name);
    ModernButton* make_button(QWidget* parent, const std::string& caption, int width, const std::string& bg,
                              const std::string& fg, std::function<void()> action);
    void build_library_card(QWidget* card);
    QWidget* build_editor_card(QWidget* parent);
    QWidget* build_events_card(QWidget* parent);
    void build_workspace(QWidget* card);
    QWidget* build_profile_page();
    // Shows `fields_` in the widgets.
    void show_fields();
    void show_details(const std::string& text);
    // The selected game is gone: nothing highlighted, the editor empty, and
    // a search that now finds nothing emptied.
    void show_no_game();
    // Selects the list line of the game `rom` alone, shows it and loads it.
    void select_and_load(const std::string& rom);
    // The editor shows `record` of the game `rom` (its row for the catalogue
    // texts); the keymap library is read again first, unless a save reloads.
    void load_into_editor(const CatalogRow& row, const std::string& rom, const json& record);
    bool reloading_saved_ = false;
    void show_count_line();
    void handler(const char* what, const std::function<void()>& work);
    // After a write of the records `keys` (empty: any record): an editor
    // without unsaved edits shows its game's new record at once, one with
    // edits keeps them; a game gone from the catalogue's rows leaves the
    // editor, and a game that never had a record stays.
    void follow_record_change(const std::vector<std::string>& keys);
    // Whether the operator changed a field since the editor loaded its game.
    bool has_unsaved_edits() const;
    // The fields SAVE CHANGES writes: those the operator changed since the
    // editor loaded the game `target` (every field for another game).
    RecordChange record_change_to_save(const std::string& target) const;
    // SAVE CHANGES' write of `change`, off this thread; `round` counts the
    // conflicts asked so far.
    void save_game_change(RecordChange change, int round);
    void for_parts(const char* what, const std::function<void(GmWorkspacePart&)>& work);

    json fields_;
    // The record the editor loaded: its key, its values then (as
    // gm_load_record gives them), and the editor's fields once it was loaded.
    struct Loaded {
        std::string key;
        json record_fields;
        json shown;
        json record;
        bool override_enabled = true;
    };
    std::optional<Loaded> loaded_;
    std::optional<std::string> gm_selected_rom_;
    bool built_ = false;
    std::vector<std::unique_ptr<GmWorkspacePart>> parts_;

    QPointer<QLabel> gm_count_;
    QPointer<QLineEdit> gm_search_;
    QPointer<GameListView> gm_list_;
    std::map<std::string, QPointer<QWidget>> field_widgets_;
    QPointer<QPlainTextEdit> event_details_;
    QPointer<QCheckBox> override_check_;
    std::map<std::string, QPointer<ModernButton>> buttons_;
    QPointer<QTabWidget> workspace_;
    QPointer<QWidget> quick_assign_frame_;
    QPointer<QWidget> event_assignment_frame_;
    QPointer<QWidget> button_map_frame_;
    QPointer<QWidget> map_preview_frame_;
};

}  // namespace vx::app

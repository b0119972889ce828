#pragma once
// The FX library's records in the FX EDITOR tab: the record in focus and its
// load into the editor, preview, import, export, delete and SAVE TO LIB, and
// the list handlers that no control reaches. The Asset Manager page shows the
// records and starts these operations; what a record changes in the editor
// (its look, its buttons, its preset, its sound) goes through the tab.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QPointer>

#include "FXLibrary.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

struct AppState;
class FxEditorTab;
class MultiColorButton;
class TabHost;

namespace fx {
class FxEditorCore;
}

class FxLibraryPage {
public:
    // `grid_buttons`: the BUTTON ASSIGNMENTS grid, as the records reach it.
    FxLibraryPage(FxEditorTab& tab, TabHost& host, fx::FxEditorCore& core,
                  const std::map<std::string, QPointer<MultiColorButton>>& grid_buttons);

    void _fx_editor_load_selected_fx();
    void _fx_editor_preview_selected_fx();
    void _fx_library_import();
    void _fx_library_export();
    void _fx_library_delete();
    void fx_save_to_library();
    void _fx_library_bind_hover();
    json _fx_library_item_from_index(int row) const;
    // Built as handlers, bound to nothing.
    void _fx_library_select();
    void _fx_library_context_menu(int row, int screen_x, int screen_y);
    void _fx_library_rename();
    void _fx_library_duplicate();
    void _fx_library_toggle_star();
    void _fx_library_start_drag(int row);
    void _fx_library_drag_motion() {}
    void _fx_library_drop(const std::string& led_key);
    void _fx_library_hover(int row);
    json selected_fx;  // the record in focus
    // The keys of the FX library records as the library list shows them; the
    // Asset Manager page fills it.
    std::vector<std::string>& fx_library_cache() { return fx_library_cache_; }

private:
    // Runs the FX library write `make` gives through the session's saves:
    // while another program holds the lock it says it waits, naming the file;
    // once the file holds it the library takes it in, the lists follow and
    // `saved` runs. A refusal (or a throw of `make`) is told under `title`,
    // the library as it was.
    void fx_library_write(const std::string& title, const std::function<FXLibrary::RecordWrite()>& make,
                          std::function<void()> saved);

    FxEditorTab& tab_;
    TabHost& host_;
    AppState& state_;
    fx::FxEditorCore& core_;
    const std::map<std::string, QPointer<MultiColorButton>>& grid_buttons_;
    std::vector<std::string> fx_library_cache_;
    std::string hover_fx_id_;
    json drag_fx_;
};

}  // namespace vx::app

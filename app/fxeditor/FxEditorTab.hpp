#pragma once
// The FX EDITOR tab: the frame that builds the editor's pages and wires
// them. Beside the MODULATION panel it lays out the ASSIGNMENTS panel: the
// animation workstation with its Asset Manager and Composer pages, and the
// FX QUICK TEST preview. Each page is a class of its own; the values they
// show live in a widget-free model (fx::FxEditorCore) held here, their
// controls are bound to it through FxControls.
//
// The tab itself keeps the FX library's records in the editor
// (fx_library_tab.cpp): the record in focus and its load, preview, import,
// export, delete and SAVE TO LIB.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "AppTab.hpp"
#include "FXLibrary.hpp"
#include "fx_banner_video.hpp"
#include "fx_editor_core.hpp"
#include "seams.hpp"

namespace vx::app {

class AssetManagerPage;
class ButtonAssignments;
class ButtonMapLoader;
class ComposerPage;
class DrawCanvas;
class FxControls;
class FxQuickTest;
class ModulationPanel;
class MultiColorButton;
class SoundImport;

class FxEditorTab : public AppTab, public FxEditorServices {
public:
    explicit FxEditorTab(TabHost& host);
    ~FxEditorTab() override;

    // build_fx_editor_tab: a frame filling the tab, then the editor's
    // interface. Nothing is caught here: the shell shows a failure.
    void build(QWidget* frame) override;
    void build_fx_editor_tab(QWidget* frame);
    void _build_fx_editor_ui(QWidget* parent);

    // The tab's FxEditorServices.
    void _fx_editor_draw_waveform() override;
    // The banner strip's picture and intro video (fx_banner_video).
    void _ensure_banner_image() override;
    void _stop_fx_editor_video(bool hide_strip = false) override;
    void clear_fx_video_played() override;
    FxBannerVideo& banner_video();
    std::pair<double, double> _fx_editor_trim_bounds() const override;
    bool has_editor_window() const override { return !fx_editor_window.isNull(); }
    void _fx_editor_set_wave_status(const std::string& text) override;

    // The editor's settings record (`editor_state`) of FX records.
    json _fx_editor_collect_state() const;
    void _fx_editor_apply_state(const json& record);

    // The pages' operations the FX library's records start.
    void _fx_assets_refresh();
    void _fx_editor_draw_preview();
    void _fx_editor_preview_button();
    void _fx_editor_preview_toggle();

    // The FX library's records in the editor (fx_library_tab.cpp).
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

    // The editor's values, its controls and its pages.
    fx::FxEditorCore& core() { return core_; }
    fx::FxEditorModel& model() { return core_.model; }
    QWidget* control(const std::string& key) const;
    DrawCanvas* canvas(const std::string& key) const;
    SoundImport* sound() const { return host_.sound_import(); }
    FxControls& controls() { return *controls_; }
    ModulationPanel& modulation() { return *modulation_; }
    FxQuickTest& quick_test() { return *quick_test_; }
    ButtonMapLoader& map_loader() { return *map_loader_; }
    ButtonAssignments& assignments() { return *assignments_; }
    AssetManagerPage& assets() { return *assets_; }
    ComposerPage& composer() { return *composer_; }
    // The tab frame (fx_editor_window).
    QPointer<QWidget> fx_editor_window;

private:
    void on_model_write(const std::string& key, const json& value);
    // Runs the FX library write `make` gives through the session's saves:
    // while another program holds the lock it says it waits, naming the file;
    // once the file holds it the library takes it in, the lists follow and
    // `saved` runs. A refusal (or a throw of `make`) is told under `title`,
    // the library as it was.
    void fx_library_write(const std::string& title, const std::function<FXLibrary::RecordWrite()>& make,
                          std::function<void()> saved);

    std::unique_ptr<FxBannerVideo> banner_video_;
    fx::FxEditorCore core_;
    int listener_ = 0;
    // The keys of the FX library records as the library list shows them.
    std::vector<std::string> fx_library_cache_;
    std::string hover_fx_id_;
    json drag_fx_;
    // The pages, in the order they are built; they leave before the model.
    std::unique_ptr<FxControls> controls_;
    std::unique_ptr<ModulationPanel> modulation_;
    std::unique_ptr<FxQuickTest> quick_test_;
    std::unique_ptr<ButtonMapLoader> map_loader_;
    std::unique_ptr<ButtonAssignments> assignments_;
    // The BUTTON ASSIGNMENTS grid, as the FX library's records reach it.
    const std::map<std::string, QPointer<MultiColorButton>>& grid_buttons_;
    std::unique_ptr<AssetManagerPage> assets_;
    std::unique_ptr<ComposerPage> composer_;
};

}  // namespace vx::app

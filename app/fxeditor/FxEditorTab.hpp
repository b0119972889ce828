#pragma once
// The FX EDITOR tab: the frame that builds the editor's pages and wires
// them. Beside the MODULATION panel it lays out the ASSIGNMENTS panel: the
// animation workstation with its Asset Manager and Composer pages, and the
// FX QUICK TEST preview; the FX library's records in the editor are a page
// of their own (FxLibraryPage). Each page is a class of its own; the values
// they show live in a widget-free model (fx::FxEditorCore) held here, their
// controls are bound to it through FxControls.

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
class FxLibraryPage;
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
    FxLibraryPage& library() { return *library_; }
    // The tab frame (fx_editor_window).
    QPointer<QWidget> fx_editor_window;

private:
    void on_model_write(const std::string& key, const json& value);
    std::unique_ptr<FxBannerVideo> banner_video_;
    fx::FxEditorCore core_;
    int listener_ = 0;
    // The pages, in the order they are built; they leave before the model.
    std::unique_ptr<FxControls> controls_;
    std::unique_ptr<ModulationPanel> modulation_;
    std::unique_ptr<FxQuickTest> quick_test_;
    std::unique_ptr<ButtonMapLoader> map_loader_;
    std::unique_ptr<ButtonAssignments> assignments_;
    std::unique_ptr<FxLibraryPage> library_;
    std::unique_ptr<AssetManagerPage> assets_;
    std::unique_ptr<ComposerPage> composer_;
};

}  // namespace vx::app

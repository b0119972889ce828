/*
 * Assembles the FX editor tab from parts that share one model in core_ and passes calls between
 * them. Model writes come back through a listener, which updates the matching control and then
 * redraws or refreshes what depends on that key. Building clears the model and the controls, loads
 * the starting values, creates the pages and panels, and connects the asset manager to the
 * Composer before the Composer starts. The remaining methods forward waveform and state work to
 * the modulation panel or to core_.
 */
#include "FxEditorTab.hpp"

#include <set>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "AppState.hpp"
#include "MultiColorButton.hpp"
#include "asset_manager_page.hpp"
#include "button_assignments.hpp"
#include "button_map_loader.hpp"
#include "composer_page.hpp"
#include "draw_canvas.hpp"
#include "fx_controls.hpp"
#include "fx_library_page.hpp"
#include "fx_quick_test.hpp"
#include "guarded.hpp"
#include "modulation_panel.hpp"

namespace vx::app {

using namespace fxui;

namespace {

// Below the floating QUIT: its 10 pixels from the top and its height, less
// the body's own margin.
constexpr int QUIT_ROOM = 24;

}  // namespace

// Members are initialised in the order the class declares them, whatever the order written here.
// core_ must exist before controls_, assignments_ before library_, and library_ before assets_,
// because each later one is handed parts of the earlier. The parts also receive *this while the
// tab is unfinished, so their constructors cannot rely on parts that come after them.
FxEditorTab::FxEditorTab(TabHost& host)
    : AppTab(host),
      controls_(std::make_unique<FxControls>(core_.model, host)),
      modulation_(std::make_unique<ModulationPanel>(*this, host)),
      quick_test_(std::make_unique<FxQuickTest>(*this, host)),
      map_loader_(std::make_unique<ButtonMapLoader>(*this, host)),
      assignments_(std::make_unique<ButtonAssignments>(*this, host)),
      library_(std::make_unique<FxLibraryPage>(*this, host, core_, assignments_->grid_buttons())),
      assets_(std::make_unique<AssetManagerPage>(*this, host, library_->selected_fx, library_->fx_library_cache())),
      composer_(std::make_unique<ComposerPage>(*this, host)) {
    listener_ = core_.model.listen([this](const std::string& key, const json& value) { on_model_write(key, value); });
    // These hooks let core_ reach the drawing and the buttons without holding the parts itself.
    core_.draw_wave_type = [this] { modulation_->_fx_editor_draw_wave_type(); };
    core_.show_selected = [this](const std::string& key, bool on) {
        // The grid is read at the time of the call, so buttons added after construction are found.
        // An unknown key or an empty entry is ignored.
        const auto& grid = assignments_->grid_buttons();
        auto it = grid.find(key);
        if (it != grid.end() && it->second) it->second->set_selected(on);
    };
}

// The listener captures this, so it is removed here, before the parts it calls are destroyed.
FxEditorTab::~FxEditorTab() { core_.model.unlisten(listener_); }

// The control shows the new value first, and the dependent drawings and lists follow. A key
// outside the groups below needs nothing more than that.
void FxEditorTab::on_model_write(const std::string& key, const json& value) {
    controls_->show(key, value);
    // Width, bias and their locks, for the wave and for the animation, change the wave type
    // drawing, so a write to one of them redraws it.
    static const std::set<std::string> thumbnail_keys = {"width_var", "bias_var", "anim_width_var", "anim_bias_var",
                                                         "width_bias_lock_var", "anim_width_bias_lock_var"};
    if (thumbnail_keys.count(key)) modulation_->_fx_editor_draw_wave_type();
    // The Asset Manager's watchers, once its controls exist.
    if ((key == "lib_search_var" || key == "lib_filter_var") && control("lib_list"))
        guarded("FX assets refresh", [&] { assets_->_fx_assets_refresh(); });
    // Until the combo exists there is nothing to refresh, so an earlier write to the source only
    // goes through show().
    if (key == "profile_source_var" && control("profile_value_combo"))
        guarded("map choices", [&] { map_loader_->_fx_editor_refresh_profile_choices(); });
}

QWidget* FxEditorTab::control(const std::string& key) const { return controls_->control(key); }

DrawCanvas* FxEditorTab::canvas(const std::string& key) const { return controls_->canvas(key); }

// ---------------------------------------------------------------- build

void FxEditorTab::build(QWidget* frame) { build_fx_editor_tab(frame); }

void FxEditorTab::build_fx_editor_tab(QWidget* frame) {
    AppTab::build(frame);
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* tab_frame = new QWidget(frame);
    tab_frame->setObjectName("fx_editor_window");
    outer->addWidget(tab_frame);
    fx_editor_window = tab_frame;
    // The model and the controls are emptied before the widgets are made, so a second build does
    // not start with entries from the first. Clearing them after the build would lose the controls
    // just registered.
    core_.model.clear();
    controls_->clear();
    _build_fx_editor_ui(tab_frame);
    assignments_->follow_led_state(tab_frame);
}

void FxEditorTab::_build_fx_editor_ui(QWidget* parent) {
    // The values every control starts from.
    core_.model.load_initial();

    auto* body_layout = new QGridLayout(parent);
    body_layout->setContentsMargins(16, 6, 16, 6);
    body_layout->setHorizontalSpacing(10);
    auto* modulation = panel(parent, " MODULATION ", "FX", 9);
    auto* assignments = panel(parent, " ASSIGNMENTS ", "SUCCESS", 9);
    // Keeps the column usable when the window narrows; above this width the two columns share the
    // space equally through their stretch of 2 each.
    assignments->setMinimumWidth(280);
    body_layout->addWidget(modulation, 0, 0);
    // The main window's QUIT floats at the tab's top right corner: the
    // ASSIGNMENTS outline starts below it instead of running under it.
    auto* assignments_column = new QVBoxLayout();
    assignments_column->setContentsMargins(0, QUIT_ROOM, 0, 0);
    assignments_column->addWidget(assignments);
    body_layout->addLayout(assignments_column, 0, 1);
    body_layout->setColumnStretch(0, 2);
    body_layout->setColumnStretch(1, 2);
    body_layout->setRowStretch(0, 1);

    auto* assign_layout = new QVBoxLayout(assignments);
    assign_layout->setContentsMargins(8, 4, 8, 6);
    assign_layout->setSpacing(4);
    auto* workstation = panel(assignments, " ANIMATION WORKSTATION ", "TEXT_DIM", 8);
    // The workstation has the stretch, so it takes the spare height, while the quick test panel
    // added later without one keeps to its own size.
    assign_layout->addWidget(workstation, 1);
    auto* ws_layout = new QVBoxLayout(workstation);
    ws_layout->setContentsMargins(6, 2, 6, 6);
    auto* notebook = new QTabWidget(workstation);
    notebook->setObjectName("workstation_notebook");
    // LIBRARY names the notebook from the corner beside its tabs.
    auto* library_caption = caption(notebook, "LIBRARY");
    library_caption->setContentsMargins(0, 0, 8, 0);
    notebook->setCornerWidget(library_caption, Qt::TopLeftCorner);
    ws_layout->addWidget(notebook, 1);
    // The pages are created without a parent; addTab places them in the notebook, which then owns
    // them.
    auto* asset_page = new QWidget();
    auto* composer_page = new QWidget();
    notebook->addTab(asset_page, "Asset Manager");
    notebook->addTab(composer_page, "Composer");

    assets_->build(asset_page);
    composer_->build(composer_page);
    // The Composer opens first although Asset Manager is the first tab.
    notebook->setCurrentWidget(composer_page);

    modulation_->build(modulation);

    // The FX QUICK TEST canvas.
    auto* quick = panel(assignments, " FX QUICK TEST ", "TEXT_DIM", 8);
    assign_layout->addWidget(quick);
    quick_test_->build(quick);
    // The first drawing has to follow build(), which sets up the panel it belongs to.
    quick_test_->_fx_editor_draw_preview();
    assets_->build_library_views();
    // The asset manager opens and previews animations through the Composer.
    auto& hooks = assets_->composer_hooks;
    hooks.select_animation = [this](const std::string& name) { composer_->_fx_editor_select_animation(name); };
    hooks.preview_animation = [this](const std::string& name) { composer_->_fx_editor_composer_preview_asset(name); };
    hooks.refresh_lists = [this] { composer_->_fx_editor_refresh_animation_library(); };
    // Comes last, so the pages, panels and hooks are in place by the time the Composer starts.
    composer_->start();
}

// ---------------------------------------------------------------- services and operations

void FxEditorTab::_fx_editor_draw_waveform() { modulation_->_fx_editor_draw_waveform(); }

std::pair<double, double> FxEditorTab::_fx_editor_trim_bounds() const { return modulation_->_fx_editor_trim_bounds(); }

// The text goes through the model instead of straight to a label, so it reaches its control by way
// of on_model_write like other values.
void FxEditorTab::_fx_editor_set_wave_status(const std::string& text) { core_.model.set("wave_status", text); }

// The button assignments live in the shared application state, not in the model, so they are
// passed in here and again when a record is applied.
json FxEditorTab::_fx_editor_collect_state() const { return core_._fx_editor_collect_state(state_.effects.fx_assignments); }

void FxEditorTab::_fx_editor_apply_state(const json& record) {
    core_._fx_editor_apply_state(record, state_.effects.fx_assignments);
    // Redrawn after the record is applied, so that the waveform is drawn from the new values and
    // not the old ones.
    _fx_editor_draw_waveform();
}

}  // namespace vx::app

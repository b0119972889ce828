#include "FxEditorTab.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QFontMetrics>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "led_writes.hpp"
#include "AppState.hpp"
#include "CompactDial.hpp"
#include "Dialogs.hpp"
#include "event_bindings.hpp"
#include "ModernButton.hpp"
#include "MultiColorButton.hpp"
#include "Theme.hpp"
#include "composer_page.hpp"
#include "draw_canvas.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "led_order.hpp"
#include "led_state.hpp"
#include "preview_music.hpp"
#include "reference_libraries.hpp"
#include "sound_import.hpp"
#include "trim.hpp"
#include "vx_theme.hpp"
#include "whole_rows.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string value_text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

QLabel* caption(QWidget* parent, const std::string& text, const std::string& colour = "TEXT_DIM", int size = 8) {
    auto* l = new QLabel(q(text), parent);
    l->setFont(make_font(UI_FAMILY, size, "bold"));
    l->setStyleSheet(QString("color: %1;").arg(q(color(colour))));
    return l;
}

QGroupBox* panel(QWidget* parent, const std::string& title, const std::string& colour, int size) {
    auto* box = new QGroupBox(q(title), parent);
    box->setFont(make_font(UI_FAMILY, size, "bold"));
    box->setStyleSheet(QString("QGroupBox { color: %1; } QGroupBox::title { color: %1; }").arg(q(color(colour))));
    return box;
}

// Button looks by role.
enum class Role { neutral, confirm, preview, stop };

ModernButton* button(QWidget* parent, const std::string& text, Role role, std::function<void()> command,
                     int width = 0) {
    std::string bg = "SURFACE_LIGHT", fg = "white";
    if (role == Role::confirm) bg = "SYS", fg = "black";
    if (role == Role::preview) bg = "P1", fg = "black";
    if (role == Role::stop) bg = "DANGER", fg = "white";
    ModernButtonOptions o;
    o.text = text;
    o.bg = color(bg);
    o.fg = fg;
    o.font = make_font(UI_FAMILY, 8, "bold");
    if (width > 0) o.width = width;
    const std::string context = "FX editor " + text;
    // Actions whose work is not part of this build stay without effect.
    o.command = [command, context] {
        if (command) guarded(context, command);
    };
    auto* b = new ModernButton(parent, o);
    b->setObjectName(q(text));
    return b;
}

// The FX QUICK TEST canvas: its height, the height its deck drawing takes,
// and the least it shrinks to.
constexpr int PREVIEW_HEIGHT = 190;
constexpr int PREVIEW_DRAWING_HEIGHT = 170;
// Half the drawing's height: the room the QUIT above ASSIGNMENTS takes comes
// from here in the 720-pixel minimum.
constexpr int PREVIEW_LEAST_HEIGHT = 86;
// Below the floating QUIT: its 10 pixels from the top and its height, less
// the body's own margin.
constexpr int QUIT_ROOM = 24;

// A list at most `most_height` pixels high, that gives way down to `least`
// whole rows when the window is short.
void list_rows(QListWidget* list, int least, int most_height) {
    list->setMinimumHeight(whole_rows_height(list, least));
    list->setMaximumHeight(most_height);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QHBoxLayout* row_of(QWidget* w) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    return l;
}

}  // namespace

FxEditorTab::FxEditorTab(TabHost& host) : AppTab(host), composer_(std::make_unique<ComposerPage>(*this, host)) {
    listener_ = core_.model.listen([this](const std::string& key, const json& value) { on_model_write(key, value); });
    core_.draw_wave_type = [this] { _fx_editor_draw_wave_type(); };
    core_.show_selected = [this](const std::string& key, bool on) {
        auto it = grid_buttons_.find(key);
        if (it != grid_buttons_.end() && it->second) it->second->set_selected(on);
    };
}

FxEditorTab::~FxEditorTab() {
    if (music_) guarded("preview sound halt", [&] { music_->stop(); });
    core_.model.unlisten(listener_);
    if (_waveform_redraw_job) delete _waveform_redraw_job.data();
    // The timers live on the tab frame, which may outlast the tab: none of
    // them may fire into a tab that is gone.
    for (QTimer* t : {wave_info_marquee_job_.data(), preview_timer_.data(), audio_preview_timer_.data(),
                      preview_audio_stop_job_.data()})
        delete t;
}

// ---------------------------------------------------------------- model binding

void FxEditorTab::on_model_write(const std::string& key, const json& value) {
    auto it = shows_.find(key);
    if (it != shows_.end()) {
        ++syncing_;
        for (auto& show : it->second) show(value);
        --syncing_;
    }
    static const std::set<std::string> thumbnail_keys = {"width_var", "bias_var", "anim_width_var", "anim_bias_var",
                                                         "width_bias_lock_var", "anim_width_bias_lock_var"};
    if (thumbnail_keys.count(key)) _fx_editor_draw_wave_type();
    // The Asset Manager's watchers, once its controls exist.
    if ((key == "lib_search_var" || key == "lib_filter_var") && control("lib_list"))
        guarded("FX assets refresh", [&] { _fx_assets_refresh(); });
    if (key == "profile_source_var" && control("profile_value_combo"))
        guarded("map choices", [&] { _fx_editor_refresh_profile_choices(); });
}

void FxEditorTab::sync(const std::string& key, std::function<void(const json&)> show) {
    ++syncing_;
    show(core_.model.get(key));
    --syncing_;
    shows_[key].push_back(std::move(show));
}

void FxEditorTab::remember(const std::string& key, QWidget* w) {
    w->setObjectName(q(key));
    controls_[key] = w;
}

QWidget* FxEditorTab::control(const std::string& key) const {
    auto it = controls_.find(key);
    return it == controls_.end() ? nullptr : it->second.data();
}

DrawCanvas* FxEditorTab::canvas(const std::string& key) const { return dynamic_cast<DrawCanvas*>(control(key)); }

QComboBox* FxEditorTab::combo(QWidget* parent, const std::string& key, const std::vector<std::string>& values,
                              int width_chars, std::function<void(const std::string&)> on_pick) {
    auto* box = new QComboBox(parent);
    remember(key, box);
    box->setFont(make_font(MONO_FAMILY, 8));
    for (const auto& v : values) box->addItem(q(v));
    if (width_chars > 0) box->setMinimumContentsLength(width_chars);
    sync(key, [box](const json& v) {
        const QString text = q(value_text(v));
        QSignalBlocker block(box);
        const int i = box->findText(text);
        // A stored value the box does not offer is shown, not replaced.
        box->setCurrentIndex(i);
        if (i < 0) box->setPlaceholderText(text);
    });
    QObject::connect(box, &QComboBox::activated, box, [this, box, key, on_pick](int) {
        guarded("FX editor " + key, [&] {
            const std::string text = box->currentText().toStdString();
            if (on_pick) on_pick(text);
            else core_.model.set(key, text);
        });
    });
    return box;
}

QWidget* FxEditorTab::entry(QWidget* parent, const std::string& key, int width_chars, bool read_only, bool search) {
    auto* e = new QLineEdit(parent);
    remember(key, e);
    e->setFont(make_font(MONO_FAMILY, search && key == "lib_search_var" ? 9 : 8));
    e->setReadOnly(read_only);
    if (width_chars > 0) e->setMaximumWidth(QFontMetrics(e->font()).horizontalAdvance('0') * (width_chars + 2));
    if (search) host_.theme()._style_search_entry(e, "fx_editor");
    sync(key, [e](const json& v) {
        const QString text = q(value_text(v));
        if (e->text() != text) {
            QSignalBlocker block(e);
            e->setText(text);
        }
    });
    QObject::connect(e, &QLineEdit::textEdited, e, [this, key](const QString& text) {
        guarded("FX editor " + key, [&] {
            // A number field keeps a number while what is typed reads as one.
            if (key == "event_dur_var")
                if (auto n = fx::number_of(json(text.toStdString()))) {
                    core_.model.set(key, *n);
                    return;
                }
            core_.model.set(key, text.toStdString());
        });
    });
    return e;
}

QWidget* FxEditorTab::check(QWidget* parent, const std::string& key, const std::string& caption_text) {
    auto* c = new QCheckBox(q(caption_text), parent);
    remember(key, c);
    c->setFont(make_font(UI_FAMILY, 8, "bold"));
    c->setStyleSheet(QString("color: %1;").arg(q(color("TEXT_DIM"))));
    sync(key, [c](const json& v) {
        QSignalBlocker block(c);
        c->setChecked(fx::flag_of(v).value_or(false));
    });
    QObject::connect(c, &QCheckBox::toggled, c, [this, key](bool on) {
        if (syncing_) return;
        guarded("FX editor " + key, [&] { core_.model.set(key, on); });
    });
    return c;
}

QSlider* FxEditorTab::slider(QWidget* parent, const std::string& key, double from, double to, double step,
                             std::function<void(double)> on_move) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    remember(key, s);
    const int steps = static_cast<int>(std::lround((to - from) / step));
    s->setRange(0, steps);
    s->setSingleStep(1);
    s->setPageStep(1);
    sync(key, [s, from, step, steps](const json& v) {
        // Shown as far as the slider reaches; the model keeps the value.
        const double n = fx::number_of(v).value_or(from);
        const int pos = std::clamp(static_cast<int>(std::lround((n - from) / step)), 0, steps);
        QSignalBlocker block(s);
        s->setValue(pos);
    });
    QObject::connect(s, &QSlider::valueChanged, s, [this, key, from, step, on_move](int pos) {
        if (syncing_) return;
        guarded("FX editor " + key, [&] {
            const double v = std::round((from + pos * step) * 1e6) / 1e6;
            if (on_move) on_move(v);
            else core_.model.set(key, v);
        });
    });
    return s;
}

QWidget* FxEditorTab::valued_slider(QWidget* parent, const std::string& key, double from, double to, double step) {
    auto* row_w = new QWidget(parent);
    auto* row = row_of(row_w);
    QSlider* s = slider(row_w, key, from, to, step);
    auto* value = caption(row_w, "", "TEXT");
    value->setObjectName(q(key + "_value"));
    value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance("0.00") + 4);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const auto show = [value, from, step](int pos) { value->setText(QString::number(from + pos * step, 'f', 2)); };
    show(s->value());
    QObject::connect(s, &QSlider::valueChanged, value, show);
    // A value placed from the model moves the slider with its signals blocked.
    sync(key, [s, show](const json&) { show(s->value()); });
    row->addWidget(s, 1);
    row->addWidget(value);
    return row_w;
}

QWidget* FxEditorTab::dial(QWidget* parent, const std::string& key, const std::string& caption_text, double from,
                           double to, double step, const std::string& accent) {
    auto* var = new NumberVar(core_.model.number(key, from), parent);
    dial_vars_[key] = var;
    CompactDialOptions o;
    o.resolution = step;
    o.accent = color(accent);
    auto* d = new CompactDial(parent, caption_text, var, from, to, o);
    remember(key, d);
    sync(key, [var](const json& v) {
        if (auto n = fx::number_of(v)) var->set(*n);
    });
    QObject::connect(var, &NumberVar::changed, var, [this, key](double v) {
        if (syncing_) return;
        guarded("FX editor " + key, [&] { core_.model.set(key, v); });
    });
    return d;
}

QLabel* FxEditorTab::status_label(QWidget* parent, const std::string& key, const std::string& colour) {
    auto* l = new QLabel(parent);
    remember(key, l);
    l->setFont(make_font(UI_FAMILY, 8, "bold"));
    l->setStyleSheet(QString("color: %1;").arg(q(color(colour))));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sync(key, [l](const json& v) { l->setText(q(value_text(v))); });
    return l;
}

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
    core_.model.clear();
    shows_.clear();
    controls_.clear();
    _build_fx_editor_ui(tab_frame);
    // The grid and the preview follow the LED state; while the tab is hidden
    // only the last state counts, drawn when the tab is shown again.
    grid_when_shown_ = new WhenShown(tab_frame, [this] {
        ++grid_redraws_;
        _fx_editor_sync_grid_button_colors();
        _fx_editor_draw_preview();
    });
    QObject::connect(&host_.events(), &AppEvents::led_state_changed, tab_frame, [this] {
        guarded("FX editor grid redraw", [this] {
            if (grid_when_shown_) grid_when_shown_->request();
        });
    });
}

void FxEditorTab::_build_fx_editor_ui(QWidget* parent) {
    // The values every control starts from.
    core_.model.load_initial();

    auto* body_layout = new QGridLayout(parent);
    body_layout->setContentsMargins(16, 6, 16, 6);
    body_layout->setHorizontalSpacing(10);
    auto* modulation = panel(parent, " MODULATION ", "FX", 9);
    auto* assignments = panel(parent, " ASSIGNMENTS ", "SUCCESS", 9);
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
    assign_layout->addWidget(workstation, 1);
    auto* ws_layout = new QVBoxLayout(workstation);
    ws_layout->setContentsMargins(6, 2, 6, 6);
    workstation_ = new QTabWidget(workstation);
    workstation_->setObjectName("workstation_notebook");
    // LIBRARY names the notebook from the corner beside its tabs.
    auto* library_caption = caption(workstation_, "LIBRARY");
    library_caption->setContentsMargins(0, 0, 8, 0);
    workstation_->setCornerWidget(library_caption, Qt::TopLeftCorner);
    ws_layout->addWidget(workstation_, 1);
    auto* asset_page = new QWidget();
    auto* composer_page = new QWidget();
    workstation_->addTab(asset_page, "Asset Manager");
    workstation_->addTab(composer_page, "Composer");

    build_asset_manager_page(asset_page);
    build_composer_page(composer_page);
    workstation_->setCurrentWidget(composer_page);

    build_modulation_panel(modulation);

    // The FX QUICK TEST canvas.
    auto* quick = panel(assignments, " FX QUICK TEST ", "TEXT_DIM", 8);
    assign_layout->addWidget(quick);
    auto* quick_layout = new QVBoxLayout(quick);
    quick_layout->setContentsMargins(6, 2, 6, 6);
    auto* preview = new DrawCanvas(quick, color("SURFACE"));
    remember("preview_canvas", preview);
    // Where the window is short the canvas gives way and shows the deck
    // drawing scaled down, whole.
    preview->set_height_range(PREVIEW_LEAST_HEIGHT, PREVIEW_HEIGHT);
    preview->set_drawing_height(PREVIEW_DRAWING_HEIGHT);
    quick_layout->addWidget(preview);
    preview->on_resize = [this] { _fx_editor_draw_preview(); };
    _fx_editor_draw_preview();
    build_library_views();
    composer_->start();
}

void FxEditorTab::build_asset_manager_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* top = new QWidget(page);
    auto* top_row = row_of(top);
    top_row->addWidget(entry(top, "lib_search_var", 0, false, true), 1);
    top_row->addWidget(combo(top, "lib_filter_var", {"all", "effects", "animations", "button_maps", "audio", "presets"}, 10));
    top_row->addWidget(button(top, "REFRESH", Role::neutral, [this] { _fx_assets_refresh(); }));
    layout->addWidget(top);

    auto* actions = new QWidget(page);
    auto* actions_row = row_of(actions);
    actions_row->addWidget(button(actions, "IMPORT", Role::confirm, [this] { _fx_assets_import(); }));
    actions_row->addWidget(button(actions, "EXPORT", Role::neutral, [this] { _fx_assets_export_selected(); }));
    actions_row->addWidget(button(actions, "DELETE", Role::stop, [this] { _fx_assets_delete_selected(); }));
    actions_row->addStretch(1);
    layout->addWidget(actions);

    auto* list = new QListWidget(page);
    remember("lib_list", list);
    host_.theme()._apply_listbox_theme(list, "fx_editor");
    host_.theme()._style_scrollbar(list->verticalScrollBar());
    list_rows(list, 3, 5 * 18 + 6);
    layout->addWidget(list);
    QObject::connect(list, &QListWidget::currentRowChanged, list,
                     [this](int) { guarded("FX assets selection", [&] { _fx_assets_select(); }); });
    // Double click and Return both activate a row.
    QObject::connect(list, &QListWidget::itemActivated, list,
                     [this](QListWidgetItem*) { guarded("FX assets load", [&] { _fx_assets_load_selected(); }); });

    auto* second = new QWidget(page);
    auto* second_row = row_of(second);
    second_row->addWidget(button(second, "LOAD", Role::confirm, [this] { _fx_assets_load_selected(); }));
    second_row->addWidget(button(second, "PREVIEW", Role::preview, [this] { _fx_assets_preview_selected(); }));
    second_row->addWidget(button(second, "STOP", Role::stop, [this] { _fx_editor_stop_preview(); }));
    second_row->addStretch(1);
    layout->addWidget(second);

    auto* bench = panel(page, " BUTTON WORKBENCH ", "TEXT_DIM", 8);
    auto* bench_layout = new QVBoxLayout(bench);
    bench_layout->setContentsMargins(6, 2, 6, 4);
    bench_layout->addWidget(build_map_loader(bench, "profile_value_combo", false));
    layout->addWidget(bench);
    layout->addStretch(1);
}

QWidget* FxEditorTab::build_map_loader(QWidget* parent, const std::string& value_key, bool narrow_source) {
    auto* loader = panel(parent, " BUTTON MAP LOADER ", "TEXT_DIM", 8);
    auto* row = new QHBoxLayout(loader);
    row->setContentsMargins(6, 2, 6, 4);
    // Both loaders show the same variables; each box is its own control.
    auto* source = combo(loader, narrow_source ? "composer_profile_source" : "profile_source_var", {"Map", "Current Deck"},
                         narrow_source ? 10 : 12, [this](const std::string& v) { core_.model.set("profile_source_var", v); });
    if (narrow_source) {
        sync("profile_source_var", [source](const json& v) {
            QSignalBlocker block(source);
            source->setCurrentIndex(source->findText(q(value_text(v))));
        });
    }
    row->addWidget(source);
    auto* value = combo(loader, value_key, {}, 0, [this](const std::string& v) { core_.model.set("profile_value_var", v); });
    sync("profile_value_var", [value](const json& v) {
        QSignalBlocker block(value);
        const QString text = q(value_text(v));
        const int i = value->findText(text);
        value->setCurrentIndex(i);
        if (i < 0) value->setPlaceholderText(text);
    });
    row->addWidget(value, 1);
    row->addWidget(button(loader, "REFRESH", Role::neutral, [this] { _fx_editor_refresh_profile_choices(); }));
    row->addWidget(button(loader, "LOAD MAP", Role::confirm, [this] { _fx_editor_load_profile_to_editor(); }));
    return loader;
}

void FxEditorTab::build_composer_page(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* name_row_w = new QWidget(page);
    auto* name_row = row_of(name_row_w);
    name_row->addWidget(caption(name_row_w, "Animation"));
    name_row->addWidget(entry(name_row_w, "anim_name_var", 0), 1);
    name_row->addWidget(button(name_row_w, "NEW", Role::neutral, [this] { composer_->_fx_editor_new_animation_draft(); }));
    name_row->addWidget(button(name_row_w, "SAVE", Role::confirm, [this] { composer_->_fx_editor_save_animation(); }));
    name_row->addWidget(button(name_row_w, "DELETE", Role::stop, [this] { composer_->_fx_editor_delete_animation(); }));
    layout->addWidget(name_row_w);

    // The animations on the left; on the right the event, with its steps
    // beside the assets to add. Each list gives way to whole rows when the
    // window is short.
    auto* columns = new QWidget(page);
    auto* grid = new QGridLayout(columns);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 3);
    grid->addWidget(caption(columns, "Animations"), 0, 0, Qt::AlignBottom);
    auto* anim_list = new QListWidget(columns);
    remember("composer_anim_list", anim_list);
    host_.theme()._apply_listbox_theme(anim_list, "fx_editor");
    host_.theme()._style_scrollbar(anim_list->verticalScrollBar());
    list_rows(anim_list, 3, 92);
    grid->addWidget(anim_list, 1, 0, 2, 1);

    auto* event_row_w = new QWidget(columns);
    auto* event_row = row_of(event_row_w);
    event_row->addWidget(caption(event_row_w, "Event"));
    event_row->addWidget(combo(event_row_w, "event_type_var", _gm_known_events(), 14), 1);
    event_row->addWidget(caption(event_row_w, "Asset"));
    event_row->addWidget(entry(event_row_w, "asset_selected_var", 18, true), 1);
    event_row->addWidget(caption(event_row_w, "Dur"));
    event_row->addWidget(entry(event_row_w, "event_dur_var", 6));
    grid->addWidget(event_row_w, 0, 1, 1, 2);
    auto* step_list = new QListWidget(columns);
    remember("composer_step_list", step_list);
    host_.theme()._apply_listbox_theme(step_list, "fx_editor");
    host_.theme()._style_scrollbar(step_list->verticalScrollBar());
    list_rows(step_list, 3, 92);
    grid->addWidget(step_list, 1, 1, 2, 1);

    auto* search_row_w = new QWidget(columns);
    auto* search_row = row_of(search_row_w);
    search_row->addWidget(entry(search_row_w, "asset_search_var", 0, false, true), 1);
    search_row->addWidget(combo(search_row_w, "asset_filter_var", {"all", "animations", "effects"}, 10));
    grid->addWidget(search_row_w, 1, 2);
    auto* asset_list = new QListWidget(columns);
    remember("asset_list", asset_list);
    host_.theme()._apply_listbox_theme(asset_list, "fx_editor");
    host_.theme()._style_scrollbar(asset_list->verticalScrollBar());
    list_rows(asset_list, 3, 66);
    grid->addWidget(asset_list, 2, 2);
    layout->addWidget(columns);

    // The asset's actions, and right-aligned the step's.
    auto* actions_w = new QWidget(page);
    auto* actions = row_of(actions_w);
    actions->addWidget(button(actions_w, "PREVIEW", Role::preview, [this] { composer_->_fx_editor_composer_preview_selected_asset(); }));
    actions->addWidget(button(actions_w, "STOP", Role::stop, [this] { _fx_editor_stop_preview(); }));
    actions->addWidget(button(actions_w, "ADD", Role::confirm, [this] { composer_->_fx_editor_composer_add_selected_asset(); }));
    actions->addStretch(1);
    actions->addWidget(button(actions_w, "ADD/UPDATE", Role::confirm, [this] { composer_->_fx_editor_add_or_update_animation_step(); }));
    actions->addWidget(button(actions_w, "REMOVE", Role::stop, [this] { composer_->_fx_editor_remove_animation_step(); }));
    actions->addWidget(button(actions_w, "UP", Role::neutral, [this] { composer_->_fx_editor_move_animation_step(-1); }));
    actions->addWidget(button(actions_w, "TRIGGER", Role::preview, [this] { composer_->_fx_editor_trigger_event_preview(); }));
    actions->addWidget(button(actions_w, "OFF", Role::stop, [this] { _fx_editor_stop_preview(); }));
    layout->addWidget(actions_w);

    auto* bench = panel(page, " BUTTON WORKBENCH ", "TEXT_DIM", 8);
    auto* bench_layout = new QVBoxLayout(bench);
    bench_layout->setContentsMargins(6, 2, 6, 4);
    bench_layout->addWidget(build_map_loader(bench, "composer_profile_value_combo", true));
    layout->addWidget(bench);

    auto* assign = panel(page, " BUTTON ASSIGNMENTS ", "TEXT_DIM", 8);
    auto* assign_layout = new QVBoxLayout(assign);
    assign_layout->setContentsMargins(6, 2, 6, 4);
    assign_layout->setSpacing(4);
    auto* assign_row_w = new QWidget(assign);
    auto* assign_row = row_of(assign_row_w);
    assign_row->addWidget(caption(assign_row_w, "Assign To:"));
    assign_row->addWidget(combo(assign_row_w, "assign_var", {"Bass", "Mid", "Treble", "Sine", "Full Range"}, 10));
    assign_row->addWidget(caption(assign_row_w, "Group:"));
    assign_row->addWidget(combo(assign_row_w, "assign_group_var", {"Selected", "Player 1", "Player 2", "Admin", "All"}, 9));
    assign_row->addWidget(button(assign_row_w, "ASSIGN", Role::confirm, [this] { _fx_editor_assign(); }));
    assign_row->addWidget(button(assign_row_w, "PREVIEW", Role::preview, [this] { _fx_editor_assign_preview(); }));
    assign_row->addWidget(button(assign_row_w, "STOP", Role::stop, [this] { _fx_editor_stop_preview(); }));
    assign_row->addStretch(1);
    assign_layout->addWidget(assign_row_w);
    auto* note_row_w = new QWidget(assign);
    auto* note_row = row_of(note_row_w);
    note_row->addWidget(caption(note_row_w, "Button colors are set on Vexilon Tab", "SYS"));
    note_row->addWidget(status_label(note_row_w, "composer_status_var", "SYS"), 1);
    assign_layout->addWidget(note_row_w);
    build_button_grid(assign);
    layout->addWidget(assign);
    layout->addStretch(1);
}

void FxEditorTab::build_button_grid(QWidget* parent) {
    auto* grid_w = new QWidget(parent);
    grid_w->setObjectName("grid_buttons");
    auto* grid = new QGridLayout(grid_w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    for (int c = 0; c < 7; ++c) grid->setColumnStretch(c, 1);
    json& led_state = state_.deck.led_state;
    const auto keys = led::_ordered_led_keys(led_state, led::ClientLeds::of(state_.service.cab.get()));
    core_.grid_keys = keys;
    grid_buttons_.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        auto* b = new MultiColorButton(grid_w, fx::grid_caption(key), 8, 1);
        b->setObjectName(q(key));
        b->set_led_name(key);
        // 128 by 28 where the column has the room; the seven columns share a
        // narrower one, down to what the button's caption needs, and a short
        // window takes a few pixels of each row.
        b->set_least_size(QSize(0, 20));
        if (led_state.is_object() && led_state.contains(key)) {
            led::_ensure_color_slots(led_state, key);
            std::vector<std::string> colours;
            for (const auto& c : led_state[key]["colors"]) colours.push_back(led::_rgb_to_hex(led::_coerce_rgb_slot(c).value_or(led::BLACK)));
            b->set_colors(colours);
        }
        b->set_selected(core_.selection.count(key) > 0);
        QObject::connect(b, &MultiColorButton::left_clicked, b, [this, key](QPoint) {
            guarded("FX editor grid button", [&] { _fx_editor_toggle_button(key); });
        });
        QObject::connect(b, &MultiColorButton::right_clicked, b, [this, b, key](QPoint pos) {
            guarded("FX editor grid menu", [&] {
                const QPoint at = b->mapToGlobal(pos);
                Q_EMIT host_.events().led_menu_requested(at.x(), at.y(), key);
            });
        });
        grid->addWidget(b, static_cast<int>(i / 7), static_cast<int>(i % 7));
        grid_buttons_[key] = b;
    }
    parent->layout()->addWidget(grid_w);
}

void FxEditorTab::build_modulation_panel(QWidget* panel_w) {
    auto* layout = new QVBoxLayout(panel_w);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->setSpacing(4);

    auto* timeline = new DrawCanvas(panel_w, color("SURFACE"));
    remember("timeline_canvas", timeline);
    timeline->setFixedHeight(54);
    timeline->on_resize = [this] { _fx_editor_draw_timeline(); };
    timeline->on_pointer = [this](int x, bool) { _fx_editor_scrub(x); };
    layout->addWidget(timeline);
    _fx_editor_draw_timeline();

    auto* play_row_w = new QWidget(panel_w);
    auto* play_row = row_of(play_row_w);
    play_row->addWidget(check(play_row_w, "play_wav_var", "Play Sound on Preview"));
    play_row->addWidget(button(play_row_w, "PREVIEW", Role::preview, [this] { _fx_editor_preview_button(); }, 10));
    play_row->addWidget(button(play_row_w, "STOP", Role::stop, [this] { _fx_editor_stop_preview(); }, 10));
    play_row->addWidget(button(play_row_w, "ALL OFF", Role::stop, [this] { composer_->_fx_editor_all_off(); }));
    play_row->addWidget(button(play_row_w, "GLOBAL OFF", Role::stop, [this] { composer_->_fx_editor_all_off_global(); }));
    play_row->addStretch(1);
    layout->addWidget(play_row_w);

    auto* mode_row_w = new QWidget(panel_w);
    auto* mode_row = row_of(mode_row_w);
    mode_row->addWidget(caption(mode_row_w, "Color Mode"));
    mode_row->addWidget(combo(mode_row_w, "preview_color_mode",
                              {"Audio", "Assigned Cycle", "Assigned Pulse", "Assigned Random", "Primary Only"}, 24),
                        1);
    layout->addWidget(mode_row_w);

    auto* sound_row_w = new QWidget(panel_w);
    auto* sound_row = row_of(sound_row_w);
    sound_row->addWidget(button(sound_row_w, "LOAD SOUND", Role::confirm, [this] {
        if (SoundImport* s = sound()) s->audio_load_wav();
    }));
    sound_row->addWidget(button(sound_row_w, "BUILD SEQ", Role::neutral, [this] {
        if (SoundImport* s = sound()) s->audio_build_sequence();
    }));
    sound_row->addWidget(button(sound_row_w, "SAVE TO LIB", Role::confirm, [this] { fx_save_to_library(); }));
    sound_row->addWidget(status_label(sound_row_w, "wave_status", "TEXT_DIM"), 1);
    layout->addWidget(sound_row_w);

    auto* wave = new DrawCanvas(panel_w, color("SURFACE"));
    remember("wave_canvas", wave);
    // The waveform gives way first when the window is short.
    wave->set_height_range(56, 102);
    wave->on_resize = [this] { _schedule_waveform_redraw(); };
    layout->addWidget(wave);
    _fx_editor_draw_waveform();

    auto* trims_w = new QWidget(panel_w);
    auto* trims = row_of(trims_w);
    trims->addWidget(caption(trims_w, "Trim Start"));
    auto* ts = slider(trims_w, "trim_start_var", 0, 100, 1, [this](double v) { _fx_editor_set_trim_start(v); });
    ts->setFixedWidth(140);
    trims->addWidget(ts);
    trims->addWidget(caption(trims_w, "Trim End"));
    auto* te = slider(trims_w, "trim_end_var", 0, 100, 1, [this](double v) { _fx_editor_set_trim_end(v); });
    te->setFixedWidth(140);
    trims->addWidget(te);
    trims->addStretch(1);
    layout->addWidget(trims_w);

    auto* waves = panel(panel_w, " WAVE TYPES ", "TEXT_DIM", 8);
    auto* waves_row = new QHBoxLayout(waves);
    waves_row->setContentsMargins(8, 2, 8, 6);
    std::vector<std::string> wave_names;
    for (const auto& w : fx::wave_types()) wave_names.push_back(w.name);
    for (const std::string side : {"fx", "anim"}) {
        const std::string p = side == "anim" ? "anim_" : "";
        auto* col = new QWidget(waves);
        auto* col_layout = new QVBoxLayout(col);
        col_layout->setContentsMargins(0, 0, 0, 0);
        auto* head = new QWidget(col);
        auto* head_row = row_of(head);
        head_row->addWidget(caption(head, side == "anim" ? "ANIMATION WAVE" : "FX WAVE"));
        head_row->addWidget(combo(head, p + "wave_type_var", wave_names, 12,
                                  [this, side](const std::string& v) { core_.set_wave_type(side, v); }));
        head_row->addStretch(1);
        col_layout->addWidget(head);
        auto* info = new QLabel(col);
        remember(p + "wave_type_info", info);
        info->setFont(make_font(UI_FAMILY, 8));
        info->setStyleSheet(QString("color: %1;").arg(q(color("TEXT_DIM"))));
        col_layout->addWidget(info);
        auto* thumb = new DrawCanvas(col, color("SURFACE"));
        remember(p + "wave_type_canvas", thumb);
        thumb->setMinimumWidth(260);
        thumb->set_height_range(40, 55);
        thumb->on_resize = [this] { _fx_editor_draw_wave_type(); };
        col_layout->addWidget(thumb);
        waves_row->addWidget(col, 1);
    }
    layout->addWidget(waves);
    _fx_editor_draw_wave_type();

    auto* params = new QWidget(panel_w);
    auto* params_row = row_of(params);
    for (const std::string side : {"fx", "anim"}) {
        auto* col = new QWidget(params);
        build_parameter_column(col, side);
        params_row->addWidget(col, 1);
    }
    layout->addWidget(params);
    layout->addStretch(1);

    // The tab opens with the defaults of its waves on both sides.
    core_._fx_editor_apply_wave_defaults("fx", true);
    core_._fx_editor_apply_wave_defaults("anim", true);
}

void FxEditorTab::build_parameter_column(QWidget* column, const std::string& side) {
    const bool anim = side == "anim";
    const std::string p = anim ? "anim_" : "";
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(caption(column, anim ? "ANIMATION" : "EFFECTS"));
    auto* preset_row_w = new QWidget(column);
    preset_row_w->setFixedHeight(28);
    if (!anim) {
        auto* preset_row = row_of(preset_row_w);
        preset_row->addWidget(caption(preset_row_w, "Preset"));
        std::vector<std::string> names;
        if (state_.effects.fx_presets.is_array())
            for (const auto& preset : state_.effects.fx_presets)
                if (preset.is_object() && preset.value("name", json()).is_string())
                    names.push_back(preset["name"].get<std::string>());
        preset_row->addWidget(combo(preset_row_w, "preset_var", names, 14), 1);
        preset_row->addWidget(button(preset_row_w, "APPLY", Role::confirm, [this] { _fx_editor_apply_preset(); }));
    }
    layout->addWidget(preset_row_w);

    // The two dials beside the three sliders, each slider under its caption:
    // the column is as tall as the dials.
    auto* tune_w = new QWidget(column);
    auto* tune = row_of(tune_w);
    auto* dials_w = new QWidget(tune_w);
    auto* dials = row_of(dials_w);
    dials->addWidget(dial(dials_w, p + "rate_var", "Rate", 0.1, 3.0, 0.1, anim ? "P2" : "P1"));
    dials->addWidget(dial(dials_w, p + "intensity_var", "Intensity", 0.1, 2.0, 0.1, "SYS"));
    tune->addWidget(dials_w, 0, Qt::AlignTop);
    auto* sliders_w = new QWidget(tune_w);
    auto* sliders = new QVBoxLayout(sliders_w);
    sliders->setContentsMargins(0, 0, 0, 0);
    sliders->setSpacing(0);
    for (const auto& [name, key, from, to, step] :
         {std::tuple<const char*, const char*, double, double, double>{"Stagger", "stagger_var", 0.0, 1.0, 0.05},
          {"Width", "width_var", 0.05, 0.95, 0.05},
          {"Bias", "bias_var", 0.0, 0.8, 0.05}}) {
        sliders->addWidget(caption(sliders_w, name));
        sliders->addWidget(valued_slider(sliders_w, p + key, from, to, step));
    }
    sliders->addStretch(1);
    tune->addWidget(sliders_w, 1);
    layout->addWidget(tune_w);
    auto* curve_w = new QWidget(column);
    auto* curve = row_of(curve_w);
    curve->addWidget(check(curve_w, p + "width_bias_lock_var", "Lock Width/Bias"));
    curve->addWidget(caption(curve_w, "Curve"));
    curve->addWidget(combo(curve_w, p + "curve_var", fx::curve_names(), 0), 1);
    layout->addWidget(curve_w);
}

// ---------------------------------------------------------------- services and operations

const json& FxEditorTab::animation_library() const {
    // A host without reference libraries has no animations: the timeline
    // keeps its even split.
    static const json empty = json::object();
    if (ReferenceLibraries* libs = host_.libraries()) return libs->animation_library;
    return empty;
}

const json& FxEditorTab::current_analysis() const {
    static const json none;
    const SoundImport* s = sound();
    return s ? s->audio_analysis : none;
}

bool& FxEditorTab::waveform_dirty() { return state_.effects._audio_waveform_dirty; }

std::pair<double, double> FxEditorTab::_fx_editor_trim_bounds() const {
    auto pct = [this](const char* key) -> std::optional<double> {
        if (!core_.model.has(key)) return std::nullopt;
        return core_.model.number(key);
    };
    return fx::_fx_editor_trim_bounds(pct("trim_start_var"), pct("trim_end_var"));
}

json FxEditorTab::_fx_editor_trim_analysis(const json& analysis) const {
    return fx::_fx_editor_trim_analysis(analysis, _fx_editor_trim_bounds());
}

void FxEditorTab::_fx_editor_sync_grid_button_colors() {
    json& led_state = state_.deck.led_state;
    for (auto& [key, b] : grid_buttons_) {
        if (!b || !led_state.is_object() || !led_state.contains(key)) continue;
        led::_ensure_color_slots(led_state, key);
        std::vector<std::string> colours;
        for (const auto& c : led_state[key]["colors"])
            colours.push_back(led::_rgb_to_hex(led::_coerce_rgb_slot(c).value_or(led::BLACK)));
        b->set_colors(colours);
    }
}

void FxEditorTab::_fx_editor_scrub(int x) {
    DrawCanvas* c = canvas("timeline_canvas");
    if (!c) return;
    core_.model.set("scrub_x", fx::scrub_position(x, c->width()));
    _fx_editor_draw_timeline();
}

void FxEditorTab::_fx_editor_set_trim_start(double value) {
    if (in_trim_) return;
    in_trim_ = true;
    guarded("FX editor trim start", [&] {
        core_.model.set("trim_start_var", value);
        std::optional<double> end;
        if (core_.model.has("trim_end_var")) end = core_.model.number("trim_end_var");
        if (auto corrected = fx::corrected_trim_start(value, end)) core_.model.set("trim_start_var", *corrected);
        discard_trimmed_preview();
        _schedule_waveform_redraw();
    });
    in_trim_ = false;
}

void FxEditorTab::_fx_editor_set_trim_end(double value) {
    if (in_trim_) return;
    in_trim_ = true;
    guarded("FX editor trim end", [&] {
        core_.model.set("trim_end_var", value);
        std::optional<double> start;
        if (core_.model.has("trim_start_var")) start = core_.model.number("trim_start_var");
        if (auto corrected = fx::corrected_trim_end(value, start)) core_.model.set("trim_end_var", *corrected);
        discard_trimmed_preview();
        _schedule_waveform_redraw();
    });
    in_trim_ = false;
}

void FxEditorTab::discard_trimmed_preview() {
    // The cut for the old window no longer matches the sound that plays.
    if (SoundImport* s = sound()) s->_cleanup_trimmed_preview_audio();
}

void FxEditorTab::_fx_editor_set_wave_status(const std::string& text) { core_.model.set("wave_status", text); }

void FxEditorTab::_schedule_waveform_redraw(int delay_ms) {
    QObject* owner = host_.window();
    if (!owner) {
        _fx_editor_draw_waveform();
        return;
    }
    // One single-shot timer, restarted: the pending redraw gives way to the
    // new one without a timer being deleted, since a resize can arrive while
    // the window walks its children to show them.
    if (!_waveform_redraw_job) {
        auto* timer = new QTimer(owner);
        timer->setSingleShot(true);
        timer->setObjectName("_waveform_redraw_job");
        QObject::connect(timer, &QTimer::timeout, timer,
                         [this] { guarded("FX editor waveform redraw", [&] { _fx_editor_draw_waveform(); }); });
        _waveform_redraw_job = timer;
    }
    _waveform_redraw_job->start(std::max(0, delay_ms));
}

void FxEditorTab::_fx_editor_apply_wave_defaults(const std::string& side, bool force) {
    core_._fx_editor_apply_wave_defaults(side, force);
}

void FxEditorTab::_fx_editor_toggle_button(const std::string& key) { core_._fx_editor_toggle_button(key); }

void FxEditorTab::_fx_editor_assign(bool notify) {
    const auto outcome = core_._fx_editor_assign(state_.effects.fx_assignments);
    if (!notify) return;
    if (outcome.count == 0) {
        host_.dialogs().information("No Selection", "Select buttons to assign.");
        return;
    }
    host_.dialogs().information("Assigned", "Assigned " + std::to_string(outcome.count) + " buttons to " +
                                                outcome.band + ".");
}

void FxEditorTab::_fx_editor_assign_preview() {
    _fx_editor_assign(false);
    _fx_editor_preview_button();
}

void FxEditorTab::_fx_editor_apply_preset() {
    const auto outcome = core_._fx_editor_apply_preset(
        state_.effects.fx_presets,
        [this](const std::string& key, int slot, const Rgb& rgb) { write_slot_colour(state_, host_.events(), key, slot, rgb); });
    if (outcome == fx::FxEditorCore::PresetOutcome::no_preset)
        host_.dialogs().information("Preset", "Select a preset to apply.");
    else if (outcome == fx::FxEditorCore::PresetOutcome::no_selection)
        host_.dialogs().information("No Selection", "Select buttons to apply preset colors.");
    else {
        _fx_editor_sync_grid_button_colors();
        Q_EMIT host_.events().led_state_changed();
    }
}

json FxEditorTab::_fx_editor_collect_state() const { return core_._fx_editor_collect_state(state_.effects.fx_assignments); }

void FxEditorTab::_fx_editor_apply_state(const json& record) {
    core_._fx_editor_apply_state(record, state_.effects.fx_assignments);
    _fx_editor_draw_waveform();
}

}  // namespace vx::app

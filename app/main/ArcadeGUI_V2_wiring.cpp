// The main window's wiring of the tabs: one game selection carried to every
// game list, the reference lists refreshed on every change and tab change,
// the tools row and utilities bar, the notebook's tab-change work and tab
// help, and the effects bridge with its LOAD EFFECT row.

#include <chrono>
#include <iostream>

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ArcadeGUI_V2.hpp"
#include "QtTicker.hpp"
#include "ModernButton.hpp"
#include "VexilonFxRow.hpp"
#include "banner_strip.hpp"
#include "effects_bridge.hpp"
#include "fonts.hpp"
#include "game_list.hpp"
#include "game_selection.hpp"
#include "guarded.hpp"
#include "reference_libraries.hpp"
#include "startup_tables.hpp"
#include "tab_help_tips.hpp"
#include "theme_apply.hpp"
#include "vx/text.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

double monotonic_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void paint(QWidget* w, const std::string& colour) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(QString::fromStdString(colour)));
    w->setPalette(pal);
}

}  // namespace

// ---------------------------------------------------------------- game selection

void ArcadeGUI_V2::select_game(const std::string& rom, const std::string& source) { _sync_game_selection(rom, source); }

void ArcadeGUI_V2::_sync_game_selection(const std::string& rom, const std::string& source) {
    if (_syncing_game_selection) return;
    _syncing_game_selection = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{_syncing_game_selection};
    // Every game list (the VEXILON, GAME MANAGER and EMULATOR lists of this
    // window and of the application's other windows) follows the selection
    // itself: it highlights the game and runs its handler.
    apply_game_selection(*state_, *events_, rom, source,
                         [this](const std::string& r) { return _effective_controls_for_rom(r); });
}

// ---------------------------------------------------------------- reference lists

ReferenceLibraries* ArcadeGUI_V2::libraries() {
    if (libraries_) return libraries_.get();
    return opener_ ? opener_->libraries() : nullptr;
}

void ArcadeGUI_V2::listen_to_library_changes() {
    // Connected before any tab is built, so heard before the tabs: the FX
    // editor's event animation choices, the EMULATOR tab's lists and the game
    // manager's are refilled from a keymap library already read again.
    connect(events_, &AppEvents::libraries_changed, this, [this](const std::string&) {
        if (libraries_) guarded("keymap library refresh", [this] { libraries_->_refresh_keymap_library(); });
        if (vexilon_fx_row_ && effects_bridge_)
            guarded("LOAD EFFECT list", [this] { vexilon_fx_row_->refill(effects_bridge_->_get_shared_effect_options()); });
    });
    // Whoever asked for it, the FX views were just read again.
    connect(events_, &AppEvents::fx_data_views_changed, this, [this] {
        _fx_data_last_refresh = monotonic_now();
        _fx_data_dirty = false;
    });
}

bool ArcadeGUI_V2::fx_refresh_pending() const { return fx_refresh_timer_ && fx_refresh_timer_->isActive(); }

void ArcadeGUI_V2::_schedule_fx_data_refresh(const std::string& reason, int delay_ms) {
    (void)reason;  // every caller gets the same refresh
    if (opener_) {
        opener_->_schedule_fx_data_refresh(reason, delay_ms);
        return;
    }
    auto run = [this] {
        guarded("FX views refresh", [this] {
            const bool recent = _fx_data_last_refresh > 0.0 && monotonic_now() - _fx_data_last_refresh < 1.0;
            if (!_fx_data_dirty && recent) return;
            announce_fx_data_changed(*events_);
        });
    };
    if (!fx_refresh_timer_) {
        fx_refresh_timer_ = new QTimer(this);
        fx_refresh_timer_->setSingleShot(true);
        // A coarse timer may fire a few milliseconds early.
        fx_refresh_timer_->setTimerType(Qt::PreciseTimer);
    }
    fx_refresh_timer_->stop();
    QObject::disconnect(fx_refresh_timer_.data(), nullptr, nullptr, nullptr);
    connect(fx_refresh_timer_.data(), &QTimer::timeout, this, run);
    fx_refresh_timer_->start(std::max(0, delay_ms));
}

// ---------------------------------------------------------------- tools row

ModernButton* ArcadeGUI_V2::_build_tools_buttons(QWidget* container, bool track_port, bool compact) {
    if (!container) return nullptr;
    auto* row = qobject_cast<QHBoxLayout*>(container->layout());
    if (!row) {
        if (container->layout()) return nullptr;
        row = new QHBoxLayout(container);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
    }
    const QFont font = make_font(UI_FAMILY, compact ? 7 : 8, "bold");
    const int pad = compact ? 2 : 4;
    const int bar_height = compact ? 20 : 22;
    const int bar_pad = compact ? 6 : 10;

    struct Tool {
        const char* text;
        const char* colour;
        bool black_text;
        int normal, small;
        std::function<void()> action;
    };
    // Each action reports its own failures; nothing escapes the click.
    const std::vector<Tool> tools = {
        {"APPLY", "SYS", true, 10, 8, [this] { apply_settings_to_hardware(); }},
        {nullptr, nullptr, false, 0, 0, {}},
        {"ALL OFF", "DANGER", false, 9, 8, [this] { all_off(); }},
        {"BTN TEST", "SURFACE_LIGHT", false, 9, 8, [this] { open_button_test(); }},
        {nullptr, nullptr, false, 0, 0, {}},
        {"SWAP FIGHT", "P1", false, 10, 9, [this] { swap_fight_buttons(); }},
        {"SWAP START", "P2", false, 10, 9, [this] { swap_start_buttons(); }},
        {nullptr, nullptr, false, 0, 0, {}},
        {"LED TEST", "SYS", true, 9, 8, [this] { show_tester_menu(); }},
        {"CYCLE", "SURFACE_LIGHT", false, 8, 7, [this] { start_cycle_mode(); }},
        {"DEMO", "SURFACE_LIGHT", false, 8, 7, [this] { start_demo_mode(); }},
        {nullptr, nullptr, false, 0, 0, {}},
        {"PORT", "SURFACE_LIGHT", false, 8, 7, [this] { prompt_for_port(); }},
        {"ABOUT", "SURFACE_LIGHT", false, 8, 7, [this] { show_about(); }},
        {"HELP", "SURFACE_LIGHT", false, 8, 7, [this] { show_help(); }},
        {"QUIT", "DANGER", false, 8, 7, [this] { quit_now(); }},
    };
    ModernButton* port = nullptr;
    for (const Tool& t : tools) {
        if (!t.text) {
            row->addSpacing(bar_pad);
            auto* bar = new QWidget(container);
            bar->setObjectName("tools_separator");
            bar->setFixedSize(1, bar_height);
            paint(bar, color("SURFACE_LIGHT"));
            row->addWidget(bar, 0, Qt::AlignVCenter);
            row->addSpacing(bar_pad);
            continue;
        }
        ModernButton::Options o;
        o.text = t.text;
        o.bg = color(t.colour);
        o.fg = t.black_text ? "black" : "white";
        o.width = compact ? t.small : t.normal;
        o.font = font;
        const std::string what = t.text;
        o.command = [what, action = t.action] { guarded(what, action); };
        auto* b = new ModernButton(container, o);
        row->addSpacing(pad);
        row->addWidget(b, 0, Qt::AlignVCenter);
        row->addSpacing(pad);
        if (what == "PORT") port = b;
    }
    if (port && (track_port || !port_btn_)) {
        port_btn_ = port;
        // A row that holds the place only until the utilities bar takes it
        // over keeps its own colour: painted now, it would keep the start-up
        // colour once the status passes paint the other row.
        if (track_port) port->set_base_bg(color(state_->service.port_button_colour));
    }
    return port;
}

void ArcadeGUI_V2::build_utilities() {
    QWidget* place = nullptr;
    if (QWidget* main = tab_frame("main")) place = main->findChild<QWidget*>("utilities_place");
    QWidget* parent = place ? place : (tab_frame("main") ? tab_frame("main") : root_.data());
    auto* bar = new QWidget(parent);
    bar->setObjectName("utilities_bar");
    paint(bar, "#000000");
    bar->setFixedHeight(70);
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(0, 18, 0, 18);
    auto* tools = new QWidget(bar);
    tools->setObjectName("tools_row");
    paint(tools, "#000000");
    bar_layout->addStretch(1);
    bar_layout->addWidget(tools);
    bar_layout->addStretch(1);
    _build_tools_buttons(tools, /*track_port=*/true, /*compact=*/false);
    if (parent->layout()) parent->layout()->addWidget(bar);
    else {
        auto* column = new QVBoxLayout(parent);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        column->addWidget(bar);
    }
    utilities_bar_ = bar;
}

// ---------------------------------------------------------------- notebook

bool ArcadeGUI_V2::banner_visible() const { return banner_strip_ && banner_strip_->banner_visible(); }

BannerStrip* ArcadeGUI_V2::banner_strip() { return banner_strip_.get(); }

void ArcadeGUI_V2::_update_notebook_theme() {
    if (!notebook_) return;
    if (!tab_help_)
        tab_help_ = std::make_unique<TabHelpTips>(notebook_, TAB_HELP_MAP(), [this](const std::string& t, const std::string& m) {
            dialogs_->information(t, m);
        });
    tab_help_->_cancel_tab_help_hover_poll();
    tab_help_->_hide_tab_help_tooltip();

    const int index = notebook_->currentIndex();
    const std::string caption = index >= 0 ? notebook_->tabText(index).toStdString() : std::string();
    const std::string id = tab_id_of(notebook_->currentWidget());

    if (banner_strip_) {
        if (id == "main") {
            // The video stops and the picture comes back (the strip packed);
            // the next visit may play the video again.
            guarded("banner on VEXILON", [this] {
                if (!banner_strip_->banner_visible()) banner_strip_->pack();
                fx_editor()._stop_fx_editor_video(false);
                fx_editor()._ensure_banner_image();
                fx_editor().clear_fx_video_played();
            });
        } else {
            banner_strip_->hide();
        }
        banner_visible_ = banner_strip_->banner_visible();
    }

    if (caption.find("FX EDITOR") != std::string::npos) {
        _fx_data_dirty = true;
        _schedule_fx_data_refresh("tab", 120);
        if (state_->effects._audio_waveform_dirty)
            guarded("waveform redraw", [this] { fx_editor()._fx_editor_draw_waveform(); });
    }

    const bool gm_tab = caption.find("GAME MANAGER") != std::string::npos || id == "gm";
    apply_notebook_tab_colours(notebook_, theme_->app_section(), gm_tab ? "gm" : id);

    guarded("reference lists on tab change", [this] { Q_EMIT events_->libraries_changed("tab"); });
}

// ---------------------------------------------------------------- effects

EffectsServices& ArcadeGUI_V2::effects() {
    if (effects_bridge_) return *effects_bridge_;
    if (opener_) return opener_->effects();
    static NullEffectsServices none;
    return none;
}

void ArcadeGUI_V2::_init_effects_runtime() {
    if (effects_bridge_) effects_bridge_->_init_effects_runtime();
}

void ArcadeGUI_V2::build_vexilon_fx_row() {
    QWidget* main = tab_frame("main");
    if (!main || !effects_bridge_) return;
    QWidget* place = main->findChild<QWidget*>("vexilon_fx_row");
    if (!place) return;
    auto* row = new VexilonFxRow(place, effects_bridge_->_get_shared_effect_options(), [this](const std::string& label) {
        if (effects_bridge_) effects_bridge_->_vexilon_apply_selected_effect(label);
    });
    if (place->layout()) place->layout()->addWidget(row);
    vexilon_fx_row_ = row;
}

}  // namespace vx::app

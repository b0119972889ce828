// A window's wiring of its tabs: the reference lists refreshed on every tab
// change, the tools row and utilities bar, the notebook's tab-change work and
// tab help, and the LOAD EFFECT row on the session's effects bridge.

#include <chrono>
#include <iostream>

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ArcadeGUI_V2.hpp"
#include "app_windows.hpp"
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


// A plain QWidget does not paint its palette's Window colour unless autoFillBackground is on, so
// both are set. The colour is a value such as "#000000", not a theme name; callers resolve names
// through color() first.
void paint(QWidget* w, const std::string& colour) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(QString::fromStdString(colour)));
    w->setPalette(pal);
}

}  // namespace

// ---------------------------------------------------------------- reference lists

void ArcadeGUI_V2::listen_to_library_changes() {
    // After the session read the keymap library again, the LOAD EFFECT row
    // lists the shared effects on disk.
    connect(&session_.events(), &AppEvents::libraries_changed, this, [this](const std::string&) {
        // The bridge and the row are looked up at each signal, so this may be connected before
        // build_vexilon_fx_row has made the row; until then the signal does nothing here.
        EffectsBridge* bridge = session_.effects_bridge();
        if (vexilon_fx_row_ && bridge)
            guarded("LOAD EFFECT list", [&] { vexilon_fx_row_->refill(bridge->_get_shared_effect_options()); });
    });
}

// ---------------------------------------------------------------- tools row

ModernButton* ArcadeGUI_V2::_build_tools_buttons(QWidget* container, bool track_port, bool compact) {
    // Fills the container with the command buttons and returns the PORT button. An existing
    // horizontal layout is reused and added to; any other kind of layout gives nullptr, because a
    // widget can hold one layout and the buttons need a row.
    if (!container) return nullptr;
    auto* row = qobject_cast<QHBoxLayout*>(container->layout());
    if (!row) {
        if (container->layout()) return nullptr;
        row = new QHBoxLayout(container);
        row->setContentsMargins(0, 0, 0, 0);
    }
    // The spaces beside buttons and separators are the row's only gaps.
    row->setSpacing(0);
    // With the row's own spacing at 0, the gaps add up from these values. Two neighbouring buttons
    // stand 4 + 4 = 8 pixels apart in the normal row and 2 + 2 = 4 in the compact one; a button
    // and a separator stand 4 + 10 = 14 or 2 + 6 = 8 apart.
    const QFont font = make_font(UI_FAMILY, compact ? 7 : 8, "bold");
    const int pad = compact ? 2 : 4;
    const int bar_height = compact ? 20 : 22;
    const int bar_pad = compact ? 6 : 10;

    struct Tool {
        const char* text;
        const char* colour;
        bool black_text;
        int normal, small;
    };
    // An entry with a null text is a separator. The text serves as both caption and key into
    // tool_commands_, so renaming a button here means renaming its key in fill_tool_commands, or
    // the click finds no command.
    const std::vector<Tool> tools = {
        {"APPLY", "SYS", true, 10, 8},
        {nullptr, nullptr, false, 0, 0},
        {"ALL OFF", "DANGER", false, 9, 8},
        {"BTN TEST", "SURFACE_LIGHT", false, 9, 8},
        {nullptr, nullptr, false, 0, 0},
        {"SWAP FIGHT", "P1", false, 10, 9},
        {"SWAP START", "P2", false, 10, 9},
        {nullptr, nullptr, false, 0, 0},
        {"LED TEST", "SYS", true, 9, 8},
        {"CYCLE", "SURFACE_LIGHT", false, 8, 7},
        {"DEMO", "SURFACE_LIGHT", false, 8, 7},
        {nullptr, nullptr, false, 0, 0},
        {"PORT", "SURFACE_LIGHT", false, 8, 7},
        {"ABOUT", "SURFACE_LIGHT", false, 8, 7},
        {"HELP", "SURFACE_LIGHT", false, 8, 7},
        {"QUIT", "DANGER", false, 8, 7},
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
        // Each command reports its own failures; nothing escapes the click.
        o.command = [this, what] {
            // The command is looked up at the click and not when the row is built, so the table
            // may be filled before or after. A caption with no entry, or with an empty function,
            // does nothing.
            guarded(what, [&] {
                if (auto it = tool_commands_.find(what); it != tool_commands_.end() && it->second) it->second();
            });
        };
        auto* b = new ModernButton(container, o);
        row->addSpacing(pad);
        row->addWidget(b, 0, Qt::AlignVCenter);
        row->addSpacing(pad);
        if (what == "PORT") port = b;
    }
    // The compact row is packed from the left, as wide as its buttons; the
    // normal one is centred by the bar holding it.
    if (compact) row->addStretch(1);
    // The PORT button that show_status_strip recolours is the tracked one. An untracked row
    // supplies it just while there is none, and a later tracked row replaces it.
    if (port && (track_port || !port_btn_)) {
        port_btn_ = port;
        // A row that holds the place only until the utilities bar takes it
        // over keeps its own colour: painted now, it would keep the start-up
        // colour once the status passes paint the other row.
        if (track_port) port->set_base_bg(color(session_.model().service.port_button_colour));
    }
    return port;
}

// Binds each caption to its action. The session and the windows object are captured by reference,
// so windows_ must exist before this is called and both must outlive the table. QUIT goes through
// quit_now and so bypasses the tray.
void ArcadeGUI_V2::fill_tool_commands() {
    AppSession& s = session_;
    AppWindows& w = *windows_;
    tool_commands_ = {
        {"APPLY", [&s] { s.apply_settings_to_hardware(); }},
        {"ALL OFF", [&s] { s.all_off(); }},
        {"BTN TEST", [&w] { w.open_button_test(); }},
        {"SWAP FIGHT", [&s] { s.swap_fight_buttons(); }},
        {"SWAP START", [&s] { s.swap_start_buttons(); }},
        {"LED TEST", [&w] { w.show_tester_menu(); }},
        {"CYCLE", [&s] { s.start_cycle_mode(); }},
        {"DEMO", [&s] { s.start_demo_mode(); }},
        {"PORT", [&w] { w.prompt_for_port(); }},
        {"ABOUT", [&w] { w.show_about(); }},
        {"HELP", [&w] { w.show_help(); }},
        {"QUIT", [this] { quit_now(); }},
    };
}

// Builds the bar in the main tab's "utilities_place" widget if there is one, else in the main tab
// itself, else in the window. Equal stretches on both sides centre the tools row.
void ArcadeGUI_V2::build_utilities() {
    QWidget* place = nullptr;
    if (QWidget* main = tab_frame("main")) place = main->findChild<QWidget*>("utilities_place");
    QWidget* parent = place ? place : (tab_frame("main") ? tab_frame("main") : root_.data());
    auto* bar = new QWidget(parent);
    bar->setObjectName("utilities_bar");
    paint(bar, "#000000");
    // The margins of 18 above and below leave 70 - 36 = 34 pixels for the tools, enough for the
    // 22-pixel separators of the normal row.
    bar->setFixedHeight(70);
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(0, 18, 0, 18);
    auto* tools = new QWidget(bar);
    tools->setObjectName("tools_row");
    paint(tools, "#000000");
    bar_layout->addStretch(1);
    bar_layout->addWidget(tools);
    bar_layout->addStretch(1);
    // Tracking the port makes this row's PORT button the one that shows the connection colour, in
    // place of any button an earlier row had supplied.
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

// Does the work of a tab change: tab help, banner, effects data, tab colours and, last, the
// reference lists. The steps that call into the editor or the listeners are guarded one by one, so
// a failure in one does not keep the later ones from running.
void ArcadeGUI_V2::_update_notebook_theme() {
    if (!notebook_) return;
    if (!tab_help_)
        tab_help_ = std::make_unique<TabHelpTips>(notebook_, TAB_HELP_MAP(), [this](const std::string& t, const std::string& m) {
            dialogs().information(t, m);
        });
    // A hover poll or tooltip still open belongs to the tab being left, so both end before the new
    // tab is examined.
    tab_help_->_cancel_tab_help_hover_poll();
    tab_help_->_hide_tab_help_tooltip();

    // With no tab selected the index is -1 and the caption stays empty, so the caption tests below
    // simply do not match.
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
        // The flag is read back from the strip after the guarded step and not assumed, so it stays
        // true to what is shown even if that step stopped halfway.
        banner_visible_ = banner_strip_->banner_visible();
    }

    if (caption.find("FX EDITOR") != std::string::npos) {
        // The data is marked dirty before the refresh is scheduled, so the delayed refresh finds
        // something to do. The waveform is redrawn at once, but just when its own flag says it is
        // out of date.
        session_._fx_data_dirty = true;
        session_._schedule_fx_data_refresh("tab", 120);
        if (session_.model().effects._audio_waveform_dirty)
            guarded("waveform redraw", [this] { fx_editor()._fx_editor_draw_waveform(); });
    }

    // The game manager tab is recognised by caption or by id, and both lead to the one colour key
    // "gm"; other tabs are coloured by their id.
    const bool gm_tab = caption.find("GAME MANAGER") != std::string::npos || id == "gm";
    apply_notebook_tab_colours(notebook_, session_.theme().app_section(), gm_tab ? "gm" : id);

    // The handler connected in listen_to_library_changes answers this signal by refilling the LOAD
    // EFFECT row, so the shared effects are listed afresh on each tab change.
    guarded("reference lists on tab change", [this] { Q_EMIT session_.events().libraries_changed("tab"); });
}

// ---------------------------------------------------------------- effects

void ArcadeGUI_V2::build_vexilon_fx_row() {
    // The row needs the main tab, an effects bridge and the tab's "vexilon_fx_row" placeholder. If
    // one is missing, vexilon_fx_row_ stays as it was and the list refresh skips it. The row's
    // callback keeps the bridge pointer, so the bridge must outlive the row.
    QWidget* main = tab_frame("main");
    EffectsBridge* bridge = session_.effects_bridge();
    if (!main || !bridge) return;
    QWidget* place = main->findChild<QWidget*>("vexilon_fx_row");
    if (!place) return;
    auto* row = new VexilonFxRow(place, bridge->_get_shared_effect_options(),
                                 [bridge](const std::string& label) { bridge->_vexilon_apply_selected_effect(label); });
    if (place->layout()) place->layout()->addWidget(row);
    vexilon_fx_row_ = row;
}

}  // namespace vx::app

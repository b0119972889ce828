#pragma once
// The window chrome built from COLORS and the theme's tab keys: toolkit-wide
// looks, entries, lists, scrollbars, group-box outlines, the notebook and the
// floating QUIT buttons.

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "vx_theme.hpp"

class QLineEdit;
class QListView;
class QScrollBar;
class QTabWidget;

namespace vx::app {

class ModernButton;

// Sliders and scrollbars of the whole application.
void _apply_scale_theme();

// Search and path entries: no border, a 1-pixel ring. With a tab id the tab's
// search_* keys decide (falling back to the palette); without one the
// built-in colours and the P1 focus ring.
struct SearchEntryColours {
    std::string bg, fg, border, insert;
};
void _apply_search_entry_theme(QLineEdit* entry, const json& app_theme, const std::string& tab_id,
                               const SearchEntryColours& fallbacks);
void _style_search_entry(QLineEdit* entry, const json& app_theme, const std::string& tab_id = {});

// Lists: the five looks applied together.
struct ListColours {
    std::string bg, fg, sel_bg, sel_fg;
    FontSpec font;
};
ListColours default_list_colours();
void _apply_listbox_theme(QListView* list, const json& app_theme, const std::string& tab_id,
                          const ListColours& fallbacks);

void _style_scrollbar(QScrollBar* bar);

// Every widget below `w`, depth first, parents before children, children in
// creation order.
std::vector<QWidget*> _iter_widgets(QWidget* w);

// Labelled group boxes: grooved 1-pixel border while on, flat without border
// while off.
void _apply_card_outline_setting(QWidget* w, bool outlines_on);

// The notebook's strip and tab looks before any tab is coloured.
void apply_notebook_style(QTabWidget* notebook);

// Tab strip colours of the selected tab's id (tab_strip_bg, tab_selected_*,
// tab_unselected_*).
void apply_notebook_tab_colours(QTabWidget* notebook, const json& app_theme, const std::string& selected_tab_id);
// A tab shown in a window of its own, without the main notebook whose pane
// rule its inner notebooks take in the main window: the same rule on the
// frame holding it.
void apply_single_tab_panes(QWidget* frame, const json& app_theme, const std::string& tab_id);

// A red QUIT button floating over `tab` with its top right corner `x` pixels
// from the tab's right edge (negative: inward) and `y` below its top.
ModernButton* _add_tab_quit_button(QWidget* tab, std::function<void()> quit, int x = -20, int y = 10);

}  // namespace vx::app

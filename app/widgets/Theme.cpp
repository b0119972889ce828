/*
 * Each method hands its arguments on to a free function, the look-ups and the search and list
 * styling together with the theme section held in app_.
 */
#include "Theme.hpp"

#include "theme_apply.hpp"

namespace vx::app {

Theme Theme::load() { return Theme(load_process_theme()); }

std::string Theme::_theme_color(const std::string& tab_id, const std::string& key,
                                const std::string& fallback) const {
    return tab_theme_color(app_, tab_id, key, fallback);
}

FontSpec Theme::_theme_font(const std::string& tab_id, const std::string& key, const FontSpec& fallback) const {
    return tab_theme_font(app_, tab_id, key, fallback);
}

void Theme::_style_search_entry(QLineEdit* entry, const std::string& tab_id) const {
    // Without app:: the name would find this member, which hides the free function of the same
    // name, and the call would not compile.
    app::_style_search_entry(entry, app_, tab_id);
}

void Theme::_apply_listbox_theme(QListView* list, const std::string& tab_id) const {
    app::_apply_listbox_theme(list, app_, tab_id, default_list_colours());
}

void Theme::_style_scrollbar(QScrollBar* bar) const { app::_style_scrollbar(bar); }

void Theme::_apply_card_outline_setting(QWidget* w, bool outlines_on) const {
    app::_apply_card_outline_setting(w, outlines_on);
}

}  // namespace vx::app

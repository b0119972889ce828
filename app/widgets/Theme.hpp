#pragma once
// The theme as a tab sees it: colour and font look-ups by tab id and key over
// the theme file's global section, and the chrome that follows them (search
// entries, lists, scrollbars, group-box outlines). One object per process,
// loaded once; a tab receives it through its host and needs no window.

#include <string>

#include "vx_theme.hpp"

class QLineEdit;
class QListView;
class QScrollBar;
class QWidget;

namespace vx::app {

class Theme {
public:
    Theme() = default;
    explicit Theme(json app_section) : app_(std::move(app_section)) {}

    // The process theme (VX_THEME or config/vx_theme.json); the built-in look
    // when the file is missing or malformed.
    static Theme load();

    const json& app_section() const { return app_; }

    std::string _theme_color(const std::string& tab_id, const std::string& key, const std::string& fallback) const;
    FontSpec _theme_font(const std::string& tab_id, const std::string& key, const FontSpec& fallback) const;
    void _style_search_entry(QLineEdit* entry, const std::string& tab_id = {}) const;
    void _apply_listbox_theme(QListView* list, const std::string& tab_id) const;
    void _style_scrollbar(QScrollBar* bar) const;
    void _apply_card_outline_setting(QWidget* w, bool outlines_on) const;

private:
    json app_ = json::object();
};

}  // namespace vx::app

#pragma once
// The Asset Manager page of the FX EDITOR's animation workstation: one list
// of the FX library's effects, the animation library's animations and the
// saved button maps, with load, preview, import, export and delete, above
// its BUTTON WORKBENCH. An effect's own operations are the FX library
// page's; an animation's go to the Composer page through hooks.

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "vx/json_io.hpp"

class QWidget;

namespace vx::app {

struct AppState;
class FxEditorTab;
class TabHost;
class WhenShown;

class AssetManagerPage {
public:
    // `selected_fx`: the FX record in focus, and `fx_library_cache`: the keys
    // of the FX library records as the list shows them; both the FX library page's.
    AssetManagerPage(FxEditorTab& tab, TabHost& host, json& selected_fx, std::vector<std::string>& fx_library_cache);

    void build(QWidget* page);
    // The page's first fill and its refreshes on the window's changes.
    void build_library_views();

    void _fx_assets_refresh();
    void _fx_library_refresh() { _fx_assets_refresh(); }
    // What the list shows may have changed: its rows follow when they differ,
    // now or, while its page is hidden, when it is shown.
    void request_assets_refresh();
    void _fx_assets_select();
    json _fx_assets_selected_entry();
    json _fx_assets_item_from_index(int row) const;
    void _fx_assets_load_selected();
    void _fx_assets_preview_selected();
    void _fx_assets_import();
    void _fx_assets_import_animation();
    void _fx_assets_import_button_map();
    void _fx_assets_export_selected();
    void _fx_assets_delete_selected();
    const json& asset_manager_entries() const { return asset_entries_; }
    // How often the asset list's rows were filled (tests count them).
    int asset_list_fills() const { return asset_list_fills_; }

    // The composer's part in the asset manager; the tab wires them to its
    // Composer page. Unset, selecting an animation only names it on the composer.
    struct ComposerHooks {
        std::function<void(const std::string& name)> select_animation;
        std::function<void(const std::string& name)> preview_animation;
        std::function<void()> refresh_lists;
    } composer_hooks;

private:
    // The selected asset; none after telling the operator to select one.
    json selected_asset_or_ask();
    // Rebuilds the entries; the rows are filled again when `force` or when
    // the entries changed.
    void refresh_assets(bool force);
    // An entry with its FX record (a copy of the stored one) under "fx".
    json with_record(json entry) const;

    FxEditorTab& tab_;
    TabHost& host_;
    AppState& state_;
    json& selected_fx;
    std::vector<std::string>& fx_library_cache_;
    QObject library_views_context_;
    json asset_entries_ = json::array();
    int asset_list_fills_ = 0;
    // The announcements' refresh of the list, put off while its page is hidden.
    QPointer<WhenShown> assets_when_shown_;
    json selected_asset_;
    std::string selected_asset_key_;
};

}  // namespace vx::app

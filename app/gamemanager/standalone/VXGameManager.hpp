#pragma once
// The standalone game manager window (Ctrl+Shift+G of the main window): the
// game catalog merged with the game database, an editor for a game's
// controller mode, lighting policy, default FX, vendor, two colours for each
// of 17 buttons, four LED FX flags and a speed, and a live preview on the
// deck through a service client of its own.
//
// The window is built on a top-level window that its opener made; it titles
// and sizes that window and lives as long as it. The data and the requests
// are widget-free (QuesselData, QuesselPreview); this class only shows them
// and forwards its controls.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "QuesselData.hpp"
#include "QuesselPreview.hpp"
#include "quessel_prompts.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSlider;
class QTimer;
class QTreeWidget;
class QFrame;
class QVBoxLayout;

namespace vx::app {

class TabHost;

// The toolkit's message boxes, text question and colour chooser.
class QtQuesselPrompts : public QuesselPrompts {
public:
    explicit QtQuesselPrompts(QWidget* parent) : parent_(parent) {}
    void information(const std::string& title, const std::string& text) override;
    void warning(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& question) override;
    std::optional<std::string> ask_text(const std::string& title, const std::string& prompt) override;
    std::optional<std::string> choose_color() override;

private:
    QPointer<QWidget> parent_;
};

// A small borderless tip beside the pointer while it is over a widget; the
// text is asked for each time the pointer enters.
class HoverTooltip : public QObject {
    Q_OBJECT
public:
    // Owned by `widget`.
    HoverTooltip(QWidget* widget, std::function<std::string()> text_source);
    ~HoverTooltip() override;
    QWidget* tip() const { return tip_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hide_tip();
    std::function<std::string()> text_source_;
    QPointer<QWidget> tip_;
};

class StableQuesselManager : public QObject {
    Q_OBJECT
public:
    // `prompts` null: the toolkit's dialogs. With `host` (the main window)
    // the window works on the application's game catalogue and follows its
    // changes; without, on a catalogue of its own.
    explicit StableQuesselManager(QWidget* top_level, std::unique_ptr<QuesselPrompts> prompts = nullptr,
                                  TabHost* host = nullptr);
    ~StableQuesselManager() override;

    // Handlers of the controls (public so that tests can drive them as a
    // click would).
    void refresh_list();
    void _clear_filter();
    void sort_tree(const std::string& column_id);
    void on_select();
    void _update_details();
    void pick_color(std::size_t led, bool secondary);
    void _on_controller_mode_changed();
    void _on_lighting_policy_changed();
    void _on_default_fx_changed();
    void _on_use_default_fx_toggle();
    void _update_controller_badges();
    void _update_editor_enable_state();
    void open_column_chooser();
    void _on_toggle_columns();
    void _apply_display_columns();
    // A right click at a point of the list's viewport; `popup` false leaves
    // the menu closed (tests).
    void _on_tree_right_click(const QPoint& pos, bool popup = true);
    void _update_tree_menu_state();
    void save_game();
    void create_profile_from_defaults();
    void cancel_changes();
    void apply_to_hw();
    void all_off();
    void preview_animation(const std::string& type);
    void stop_animation();
    void refresh_status();
    void start_title_animation();
    // Started alone, its close ends the window's writes as a quit of the
    // application does: each is made within its bound, or named in one box.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // What the window shows, for tests.
    QWidget* window() const { return top_; }
    QuesselData& data() { return *data_; }
    QuesselPreview& preview() { return *preview_; }
    QTreeWidget* tree() const { return tree_; }
    QLineEdit* search_entry() const { return search_; }
    QComboBox* mode_box() const { return mode_; }
    QComboBox* policy_box() const { return policy_; }
    QComboBox* default_fx_box() const { return default_fx_; }
    QCheckBox* use_default_fx_box() const { return use_default_fx_; }
    QLineEdit* vendor_entry() const { return vendor_; }
    QLabel* note() const { return note_; }
    QLabel* badge(const std::string& key) const;  // "P1", "P2" or "SYS"
    HoverTooltip* badge_tooltip(std::size_t i) const { return tooltips_[i]; }
    QPushButton* swatch(std::size_t led, bool secondary) const;
    QLabel* led_label(std::size_t led) const { return leds_[led].label; }
    const std::vector<QPushButton*>& arcade_edit_widgets() const { return arcade_edit_widgets_; }
    QCheckBox* fx_box(std::size_t row) const { return fx_boxes_[row]; }
    QSlider* speed_slider() const { return speed_; }
    QLabel* status_label() const { return status_; }
    QLabel* detail_value(std::size_t row) const { return details_[row]; }
    QDialog* column_chooser() const { return chooser_; }
    QMenu* tree_menu() const { return menu_; }
    std::vector<std::string> visible_columns() const;
    const std::vector<QLabel*>& header_letters() const { return letters_; }
    QTimer* title_timer() const { return title_timer_; }
    QTimer* status_timer() const { return status_timer_; }

private:
    struct LedWidgets {
        QLabel* label = nullptr;
        QPushButton* primary = nullptr;
        QPushButton* secondary = nullptr;
    };

    void build_header(QVBoxLayout* root);
    QWidget* build_browser_page();
    QWidget* build_controls_page();
    QWidget* build_player_card(int player);
    QWidget* build_system_card();
    QWidget* build_fx_frame();
    void _build_tree_context_menu();

    void fill_tree();
    void show_editor_values();
    void show_swatch(std::size_t led);
    void show_swatches();

    QPointer<QWidget> top_;
    std::unique_ptr<QuesselPrompts> prompts_;
    std::unique_ptr<QuesselData> data_;
    // Started alone, the window's own: its writes come back here. Goes
    // before the data.
    std::unique_ptr<SaveQueue> own_saves_;
    std::unique_ptr<QuesselPreview> preview_;

    std::vector<QLabel*> letters_;
    double phase_ = 0.0;
    QTimer* title_timer_ = nullptr;
    QTimer* status_timer_ = nullptr;

    QTreeWidget* tree_ = nullptr;
    QLineEdit* search_ = nullptr;
    std::array<QLabel*, 8> details_{};
    QLineEdit* vendor_ = nullptr;
    QComboBox* mode_ = nullptr;
    QComboBox* policy_ = nullptr;
    QComboBox* default_fx_ = nullptr;
    QCheckBox* use_default_fx_ = nullptr;
    QLabel* note_ = nullptr;
    std::array<LedWidgets, vxgm::LED_NAMES.size()> leds_{};
    std::vector<QPushButton*> arcade_edit_widgets_;
    std::array<QLabel*, 3> badges_{};  // P1, P2, SYS
    std::array<HoverTooltip*, 3> tooltips_{};  // owned by their badges
    std::array<QCheckBox*, 4> fx_boxes_{};
    QSlider* speed_ = nullptr;
    QLabel* speed_value_ = nullptr;
    QLabel* status_ = nullptr;

    std::vector<std::string> visible_columns_{"title"};
    QPointer<QDialog> chooser_;
    std::vector<QCheckBox*> chooser_boxes_;
    QMenu* menu_ = nullptr;
    std::array<QAction*, 4> menu_actions_{};  // create, duplicate, export, delete
    bool updating_ = false;                   // widgets being set from the data, not by the operator
};

// What default_modules() plugs in as the game manager window.
void open_stable_quessel_manager(QWidget* top_level, TabHost& host);

}  // namespace vx::app

#pragma once
// The layout designer's widgets: a bar of controls (embedded in the EMULATOR
// tab) or a side panel (a window of its own), the canvas that shows the deck
// picture, its props and markers and the console badge, and the deck wizard.
// All editing lives in DesignerModel and its deck files (DesignerDeckFiles);
// these widgets forward to them and redraw.

#include <functional>
#include <memory>

#include <QPointer>
#include <QTimer>

#include "designer_model.hpp"

class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QLineEdit;
class QListWidget;
class QWidget;

namespace vx::app {

class DesignerCanvas;

class LayoutDesigner {
public:
    LayoutDesigner(QWidget* parent, Dialogs& dialogs, const fs::path& assets_folder = "assets",
                   int target_width = 1320, bool sidebar = true, std::function<bool()> connection = {});
    ~LayoutDesigner();
    LayoutDesigner(const LayoutDesigner&) = delete;
    LayoutDesigner& operator=(const LayoutDesigner&) = delete;

    QFrame* container() const { return container_; }
    DesignerModel& model() { return *model_; }
    DesignerCanvas* canvas() const { return canvas_; }
    int target_width() const { return target_width_; }

    void load_image();
    void save_layout();
    void _on_deck_change(const std::string& deck);
    bool _get_connection_status() const;
    void _update_connection_status();
    bool connected_badge() const { return badge_connected_; }
    void _refresh_id_widgets();
    void _refresh_deck_combo();
    void _set_current_selection(const std::string& id);
    void _add_prop(const std::string& kind);

    void _set_background_for_current_deck();
    void _upload_background_as_deck();
    // Builds the wizard window; `exec` false leaves it unshown for tests.
    QDialog* _open_deck_wizard(bool exec = true);
    void _delete_current_deck();
    void _delete_current_backdrop();

    // Controls, for the EMULATOR tab and for tests.
    QComboBox* deck_combo() const { return deck_combo_; }
    QComboBox* id_combo() const { return id_combo_; }
    QComboBox* label_combo() const { return label_combo_; }
    QCheckBox* led_check() const { return led_box_; }
    QLineEdit* name_entry() const { return name_entry_; }
    QListWidget* id_list() const { return id_list_; }
    QWidget* control(const QString& caption) const;  // a button by its caption
    // Shows the model's selection and control values.
    void sync_controls();

private:
    void build_bar();
    void build_sidebar();
    void after_file_change(bool changed);
    void redraw();

    QWidget* parent_;
    Dialogs& dialogs_;
    DeckStore store_;
    std::unique_ptr<DesignerModel> model_;
    int target_width_;
    bool sidebar_;
    std::function<bool()> connection_;
    bool badge_connected_ = false;

    QFrame* container_ = nullptr;
    DesignerCanvas* canvas_ = nullptr;
    QComboBox* deck_combo_ = nullptr;
    QComboBox* id_combo_ = nullptr;
    QComboBox* label_combo_ = nullptr;
    QCheckBox* led_box_ = nullptr;
    QLineEdit* name_entry_ = nullptr;
    QListWidget* id_list_ = nullptr;
    QTimer badge_timer_;
    bool syncing_ = false;
};

}  // namespace vx::app

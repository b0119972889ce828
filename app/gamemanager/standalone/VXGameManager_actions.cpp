// What the controls of the standalone game manager window do.
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "VXGameManager.hpp"
#include "guarded.hpp"

namespace vx::app {

namespace {

// Runs `work` through guarded() under a label that names this window, so "columns" is passed on as
// "Game Manager window: columns".
template <class Work>
void gm_guarded(const char* what, Work&& work) {
    guarded(std::string("Game Manager window: ") + what, std::forward<Work>(work));
}

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString col(const char* key) { return QString::fromStdString(vxgm::color(key)); }

// Shows a value in a read-only selection box, also one the list lacks.
void show_choice(QComboBox* box, const std::string& value) {
    const int i = box->findText(qs(value));
    if (i >= 0) {
        box->setCurrentIndex(i);
    } else {
        // A value the list lacks is shown as placeholder text, which appears only while no entry
        // is current, hence index -1. currentText() is then empty, so the real value lives only in
        // the editor data.
        box->setPlaceholderText(qs(value));
        box->setCurrentIndex(-1);
    }
}

}  // namespace

// -------------------------------------------------------------------- list

void StableQuesselManager::refresh_list() {
    data_->set_search_text(search_->text().toStdString());
    data_->refresh_list();
}

void StableQuesselManager::_clear_filter() {
    search_->clear();
    refresh_list();
}

void StableQuesselManager::sort_tree(const std::string& column_id) { data_->sort_tree(column_id); }

// Rebuilds the tree from listed(), which holds indexes into rows() in display order. Clearing
// deletes the old items, so pointers to them must not be kept across this call.
void StableQuesselManager::fill_tree() {
    updating_ = true;
    tree_->clear();
    const auto& rows = data_->rows();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(data_->listed().size()));
    for (std::size_t index : data_->listed()) {
        const LibraryRow& row = rows[index];
        auto* item = new QTreeWidgetItem;
        for (std::size_t c = 0; c < vxgm::LIST_COLUMNS.size(); ++c) {
            item->setText(static_cast<int>(c), qs(row.field(vxgm::LIST_COLUMNS[c].id)));
            if (vxgm::LIST_COLUMNS[c].centred) item->setTextAlignment(static_cast<int>(c), Qt::AlignCenter);
        }
        // The item's position in the tree need not match its row: if listed() is {5, 2}, the top
        // item carries 5. on_select() reads this number back from column 0.
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(index));
        items.push_back(item);
    }
    // Items are added in one call, so the view is not updated once per row.
    tree_->addTopLevelItems(items);
    updating_ = false;
}

// Makes the first selected item the data's current row, then redraws everything that depends on
// it. The data must switch first, because the four calls after it read the editor and selection
// from there. An empty selection leaves the previous game in place.
void StableQuesselManager::on_select() {
    const auto items = tree_->selectedItems();
    if (items.isEmpty()) return;
    const auto row = static_cast<std::size_t>(items.front()->data(0, Qt::UserRole).toULongLong());
    data_->on_select(row);
    show_editor_values();
    _update_controller_badges();
    _update_editor_enable_state();
    _update_details();
}

void StableQuesselManager::_update_details() {
    if (!data_->selected()) return;
    const Details d = data_->_update_details();
    // The order here is the order of the rows in details_, and the count must stay equal to its
    // eight labels.
    const std::string* values[] = {&d.title, &d.vendor_dev, &d.year, &d.genre,
                                   &d.platform_rec, &d.rank, &d.rom_key, &d.status};
    for (std::size_t i = 0; i < details_.size(); ++i) details_[i]->setText(qs(*values[i]));
}

// ------------------------------------------------------------------ editor

void StableQuesselManager::show_swatch(std::size_t led) {
    const EditorValues& e = data_->editor();
    const QString border = "border: 1px solid #333333;";
    leds_[led].primary->setStyleSheet(QString("QPushButton { background: %1; %2 }").arg(qs(e.primary[led]), border));
    // Some LEDs have no second button, so the pointer may be null.
    if (leds_[led].secondary)
        leds_[led].secondary->setStyleSheet(
            QString("QPushButton { background: %1; %2 }").arg(qs(e.secondary[led]), border));
    // A label takes its LED's primary colour with black text once that differs from the unset
    // colour; otherwise it gets white text on the neutral surface. The secondary colour plays no
    // part.
    const bool lit = e.primary[led] != vxgm::unset_color();
    leds_[led].label->setStyleSheet(lit ? QString("color: #000000; background: %1;").arg(qs(e.primary[led]))
                                        : QString("color: #FFFFFF; background: %1;").arg(col("SURFACE_LIGHT")));
}

void StableQuesselManager::show_swatches() {
    for (std::size_t i = 0; i < leds_.size(); ++i) show_swatch(i);
}

// Copies the whole editor state into the widgets. updating_ marks these changes as coming from the
// data, so that they are not taken for edits and written back.
void StableQuesselManager::show_editor_values() {
    const EditorValues& e = data_->editor();
    updating_ = true;
    show_choice(mode_, e.controller_mode);
    show_choice(policy_, e.lighting_policy);
    show_choice(default_fx_, e.default_fx);
    use_default_fx_->setChecked(e.use_default_fx);
    vendor_->setText(qs(e.vendor));
    for (std::size_t i = 0; i < fx_boxes_.size(); ++i) fx_boxes_[i]->setChecked(e.fx[i]);
    // The slider works in whole tenths, while the label beside it prints speed() with one decimal.
    speed_->setValue(e.speed_tenths);
    speed_value_->setText(QString::number(e.speed(), 'f', 1));
    updating_ = false;
    show_swatches();
}

void StableQuesselManager::pick_color(std::size_t led, bool secondary) {
    // Repaints only when the data reports that a colour was taken.
    if (data_->pick_color(led, secondary)) show_swatch(led);
}

void StableQuesselManager::_on_controller_mode_changed() {
    data_->set_controller_mode(mode_->currentText().toStdString());
    _update_controller_badges();
    _update_editor_enable_state();
    _update_details();
}

void StableQuesselManager::_on_lighting_policy_changed() {
    data_->set_lighting_policy(policy_->currentText().toStdString());
    // Setting the policy can change the default FX flag in the data, so the box is read back from
    // there. _on_use_default_fx_toggle() does the reverse, and without updating_ the two could set
    // each other off.
    updating_ = true;
    use_default_fx_->setChecked(data_->editor().use_default_fx);
    updating_ = false;
    _update_details();
}

void StableQuesselManager::_on_default_fx_changed() {
    data_->editor().default_fx = default_fx_->currentText().toStdString();
    _update_details();
}

void StableQuesselManager::_on_use_default_fx_toggle() {
    data_->set_use_default_fx(use_default_fx_->isChecked());
    updating_ = true;
    show_choice(policy_, data_->editor().lighting_policy);
    updating_ = false;
    _update_details();
}

void StableQuesselManager::_update_controller_badges() {
    const QString text = QString::fromUtf8(vxgm::badge_for_mode(data_->editor().controller_mode).data());
    // All three badges show the same text, as the controller mode applies to the whole game.
    for (QLabel* b : badges_) b->setText(text);
}

void StableQuesselManager::_update_editor_enable_state() {
    const bool arcade = data_->arcade_mode();
    for (QPushButton* s : arcade_edit_widgets_) s->setEnabled(arcade);
    // In arcade mode the note is painted in the BG colour rather than hidden, so it keeps its
    // space and the layout does not jump.
    note_->setStyleSheet(QString("color: %1;").arg(arcade ? col("BG") : col("TEXT_DIM")));
}

QLabel* StableQuesselManager::badge(const std::string& key) const {
    if (key == "P1") return badges_[0];
    if (key == "P2") return badges_[1];
    if (key == "SYS") return badges_[2];
    return nullptr;
}

// Returns null for an LED out of range, and also for a secondary button the LED does not have.
QPushButton* StableQuesselManager::swatch(std::size_t led, bool secondary) const {
    if (led >= leds_.size()) return nullptr;
    return secondary ? leds_[led].secondary : leds_[led].primary;
}

// ------------------------------------------------------------------ columns

std::vector<std::string> StableQuesselManager::visible_columns() const { return visible_columns_; }

void StableQuesselManager::open_column_chooser() {
    // chooser_ is a QPointer and turns null when the dialog is deleted on closing, so one still
    // open is brought forward and a closed one is built afresh.
    if (chooser_) {
        chooser_->show();
        chooser_->raise();
        chooser_->activateWindow();
        return;
    }
    auto* dialog = new QDialog(top_, Qt::Dialog | Qt::WindowStaysOnTopHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle("Choose Columns");
    auto* layout = new QVBoxLayout(dialog);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    chooser_boxes_.clear();
    for (const auto& c : vxgm::LIST_COLUMNS) {
        auto* box = new QCheckBox(QString::fromUtf8(c.heading.data(), static_cast<int>(c.heading.size())));
        const std::string id(c.id);
        // Set before the signal is connected, so the initial ticks do not count as toggles.
        box->setChecked(std::find(visible_columns_.begin(), visible_columns_.end(), id) != visible_columns_.end());
        layout->addWidget(box);
        chooser_boxes_.push_back(box);
        connect(box, &QCheckBox::toggled, this, [this] {
            if (!updating_) gm_guarded("columns", [this] { _on_toggle_columns(); });
        });
    }
    // The boxes die with the dialog; emptying the list keeps no dangling pointers for
    // _on_toggle_columns() to follow.
    connect(dialog, &QObject::destroyed, this, [this] { chooser_boxes_.clear(); });
    chooser_ = dialog;
    dialog->show();
}

void StableQuesselManager::_on_toggle_columns() {
    std::vector<std::string> shown;
    // Box i stands for LIST_COLUMNS[i], so the boxes must be created in that order.
    for (std::size_t i = 0; i < chooser_boxes_.size(); ++i)
        if (chooser_boxes_[i]->isChecked()) shown.emplace_back(vxgm::LIST_COLUMNS[i].id);
    // At least one column stays visible: unticking the last box ticks the first again, with
    // updating_ set so that this does not re-enter the handler.
    if (shown.empty()) {
        updating_ = true;
        if (!chooser_boxes_.empty()) chooser_boxes_[0]->setChecked(true);
        updating_ = false;
        shown.emplace_back("title");
    }
    visible_columns_ = shown;
    _apply_display_columns();
}

void StableQuesselManager::_apply_display_columns() {
    for (std::size_t i = 0; i < vxgm::LIST_COLUMNS.size(); ++i) {
        const std::string id(vxgm::LIST_COLUMNS[i].id);
        const bool shown = std::find(visible_columns_.begin(), visible_columns_.end(), id) != visible_columns_.end();
        tree_->setColumnHidden(static_cast<int>(i), !shown);
    }
}

// ------------------------------------------------------------- context menu

void StableQuesselManager::_on_tree_right_click(const QPoint& pos, bool popup) {
    if (QTreeWidgetItem* item = tree_->itemAt(pos)) {
        // The selection is moved under updating_ and on_select() is then called once by hand, so
        // the row is loaded before the menu state is worked out. A click on empty space keeps the
        // current game.
        updating_ = true;
        tree_->setCurrentItem(item);
        item->setSelected(true);
        updating_ = false;
        tree_->setFocus();
        on_select();
    }
    _update_tree_menu_state();
    if (popup) menu_->popup(tree_->viewport()->mapToGlobal(pos));
}

void StableQuesselManager::_update_tree_menu_state() {
    const bool has = data_->selected_has_record();
    // Creating is offered only for a game without a record; duplicate, export and delete, at
    // indexes 1 to 3, need one.
    menu_actions_[0]->setEnabled(!has);
    for (std::size_t i = 1; i < menu_actions_.size(); ++i) menu_actions_[i]->setEnabled(has);
}

// ------------------------------------------------------------------ buttons

void StableQuesselManager::save_game() { data_->save_game(); }

void StableQuesselManager::create_profile_from_defaults() { data_->create_profile_from_defaults(); }

void StableQuesselManager::cancel_changes() {
    data_->cancel_changes();
    show_editor_values();
    _update_controller_badges();
    _update_editor_enable_state();
    // Closing comes last, after the widgets show the restored values, since it may end the window
    // that holds them.
    if (top_) top_->close();
}

void StableQuesselManager::apply_to_hw() { data_->apply_to_hw(); }

void StableQuesselManager::all_off() {
    data_->all_off();
    // The data changes the colours itself, so every swatch is redrawn from it.
    show_swatches();
}

void StableQuesselManager::preview_animation(const std::string& type) { preview_->preview_animation(type); }

void StableQuesselManager::stop_animation() { preview_->stop_animation(); }

void StableQuesselManager::refresh_status() {
    const bool online = preview_->refresh_status();
    status_->setText(online ? "LUMORA: ONLINE" : "LUMORA: OFFLINE");
    status_->setStyleSheet(QString("color: %1;").arg(online ? col("SUCCESS") : col("DANGER")));
}

void StableQuesselManager::start_title_animation() {
    // One animation step per call; a full colour cycle takes about 105 calls (2π / 0.06).
    phase_ += 0.06;
    for (std::size_t i = 0; i < letters_.size(); ++i) {
        // Each letter runs 0.35 radians ahead of the one before, so the colour change travels
        // along the title. On the first call letter 0 gets t ≈ 0.53 and is cyan, while a letter 9
        // would get t ≈ 0.47 and be green.
        const double t = (std::sin(phase_ + 0.35 * static_cast<double>(i)) + 1.0) / 2.0;
        letters_[i]->setStyleSheet(t < 0.5 ? "color: #39ff14;" : "color: #00e5ff;");
    }
}

}  // namespace vx::app

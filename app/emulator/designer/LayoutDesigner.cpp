/*
 * Shows a deck's picture with its props and button markers on a canvas, and edits them through a
 * DesignerModel that holds the layout. Pointer events and the signals of the bar or sidebar change
 * the model; sync_controls() then writes the model's state back into the widgets, and the canvas
 * repaints. The syncing_ flag marks such writes, so that handlers which test it do not take them
 * for user input. Loading follows a fixed order: the model places the picture for the canvas size,
 * the canvas scales it, then the id widgets and the badge are refreshed.
 */
#include "LayoutDesigner.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "guarded.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The caption is also the object name, which is how control() finds a button. Changing a caption
// therefore changes the name that callers must look up.
QPushButton* flat_button(QWidget* parent, const QString& caption, const char* bg, const char* fg = "white",
                         int points = 8) {
    auto* b = new QPushButton(caption, parent);
    b->setFlat(true);
    b->setObjectName(caption);
    b->setStyleSheet(QString("QPushButton{background:%1;color:%2;font:bold %3pt \"Segoe UI\";border:none;padding:3px 8px;}")
                         .arg(bg, fg)
                         .arg(points));
    return b;
}

QLabel* heading(QWidget* parent, const QString& text, int points) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QString("color:#00E5FF;font:bold %1pt;").arg(points));
    return l;
}

}  // namespace

// The picture, props, markers and badge; pointer events go to the model.
class DesignerCanvas : public QWidget {
public:
    DesignerCanvas(QWidget* parent, LayoutDesigner& owner) : QWidget(parent), owner_(owner) {
        setObjectName("designer_canvas");
        setCursor(Qt::CrossCursor);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        setMinimumSize(200, 150);
    }

    // A canvas not yet shown counts as unsized.
    int basis_width() const { return isVisible() ? width() : 0; }
    int basis_height() const { return isVisible() ? height() : 0; }

    // Call this after each new placement by the model. It scales the picture once so that painting
    // only copies it, notes the canvas size used, and drops the icons cached for the earlier
    // placement.
    void picture_loaded() {
        const auto& m = owner_.model();
        const auto& place = m.picture_place();
        scaled_ = m.picture().scaled(place.width, place.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        placed_for_ = QSize(basis_width(), basis_height());
        icons_.clear();
        update();
    }

protected:
    // The picture is first read while the page is hidden, so it is placed
    // again once the canvas has its laid-out size, and whenever that changes.
    void showEvent(QShowEvent*) override {
        guarded("layout designer: shown", [&] { fit_to_canvas(); });
    }
    void resizeEvent(QResizeEvent*) override {
        guarded("layout designer: resized", [&] { fit_to_canvas(); });
    }
    void paintEvent(QPaintEvent*) override {
        guarded("layout designer: drawing", [&] { paint(); });
    }
    void mousePressEvent(QMouseEvent* e) override {
        guarded("layout designer: press", [&] {
            auto& m = owner_.model();
            const QPointF p = e->position();
            if (e->button() == Qt::LeftButton) m.on_click(p.x(), p.y());
            if (e->button() == Qt::RightButton) m.on_right_click(p.x(), p.y());
            // A click can change the selection and its settings in the model, so the controls are
            // brought into line before the repaint.
            owner_.sync_controls();
            update();
        });
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        guarded("layout designer: drag", [&] {
            // Move events report no single button, so the held buttons are tested. Dragging with
            // only the right button held moves nothing.
            if (!(e->buttons() & Qt::LeftButton)) return;
            owner_.model().on_drag(e->position().x(), e->position().y());
            update();
        });
    }
    void wheelEvent(QWheelEvent* e) override {
        guarded("layout designer: wheel", [&] {
            // Only the direction is passed on, so each wheel event counts as one step however far
            // the wheel turned. Turning it towards the user gives true.
            owner_.model().on_scroll(e->angleDelta().y() < 0);
            update();
        });
    }

private:
    // Places the picture again only if there is one, the canvas is visible and its size has
    // changed. A picture loaded while hidden was recorded for size 0 by 0, so the first show
    // always gets past the size test; a later show at the same size does no work.
    void fit_to_canvas() {
        auto& m = owner_.model();
        if (!m.shown() || !isVisible() || QSize(basis_width(), basis_height()) == placed_for_) return;
        m.place_picture(basis_width(), basis_height());
        picture_loaded();
    }

    // Later items lie on top: picture, props, markers, then the badge. Until the model has a
    // picture to show, the canvas stays empty.
    void paint() {
        QPainter painter(this);
        const auto& m = owner_.model();
        if (!m.shown()) return;
        const auto& place = m.picture_place();
        painter.drawImage(QPoint(place.x_offset, place.y_offset), scaled_);
        for (const auto& prop : m.props()) paint_prop(painter, prop);
        QFont marker_font("Arial", 8, QFont::Bold);
        painter.setFont(marker_font);
        for (const auto& id : m.layout().ids()) {
            const auto c = m.marker_circle(id);
            // An id for which the model gives no circle is left out, and the others are still
            // drawn.
            if (!c) continue;
            painter.setPen(QPen(QColor(q(m.marker_outline(id))), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(c->x, c->y), c->r, c->r);
            painter.setPen(Qt::white);
            // The text box is 120 by 20 around the centre of the marker and does not depend on its
            // radius, so a label can be wider than a small circle.
            painter.drawText(QRectF(c->x - 60, c->y - 10, 120, 20), Qt::AlignCenter, q(m.marker_text(id)));
        }
        // The badge is anchored to the placed picture, not to the canvas, but its size is fixed. A
        // picture 1000 wide with an offset of 10 puts its left edge at 10 + 30 = 40.
        const int bx = place.x_offset + static_cast<int>(place.width * 0.03);
        const int by = place.y_offset + static_cast<int>(place.height * 0.05);
        painter.setPen(QColor("#1C1C1C"));
        painter.setBrush(QColor("#0B1116"));
        painter.drawRect(bx, by, 220, 22);
        painter.setFont(QFont("Segoe UI", 9, QFont::Bold));
        painter.setPen(QColor(owner_.connected_badge() ? "#39FF14" : "#FF5555"));
        painter.drawText(QRect(bx + 8, by, 212, 22), Qt::AlignLeft | Qt::AlignVCenter,
                         owner_.connected_badge() ? "CONSOLE CONNECTED" : "CONSOLE DISCONNECTED");
    }

    // Draws a prop as its scaled picture if the box is marked as an icon, otherwise as an outlined
    // box with the kind as text. A prop without a box is not drawn.
    void paint_prop(QPainter& painter, const DeckProp& prop) {
        const auto& m = owner_.model();
        const auto box = m.prop_box(prop);
        if (!box) return;
        const QRectF r(box->left, box->top, box->right - box->left, box->bottom - box->top);
        if (box->icon) {
            // Kind and size together form the key, so equal props share one scaled image and a
            // resized prop gets a new one. A kind "a" at 40 by 30 gives "a40x30".
            const QString key = q(prop.kind) + QString::number(r.width()) + "x" + QString::number(r.height());
            auto it = icons_.find(key);
            if (it == icons_.end()) {
                // The file is read and scaled only when the key is missing. Without the cache this
                // would happen for each icon at every repaint, including each step of a drag.
                QImage icon = open_picture(m._prop_asset_path(prop.kind)).convertToFormat(QImage::Format_RGBA8888);
                it = icons_.insert(key, icon.scaled(r.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            }
            painter.drawImage(r.topLeft(), *it);
            return;
        }
        painter.setPen(QPen(QColor("#00E5FF"), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        painter.setPen(Qt::white);
        painter.setFont(QFont("Segoe UI", 8, QFont::Bold));
        painter.drawText(r, Qt::AlignCenter, q(prop.kind).replace('_', ' '));
    }

    // The canvas reaches the model through this reference, so the designer must live for as long
    // as the canvas handles events.
    LayoutDesigner& owner_;
    QImage scaled_;
    QSize placed_for_;  // the canvas size the picture was placed for
    // Scaled prop pictures by kind and size, emptied by picture_loaded().
    QHash<QString, QImage> icons_;
};

// Builds the frame and either the sidebar or the bar, then leaves the first picture to a timer.
// With a null connection callback the badge reads as disconnected.
LayoutDesigner::LayoutDesigner(QWidget* parent, Dialogs& dialogs, const fs::path& assets_folder, int target_width,
                               bool sidebar, std::function<bool()> connection)
    : parent_(parent),
      dialogs_(dialogs),
      store_(assets_folder),
      model_(std::make_unique<DesignerModel>(store_, dialogs)),
      target_width_(target_width),
      sidebar_(sidebar),
      connection_(std::move(connection)) {
    container_ = new QFrame(parent);
    // The bar's choices and entry read light on the dark bar, their lists too.
    container_->setStyleSheet(
        "QFrame{background:#222;}"
        "QComboBox, QLineEdit{background:#333;color:white;border:1px solid #555;padding:1px 4px;}"
        "QComboBox QAbstractItemView{background:#2C2C2C;color:white;border:1px solid #555;"
        "selection-background-color:#00E5FF;selection-color:black;}");
    // Title, size, background and the QUIT button are only for a parent that is a window of its
    // own. When embedded in a page, the designer leaves the parent's look alone.
    const bool own_window = parent && parent->isWindow();
    if (own_window) {
        parent->setWindowTitle("VX V2.0 - LAYOUT DESIGNER");
        parent->resize(1350, 950);
        parent->setStyleSheet("background:#222;");
    }
    if (parent) {
        // A widget can have only one layout, so one that the parent already has is used again.
        auto* fill = parent->layout() ? parent->layout() : new QVBoxLayout(parent);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(container_);
    }
    // Either call creates canvas_, which load_image() uses without a test, so this must come
    // before any loading.
    if (sidebar_) build_sidebar();
    else build_bar();
    if (own_window) {
        auto* quit = flat_button(container_, "QUIT", "#D50000");
        QObject::connect(quit, &QPushButton::clicked, parent, [parent] { parent->close(); });
        quit->adjustSize();
        quit->move(container_->width() - quit->width() - 10, 10);
        quit->raise();
    }
    // Lets the model report a new deck by itself; the deck list and the picture are then read
    // again.
    model_->deck_made = [this] { after_file_change(true); };
    sync_controls();
    // The delay lets the event loop start and the window take its size first. Using container_ as
    // context drops the call if the frame is destroyed before then.
    QTimer::singleShot(100, container_, [this] { guarded("layout designer: first picture", [&] { load_image(); }); });
    // The connection is asked for once a second, since nothing here is told when it changes.
    badge_timer_.setInterval(1000);
    QObject::connect(&badge_timer_, &QTimer::timeout, container_,
                     [this] { guarded("layout designer: badge", [&] { _update_connection_status(); }); });
    badge_timer_.start();
}

LayoutDesigner::~LayoutDesigner() { badge_timer_.stop(); }

// Builds the one-row bar above the canvas. The widgets that only the sidebar has are not created,
// so shared methods test each pointer before use.
void LayoutDesigner::build_bar() {
    auto* outer = new QVBoxLayout(container_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    outer->addLayout(bar);
    bar->addWidget(heading(container_, "DECK", 9));
    deck_combo_ = new QComboBox(container_);
    deck_combo_->setMinimumContentsLength(16);
    bar->addWidget(deck_combo_);
    QObject::connect(deck_combo_, &QComboBox::currentTextChanged, container_, [this](const QString& t) {
        // Refilling the list also emits this signal. Without the test, each refill would be taken
        // for a choice by the user and load the deck again.
        if (syncing_) return;
        guarded("layout designer: deck change", [&] { _on_deck_change(t.toStdString()); });
    });
    // Adds a button whose caption also names the action in its guard label. The action is captured
    // by copy because it runs long after this method has returned.
    auto add = [&](const QString& caption, const char* bg, std::function<void()> action, const char* fg = "white",
                   int points = 8) {
        auto* b = flat_button(container_, caption, bg, fg, points);
        bar->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, container_, [caption, action] {
            guarded("layout designer: " + caption.toStdString(), action);
        });
    };
    add("WIZARD", "#444", [this] { _open_deck_wizard(); });
    add("SET BG", "#444", [this] { _set_background_for_current_deck(); });
    add("NEW DECK", "#444", [this] { _upload_background_as_deck(); });
    add("DEL DECK", "#8B0000", [this] { _delete_current_deck(); });
    add("DEL BG", "#555", [this] { _delete_current_backdrop(); });
    bar->addWidget(heading(container_, "ID", 9));
    id_combo_ = new QComboBox(container_);
    id_combo_->setMinimumContentsLength(14);
    bar->addWidget(id_combo_);
    QObject::connect(id_combo_, &QComboBox::currentTextChanged, container_, [this](const QString& t) {
        // Clearing the list emits an empty text, which is not an id to select.
        if (syncing_ || t.isEmpty()) return;
        guarded("layout designer: id", [&] { _set_current_selection(t.toStdString()); });
    });
    bar->addWidget(heading(container_, "LABEL", 9));
    label_combo_ = new QComboBox(container_);
    label_combo_->addItems({"BELOW", "ABOVE", "INSIDE", "NONE"});
    bar->addWidget(label_combo_);
    // This handler does not test syncing_, so sync_controls() blocks the signals of this box
    // instead. The entries are added before the connection, so filling it does not change the
    // model either.
    QObject::connect(label_combo_, &QComboBox::currentTextChanged, container_, [this](const QString& t) {
        guarded("layout designer: label", [&] {
            model_->set_label_choice(t.toStdString());
            redraw();
        });
    });
    led_box_ = new QCheckBox("LED", container_);
    led_box_->setStyleSheet("color:white;");
    bar->addWidget(led_box_);
    QObject::connect(led_box_, &QCheckBox::toggled, container_, [this](bool on) {
        if (syncing_) return;
        guarded("layout designer: led", [&] {
            model_->set_led_check(on);
            redraw();
        });
    });
    bar->addWidget(heading(container_, "NAME", 9));
    name_entry_ = new QLineEdit(container_);
    name_entry_->setMaximumWidth(140);
    bar->addWidget(name_entry_);
    // This signal comes only from typing, not from setText(), so sync_controls() can write the
    // name without an echo. The name is merely held here.
    QObject::connect(name_entry_, &QLineEdit::textEdited, container_,
                     [this](const QString& t) { model_->name_text = t.toStdString(); });
    // Comes on Return or when the field loses focus; only now is the typed name applied.
    QObject::connect(name_entry_, &QLineEdit::editingFinished, container_, [this] {
        guarded("layout designer: name", [&] {
            model_->name_text = name_entry_->text().toStdString();
            model_->_apply_name_change();
            redraw();
        });
    });
    for (const auto& k : PROP_KINDS()) {
        // The handler needs its own copy of the kind, as it outlives the loop variable.
        const std::string kind = k.kind;
        add(q(k.button), "#333", [this, kind] { _add_prop(kind); });
    }
    add("SAVE", "#00C853", [this] { save_layout(); }, "black", 9);
    bar->addStretch();
    canvas_ = new DesignerCanvas(container_, *this);
    outer->addWidget(canvas_, 1);
    // Fills the deck list without loading anything; the first picture comes from the timer in the
    // constructor.
    _refresh_deck_combo();
}

// Builds the narrow column with the id list, label radios and LED box beside the canvas. It has no
// deck list and no name field, so _refresh_deck_combo() returns at once in this form.
void LayoutDesigner::build_sidebar() {
    auto* outer = new QHBoxLayout(container_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(container_);
    panel->setFixedWidth(250);
    panel->setStyleSheet("QFrame{background:#333;} QLabel,QRadioButton,QCheckBox{color:white;}");
    auto* col = new QVBoxLayout(panel);
    col->addWidget(heading(panel, "1. SELECT ID", 10));
    id_list_ = new QListWidget(panel);
    // Room for about 18 rows of 18 pixels, 324 in all.
    id_list_->setMinimumHeight(18 * 18);
    col->addWidget(id_list_);
    QObject::connect(id_list_, &QListWidget::currentTextChanged, container_, [this](const QString& t) {
        if (syncing_ || t.isEmpty()) return;
        guarded("layout designer: id list", [&] {
            model_->on_id_select(t.toStdString());
            sync_controls();
            redraw();
        });
    });
    col->addWidget(heading(panel, "2. LABEL TYPE", 10));
    const std::pair<const char*, const char*> radios[] = {{"Below (A, B, C)", "BELOW"},
                                                          {"Above (X, Y, Z)", "ABOVE"},
                                                          {"Inside (Symbols)", "INSIDE"},
                                                          {"None (Trackball)", "NONE"}};
    for (const auto& [caption, value] : radios) {
        auto* r = new QRadioButton(caption, panel);
        // The object name holds the model's value for the choice, not the caption; sync_controls()
        // compares it to find the radio to check.
        r->setObjectName(value);
        col->addWidget(r);
        const std::string v = value;
        // Only the choice: the next placement, move or wheel step stores it.
        QObject::connect(r, &QRadioButton::toggled, container_, [this, v](bool on) {
            // Changing the choice toggles two radios, one off and one on. Only the one switched on
            // carries the new value.
            if (on && !syncing_) model_->label_choice = v;
        });
    }
    col->addWidget(heading(panel, "3. LED MODE", 10));
    led_box_ = new QCheckBox("LED Enabled", panel);
    col->addWidget(led_box_);
    QObject::connect(led_box_, &QCheckBox::toggled, container_, [this](bool on) {
        if (syncing_) return;
        guarded("layout designer: led", [&] {
            model_->set_led_check(on);
            redraw();
        });
    });
    auto* save = flat_button(panel, "SAVE LAYOUT JSON", "#00C853", "black", 11);
    col->addWidget(save);
    QObject::connect(save, &QPushButton::clicked, container_,
                     [this] { guarded("layout designer: save", [&] { save_layout(); }); });
    col->addStretch();
    outer->addWidget(panel);
    canvas_ = new DesignerCanvas(container_, *this);
    outer->addWidget(canvas_, 1);
}

// Searches the whole frame by object name, so it also reaches buttons of a wizard that is still
// open. Returns null if there is no such button.
QWidget* LayoutDesigner::control(const QString& caption) const {
    return container_->findChild<QPushButton*>(caption);
}

// Only asks for a repaint, so several calls in a row cost little. The test covers calls made
// before the canvas exists.
void LayoutDesigner::redraw() {
    if (canvas_) canvas_->update();
}

// Copies the model's state into whichever controls exist. It lowers syncing_ at the end without
// restoring an earlier value, so do not call it from inside another stretch that relies on the
// flag.
void LayoutDesigner::sync_controls() {
    syncing_ = true;
    const auto& m = *model_;
    if (led_box_) led_box_->setChecked(m.led_check);
    if (label_combo_) {
        // The label handler would otherwise store the choice in the model, even though it just
        // came from there.
        label_combo_->blockSignals(true);
        label_combo_->setCurrentText(q(m.label_choice));
        label_combo_->blockSignals(false);
    }
    if (name_entry_) name_entry_->setText(q(m.name_text));
    if (id_list_) {
        for (auto* r : container_->findChildren<QRadioButton*>())
            if (r->objectName() == q(m.label_choice)) r->setChecked(true);
    }
    // With nothing selected, the id widgets keep what they show.
    if (m.selected()) {
        if (id_combo_) id_combo_->setCurrentText(q(*m.selected()));
        if (id_list_) {
            // An exact match is needed, or an id such as "P1_1" would also find "P1_10".
            const auto found = id_list_->findItems(q(*m.selected()), Qt::MatchExactly);
            if (!found.isEmpty()) {
                id_list_->setCurrentItem(found.front());
                id_list_->scrollToItem(found.front());
            }
        }
    }
    syncing_ = false;
}

void LayoutDesigner::_set_current_selection(const std::string& id) {
    model_->_set_current_selection(id);
    sync_controls();
    redraw();
}

// Fills the id widgets from the current deck. Call it after the model has loaded, since the ids
// are taken from there.
void LayoutDesigner::_refresh_id_widgets() {
    QStringList ids;
    for (const auto& id : model_->button_ids()) ids << q(id);
    syncing_ = true;
    if (id_combo_) {
        // Clearing loses the current text, so it is kept and set again. In a box that cannot be
        // edited, setting a text that is not in the list does nothing.
        const QString held = id_combo_->currentText();
        id_combo_->clear();
        id_combo_->addItems(ids);
        id_combo_->setCurrentText(held);
    }
    if (id_list_) {
        id_list_->clear();
        id_list_->addItems(ids);
    }
    syncing_ = false;
    // An id that the deck lacks gives way to the deck's first id.
    if (id_combo_ && !ids.isEmpty() && !ids.contains(id_combo_->currentText()))
        _set_current_selection(ids.front().toStdString());
    // Refilling the list dropped its selection; this puts the model's selection back. It runs
    // after the flag is lowered because it raises and lowers the flag itself.
    sync_controls();
}

// The flag covers the clearing, the adding and the final choice, each of which can emit a change
// of text and would otherwise start another deck change.
void LayoutDesigner::_refresh_deck_combo() {
    if (!deck_combo_) return;
    syncing_ = true;
    deck_combo_->clear();
    for (const auto& d : model_->decks()) deck_combo_->addItem(q(d));
    deck_combo_->setCurrentText(q(model_->deck()));
    syncing_ = false;
}

void LayoutDesigner::_on_deck_change(const std::string& deck) {
    model_->select_deck(deck);
    // The list is filled from the model again, so it shows the deck the model holds now and not
    // merely the text that was picked.
    _refresh_deck_combo();
    load_image();
}

// If the model cannot load, the method returns early and leaves the picture and controls as they
// were. A hidden canvas gives 0 by 0 as its size; fit_to_canvas() corrects the placement once it
// is shown.
void LayoutDesigner::load_image() {
    if (!model_->load_image(canvas_->basis_width(), canvas_->basis_height())) return;
    // Must follow the model's load, because it scales the picture to the placement worked out
    // there.
    canvas_->picture_loaded();
    _refresh_id_widgets();
    _update_connection_status();
    // Starting a running timer restarts its interval, so the next check comes a full second after
    // this one.
    badge_timer_.start();
}

void LayoutDesigner::save_layout() { model_->save_layout(); }

// Without a callback, or if guarded() reports failure, the answer is false. The badge thus shows
// connected only after the callback has really said so.
bool LayoutDesigner::_get_connection_status() const {
    if (!connection_) return false;
    bool up = false;
    if (!guarded("layout designer: connection status", [&] { up = connection_(); })) return false;
    return up;
}

// Repaints each time, whether or not the answer has changed.
void LayoutDesigner::_update_connection_status() {
    badge_connected_ = _get_connection_status();
    redraw();
}

void LayoutDesigner::_add_prop(const std::string& kind) {
    // The canvas is repainted only if the model reports that it added the prop.
    if (model_->_add_prop(kind)) redraw();
}

// Shared end of the file actions. False leaves the view untouched; true fills the deck list first
// and then loads the picture, since the current deck may have changed.
void LayoutDesigner::after_file_change(bool changed) {
    if (!changed) return;
    _refresh_deck_combo();
    load_image();
}

// The model does the work, and its result decides whether the view is read again. The next three
// follow the same pattern.
void LayoutDesigner::_set_background_for_current_deck() { after_file_change(model_->_set_background_for_current_deck()); }
void LayoutDesigner::_upload_background_as_deck() { after_file_change(model_->_upload_background_as_deck()); }
void LayoutDesigner::_delete_current_deck() { after_file_change(model_->_delete_current_deck()); }
void LayoutDesigner::_delete_current_backdrop() { after_file_change(model_->_delete_current_backdrop()); }

// With exec the dialog runs until it is closed, deletes itself, and null is returned because the
// pointer would be dead. Without exec the dialog is returned unshown, so a caller can fill and
// click it; it then belongs to container_ and is not deleted on closing.
QDialog* LayoutDesigner::_open_deck_wizard(bool exec) {
    auto* dlg = new QDialog(container_);
    dlg->setObjectName("Control Deck Wizard");
    dlg->setWindowTitle("Control Deck Wizard");
    dlg->setStyleSheet("QDialog{background:#222;} QLabel,QCheckBox{color:white;}");
    dlg->setModal(true);
    dlg->setAttribute(Qt::WA_DeleteOnClose, exec);
    auto* col = new QVBoxLayout(dlg);
    col->setContentsMargins(12, 12, 12, 12);
    auto* form = new QFormLayout;
    col->addLayout(form);
    auto* name = new QLineEdit(dlg);
    name->setObjectName("Deck Name");
    name->setMinimumWidth(28 * 8);
    form->addRow("Deck Name", name);
    auto* bg_row = new QHBoxLayout;
    auto* bg = new QComboBox(dlg);
    bg->setObjectName("Background");
    for (const auto& b : WIZARD_BACKGROUNDS) bg->addItem(q(b));
    bg->setMinimumContentsLength(24);
    bg_row->addWidget(bg);
    auto* browse = new QPushButton("Browse", dlg);
    browse->setObjectName("Browse");
    bg_row->addWidget(browse);
    form->addRow("Background", bg_row);
    auto* chosen = new QLabel(dlg);
    chosen->setObjectName("upload path");
    chosen->setStyleSheet("color:#AAA;font-size:8pt;");
    col->addWidget(chosen);
    // The label both shows the chosen path and stores it for CREATE. Cancelling the file dialog
    // gives no value and leaves an earlier path in place.
    QObject::connect(browse, &QPushButton::clicked, dlg, [this, chosen] {
        guarded("deck wizard: browse", [&] {
            if (const auto f = dialogs_.open_file("Select Control Deck Background", IMAGE_FILTERS()))
                chosen->setText(q(*f));
        });
    });
    auto* group = new QGroupBox(" Controls ", dlg);
    group->setStyleSheet("QGroupBox{color:#00E5FF;font:bold 9pt;}");
    auto* grid = new QFormLayout(group);
    // The range set here is the limit the entry itself enforces, so players stays within 1 to 2
    // and buttons within 3 to 6 when CREATE reads them. The caption doubles as object name.
    auto spin = [&](const char* caption, int lo, int hi, int def) {
        auto* s = new QSpinBox(group);
        s->setObjectName(caption);
        s->setRange(lo, hi);
        s->setValue(def);
        grid->addRow(caption, s);
        return s;
    };
    auto* players = spin("Players (1-2)", 1, 2, 2);
    auto* buttons = spin("Buttons per player (3-6)", 3, 6, 6);
    auto* admin = spin("Admin buttons (generic)", 0, 10, 0);
    auto* spinners = spin("Spinners (visual)", 0, 4, 0);
    auto* leds = spin("LED screens (visual)", 0, 2, 0);
    auto check = [&](const char* caption) {
        auto* c = new QCheckBox(caption, group);
        c->setObjectName(caption);
        c->setChecked(true);
        grid->addRow(c);
        return c;
    };
    auto* flippers = check("Flippers");
    auto* nudgers = check("Nudgers");
    auto* trackball = check("Trackball");
    col->addWidget(group);
    auto* create = flat_button(dlg, "CREATE", "#00C853", "black", 9);
    col->addWidget(create);
    // The widget pointers are captured by copy, because the handler can run after this method has
    // returned and its locals are gone.
    QObject::connect(create, &QPushButton::clicked, dlg, [=, this] {
        guarded("deck wizard: create", [&] {
            WizardValues v;
            v.name = name->text().toStdString();
            v.background = bg->currentText().toStdString();
            v.upload_path = chosen->text().toStdString();
            v.players = players->value();
            v.buttons = buttons->value();
            v.admin = admin->value();
            v.spinners = spinners->value();
            v.led_screens = leds->value();
            v.flippers = flippers->isChecked();
            v.nudgers = nudgers->isChecked();
            v.trackball = trackball->isChecked();
            // If no deck is made, the dialog stays open with its entries, so the user can change
            // them and try again.
            if (!model_->_create_deck(v)) return;
            // The designer shows the new deck before the dialog closes.
            after_file_change(true);
            dlg->accept();
        });
    });
    if (exec) dlg->exec();
    return exec ? nullptr : dlg;
}

}  // namespace vx::app

/*
 * Builds the editor's input widgets and ties each to a key of the model. A control registers a
 * function through sync that displays a value; it runs at once with the model's value and again
 * whenever show is called for that key. In the other direction a user's change is written to the
 * model, or handed to a callback where one was given. The counter syncing_ is above zero while
 * values are being displayed, and handlers that also fire on changes made by code test it, so a
 * displayed value is not written back.
 */
#include "fx_controls.hpp"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSlider>

#include "CompactDial.hpp"
#include "ModernButton.hpp"
#include "TabHost.hpp"
#include "Theme.hpp"
#include "draw_canvas.hpp"
#include "fonts.hpp"
#include "fx_editor_model.hpp"
#include "guarded.hpp"
#include "vx_theme.hpp"
#include "whole_rows.hpp"

namespace vx::app {

namespace fxui {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A string is returned bare, since dump would put it in quotes; null becomes empty text, and the
// number 2.5 becomes "2.5".
std::string value_text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

QLabel* caption(QWidget* parent, const std::string& text, const std::string& colour, int size) {
    auto* l = new QLabel(q(text), parent);
    l->setFont(make_font(UI_FAMILY, size, "bold"));
    l->setStyleSheet(QString("color: %1;").arg(q(color(colour))));
    return l;
}

QGroupBox* panel(QWidget* parent, const std::string& title, const std::string& colour, int size) {
    auto* box = new QGroupBox(q(title), parent);
    box->setFont(make_font(UI_FAMILY, size, "bold"));
    box->setStyleSheet(QString("QGroupBox { color: %1; } QGroupBox::title { color: %1; }").arg(q(color(colour))));
    return box;
}

ModernButton* button(QWidget* parent, const std::string& text, Role role, std::function<void()> command,
                     int width) {
    std::string bg = "SURFACE_LIGHT", fg = "white";
    if (role == Role::confirm) bg = "SYS", fg = "black";
    if (role == Role::preview) bg = "P1", fg = "black";
    if (role == Role::stop) bg = "DANGER", fg = "white";
    // The text also serves as the object name and in the context given to guarded, so changing a
    // caption changes how the button is found by name.
    ModernButtonOptions o;
    o.text = text;
    o.bg = color(bg);
    o.fg = fg;
    o.font = make_font(UI_FAMILY, 8, "bold");
    if (width > 0) o.width = width;
    const std::string context = "FX editor " + text;
    // Actions whose work is not part of this build stay without effect.
    o.command = [command, context] {
        if (command) guarded(context, command);
    };
    auto* b = new ModernButton(parent, o);
    b->setObjectName(q(text));
    return b;
}

void list_rows(QListWidget* list, int least, int most_height) {
    list->setMinimumHeight(whole_rows_height(list, least));
    list->setMaximumHeight(most_height);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QHBoxLayout* row_of(QWidget* w) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    return l;
}

}  // namespace fxui

using namespace fxui;

FxControls::FxControls(fx::FxEditorModel& model, TabHost& host) : model_(model), host_(host) {}

void FxControls::show(const std::string& key, const json& value) {
    // A key without a registered control is ignored.
    auto it = shows_.find(key);
    if (it == shows_.end()) return;
    // A counter, not a flag, so that a display function which leads to another show does not end
    // the outer one's protection early.
    ++syncing_;
    for (auto& show : it->second) show(value);
    --syncing_;
}

void FxControls::sync(const std::string& key, std::function<void(const json&)> show) {
    ++syncing_;
    show(model_.get(key));
    --syncing_;
    // Functions are appended, so one key can drive several displays, and show runs them in the
    // order they were registered.
    shows_[key].push_back(std::move(show));
}

void FxControls::remember(const std::string& key, QWidget* w) {
    w->setObjectName(q(key));
    // A second control with the same key replaces the first in this lookup, while both keep
    // receiving values through shows_.
    controls_[key] = w;
}

QWidget* FxControls::control(const std::string& key) const {
    auto it = controls_.find(key);
    return it == controls_.end() ? nullptr : it->second.data();
}

// Gives nullptr both for an unknown key and for a control that is not a canvas.
DrawCanvas* FxControls::canvas(const std::string& key) const { return dynamic_cast<DrawCanvas*>(control(key)); }

QComboBox* FxControls::combo(QWidget* parent, const std::string& key, const std::vector<std::string>& values,
                              int width_chars, std::function<void(const std::string&)> on_pick) {
    auto* box = new QComboBox(parent);
    remember(key, box);
    box->setFont(make_font(MONO_FAMILY, 8));
    for (const auto& v : values) box->addItem(q(v));
    if (width_chars > 0) box->setMinimumContentsLength(width_chars);
    sync(key, [box](const json& v) {
        const QString text = q(value_text(v));
        QSignalBlocker block(box);
        const int i = box->findText(text);
        // A stored value the box does not offer is shown, not replaced.
        box->setCurrentIndex(i);
        // With no entry selected the box displays its placeholder, which here carries the stored
        // value.
        if (i < 0) box->setPlaceholderText(text);
    });
    // activated fires for the user's picks and not for setCurrentIndex, so this handler needs no
    // test of syncing_. With on_pick given, the callback alone decides what reaches the model.
    QObject::connect(box, &QComboBox::activated, box, [this, box, key, on_pick](int) {
        guarded("FX editor " + key, [&] {
            const std::string text = box->currentText().toStdString();
            if (on_pick) on_pick(text);
            else model_.set(key, text);
        });
    });
    return box;
}

QWidget* FxControls::entry(QWidget* parent, const std::string& key, int width_chars, bool read_only, bool search) {
    auto* e = new QLineEdit(parent);
    remember(key, e);
    e->setFont(make_font(MONO_FAMILY, search && key == "lib_search_var" ? 9 : 8));
    e->setReadOnly(read_only);
    if (width_chars > 0) e->setMaximumWidth(QFontMetrics(e->font()).horizontalAdvance('0') * (width_chars + 2));
    if (search) host_.theme()._style_search_entry(e, "fx_editor");
    sync(key, [e](const json& v) {
        const QString text = q(value_text(v));
        // setText moves the cursor to the end, so equal text is left alone; otherwise a value
        // coming back from the model while the user types would make the cursor jump.
        if (e->text() != text) {
            QSignalBlocker block(e);
            e->setText(text);
        }
    });
    // textEdited reports typing and not setText, so displaying a value does not come back here.
    QObject::connect(e, &QLineEdit::textEdited, e, [this, key](const QString& text) {
        guarded("FX editor " + key, [&] {
            // A number field keeps a number while what is typed reads as one.
            if (key == "event_dur_var")
                if (auto n = fx::number_of(json(text.toStdString()))) {
                    model_.set(key, *n);
                    return;
                }
            model_.set(key, text.toStdString());
        });
    });
    return e;
}

QWidget* FxControls::check(QWidget* parent, const std::string& key, const std::string& caption_text) {
    auto* c = new QCheckBox(q(caption_text), parent);
    remember(key, c);
    c->setFont(make_font(UI_FAMILY, 8, "bold"));
    c->setStyleSheet(QString("color: %1;").arg(q(color("TEXT_DIM"))));
    sync(key, [c](const json& v) {
        QSignalBlocker block(c);
        // A value that cannot be read as a flag shows as unchecked.
        c->setChecked(fx::flag_of(v).value_or(false));
    });
    QObject::connect(c, &QCheckBox::toggled, c, [this, key](bool on) {
        if (syncing_) return;
        guarded("FX editor " + key, [&] { model_.set(key, on); });
    });
    return c;
}

QSlider* FxControls::slider(QWidget* parent, const std::string& key, double from, double to, double step,
                             std::function<void(double)> on_move) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    remember(key, s);
    // QSlider works in whole numbers, so positions count steps from `from`: 0 to 1 in steps of
    // 0.05 gives positions 0 to 20. Rounding is needed because 0.3 / 0.1 comes out just below 3
    // and would be cut to 2. `step` must not be 0.
    const int steps = static_cast<int>(std::lround((to - from) / step));
    s->setRange(0, steps);
    s->setSingleStep(1);
    s->setPageStep(1);
    sync(key, [s, from, step, steps](const json& v) {
        // Shown as far as the slider reaches; the model keeps the value.
        const double n = fx::number_of(v).value_or(from);
        // With from 0.5 and step 0.1, a value of 1.24 lies at 7.4 and is shown at position 7.
        const int pos = std::clamp(static_cast<int>(std::lround((n - from) / step)), 0, steps);
        QSignalBlocker block(s);
        s->setValue(pos);
    });
    QObject::connect(s, &QSlider::valueChanged, s, [this, key, from, step, on_move](int pos) {
        if (syncing_) return;
        guarded("FX editor " + key, [&] {
            // Rounding to six decimals removes the noise of the multiplication, so position 3 at
            // step 0.1 stores 0.3 and not 0.30000000000000004.
            const double v = std::round((from + pos * step) * 1e6) / 1e6;
            if (on_move) on_move(v);
            else model_.set(key, v);
        });
    });
    return s;
}

QWidget* FxControls::valued_slider(QWidget* parent, const std::string& key, double from, double to, double step) {
    auto* row_w = new QWidget(parent);
    auto* row = row_of(row_w);
    // slider registers its display function for the key first, and the label's is added after it.
    // That order matters: the label reads the slider's position, which must already be the new
    // one. The text therefore shows the stepped value, which can differ from the one stored in the
    // model.
    QSlider* s = slider(row_w, key, from, to, step);
    auto* value = caption(row_w, "", "TEXT");
    value->setObjectName(q(key + "_value"));
    // Room for four characters is reserved, so the slider keeps its width while the digits change.
    value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance("0.00") + 4);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const auto show = [value, from, step](int pos) { value->setText(QString::number(from + pos * step, 'f', 2)); };
    show(s->value());
    QObject::connect(s, &QSlider::valueChanged, value, show);
    // A value placed from the model moves the slider with its signals blocked.
    sync(key, [s, show](const json&) { show(s->value()); });
    row->addWidget(s, 1);
    row->addWidget(value);
    return row_w;
}

QWidget* FxControls::dial(QWidget* parent, const std::string& key, const std::string& caption_text, double from,
                           double to, double step, const std::string& accent) {
    auto* var = new NumberVar(model_.number(key, from), parent);
    CompactDialOptions o;
    o.resolution = step;
    o.accent = color(accent);
    auto* d = new CompactDial(parent, caption_text, var, from, to, o);
    remember(key, d);
    // A value that is not a number leaves the dial where it was. Setting the variable may emit
    // changed, and the test of syncing_ below stops that from reaching the model.
    sync(key, [var](const json& v) {
        if (auto n = fx::number_of(v)) var->set(*n);
    });
    QObject::connect(var, &NumberVar::changed, var, [this, key](double v) {
        if (syncing_) return;
        guarded("FX editor " + key, [&] { model_.set(key, v); });
    });
    return d;
}

QLabel* FxControls::status_label(QWidget* parent, const std::string& key, const std::string& colour) {
    auto* l = new QLabel(parent);
    remember(key, l);
    l->setFont(make_font(UI_FAMILY, 8, "bold"));
    l->setStyleSheet(QString("color: %1;").arg(q(color(colour))));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label has no handler of its own: values go from the model to the text and not back.
    sync(key, [l](const json& v) { l->setText(q(value_text(v))); });
    return l;
}

// Forgets the controls without deleting the widgets, which belong to their parents. The display
// functions hold plain widget pointers, so this must run before show is used again once those
// widgets are gone.
void FxControls::clear() {
    shows_.clear();
    controls_.clear();
}

}  // namespace vx::app

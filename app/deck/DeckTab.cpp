/*
 * Builds a tab of cards whose buttons show and edit the colours, effects, pulse and speeds held in
 * a shared LED state. build() lays out the tab and makes the cards, and the create_ methods enter
 * their widgets in buttons, pulse_controls and master_refs, which the handlers and the redraw look
 * up later by name or key. A click or slider move writes to the state through the deck functions,
 * then repaints what it touched or emits an event. In the other direction,
 * refresh_gui_from_state() copies the state back into the widgets. A group of buttons is
 * represented by its first name, whose colours, mode and speed its controls display.
 */
#include "DeckTab.hpp"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "ModernButton.hpp"
#include "MultiColorButton.hpp"
#include "Theme.hpp"
#include "canvas_paint.hpp"
#include "colour_text.hpp"
#include "fonts.hpp"
#include "guarded.hpp"
#include "led_order.hpp"
#include "led_state.hpp"
#include "led_writes.hpp"
#include "vx/game_db.hpp"

namespace vx::app {

namespace {

// A plain QWidget paints its Window colour only with autoFillBackground on. That flag is not
// inherited, so a child shows its parent's fill until it is painted itself. Changing a copy of the
// current palette keeps the other colour roles.
void paint_bg(QWidget* w, const std::string& colour) {
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, qcolor(colour));
    w->setPalette(pal);
}

QLabel* make_label(QWidget* parent, const std::string& text, const std::string& fg, const std::string& bg,
                   const QFont& font) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setFont(font);
    label->setStyleSheet(QString("color: %1; background: %2;").arg(QString::fromStdString(fg), QString::fromStdString(bg)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Keeps the text after the last underscore: "P1_START" gives "START", and a name without an
// underscore, such as "MENU", is kept whole. Only the caption is shortened; the maps and the LED
// state go on using the full name.
std::string label_of(const std::string& name) {
    if (name == "TRACKBALL") return "BALL";
    const auto pos = name.rfind('_');
    return pos == std::string::npos ? name : name.substr(pos + 1);
}

// Asks for the cards' whole height, so a short window takes its rows from
// what may shrink (the banner) before the cards scroll.
class CardsArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The frame width is counted twice, for the top and bottom edges. With no widget set yet, the
    // ordinary scroll area hint stands.
    QSize minimumSizeHint() const override {
        QSize s = QScrollArea::minimumSizeHint();
        if (widget()) s.setHeight(widget()->minimumSizeHint().height() + 2 * frameWidth());
        return s;
    }
};

}  // namespace

DeckTab::DeckTab(TabHost& host) : AppTab(host) {}
DeckTab::~DeckTab() {
    if (_palette_popup) delete _palette_popup.data();
}

// frame is the context object of both event connections, so Qt drops them when frame is destroyed.
// container_ and grid_ must exist before the cards are built, because build_card_frame() puts each
// card into them.
void DeckTab::build(QWidget* frame) {
    AppTab::build(frame);
    // The cards follow every change of the LED state, whoever made it.
    QObject::connect(&host_.events(), &AppEvents::led_state_changed, frame,
                     [this] { guarded("VEXILON cards after an LED state change", [this] { refresh_gui_from_state(); }); });
    // Other tabs' button grids offer this tab's LED menu.
    QObject::connect(&host_.events(), &AppEvents::led_menu_requested, frame,
                     [this](int x, int y, const std::string& name) {
                         guarded("LED context menu", [&] { show_context_menu(x, y, name); });
                     });
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* fx_row = new QWidget(frame);
    // Gets only a margin layout here; the object name lets other code find the row and fill it.
    fx_row->setObjectName("vexilon_fx_row");
    paint_bg(fx_row, color("CHARCOAL"));
    (new QVBoxLayout(fx_row))->setContentsMargins(8, 6, 8, 2);
    layout->addWidget(fx_row);

    // The cards keep their whole height while the banner picture above gives
    // way; they scroll up and down inside their place only in a window
    // shorter than that, so the tools row below them stays on screen.
    auto* cards_area = new CardsArea(frame);
    cards_area->setObjectName("vexilon_cards_scroll");
    cards_area->setFrameShape(QFrame::NoFrame);
    // Lets the cards widget grow to the viewport's width, which gives the column stretches below
    // something to share out. With the horizontal bar off, anything wider than the viewport is cut
    // off rather than scrolled.
    cards_area->setWidgetResizable(true);
    cards_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host_.theme()._style_scrollbar(cards_area->verticalScrollBar());
    container_ = new QWidget();
    container_->setObjectName("vexilon_cards");
    grid_ = new QGridLayout(container_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(20);
    grid_->setAlignment(Qt::AlignTop);
    // The stretches are 3, 1, 1 and 1, six shares in all, so the first column gets about half the
    // width and each card about a sixth, as far as their minimum widths allow.
    grid_->setColumnStretch(0, 3);
    for (int c = 1; c <= 3; ++c) grid_->setColumnStretch(c, 1);
    grid_->setRowStretch(0, 1);
    // The scroll area takes ownership of container_, which was created without a parent. Qt wants
    // the widget's layout in place before this call, so the grid is made first.
    cards_area->setWidget(container_);
    paint_bg(cards_area->viewport(), color("BG"));
    // The only item here with a stretch factor, so spare height goes to the cards and not to the
    // rows above and below.
    layout->addWidget(cards_area, 1);

    auto* bottom = new QWidget(frame);
    bottom->setObjectName("utilities_place");
    (new QVBoxLayout(bottom))->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bottom);


    const led::ButtonCountSource counts = led::button_count_source(state_.deck);
    build_game_db_panel(0);
    build_player_card(1, "PLAYER 1", color("P1"), led::_player_card_buttons(leds(), counts, 1));
    build_system_card(2);
    build_player_card(3, "PLAYER 2", color("P2"), led::_player_card_buttons(leds(), counts, 2));
}

// ---------------------------------------------------------------- cards

QWidget* DeckTab::build_card_frame(int column, const std::string& title, const std::string& accent) {
    // Nests three widgets: a border, the card inside it, and an inner area under the heading. The
    // inner area is returned without a layout, so the caller must give it one. The border goes
    // into row 0 of grid_ at the given column.
    const Theme& theme = host_.theme();
    const std::string card_bg = theme._theme_color("main", "card_bg", color("CHARCOAL"));
    auto* border = new QWidget(container_);
    border->setObjectName(QString::fromStdString("card_" + title));
    paint_bg(border, theme._theme_color("main", "card_border_bg", "#FFFFFF"));
    auto* border_layout = new QVBoxLayout(border);
    // These two pixels are the visible outline: the border widget's own colour shows through
    // around the card.
    border_layout->setContentsMargins(2, 2, 2, 2);
    auto* card = new QWidget(border);
    paint_bg(card, card_bg);
    border_layout->addWidget(card);
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(0, 0, 0, 0);
    card_layout->setSpacing(0);

    const FontSpec font = theme._theme_font("main", "card_title_font", FontSpec{"Segoe UI", 11, "bold"});
    // The card's own background is passed as the fallback for the header colour, so a theme that
    // sets no header colour gets a heading that blends into the card.
    auto* heading = make_label(card, title, accent, theme._theme_color("main", "card_header_bg", card_bg),
                               make_font(font, 11));
    heading->setContentsMargins(0, 10, 0, 10);
    card_layout->addWidget(heading);

    auto* inner = new QWidget(card);
    paint_bg(inner, card_bg);
    card_layout->addWidget(inner, 1);
    grid_->addWidget(border, 0, column);
    return inner;
}

// Stacks the group controls, a mode label, a two-column grid of buttons and a wider START button.
// The title is more than a caption: its text decides which key of player_mode_labels the label is
// stored under.
void DeckTab::build_player_card(int column, const std::string& title, const std::string& accent,
                                const std::vector<std::string>& names) {
    QWidget* card = build_card_frame(column, title, accent);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);

    auto* controls = new QWidget(card);
    paint_bg(controls, color("SURFACE_LIGHT"));
    auto* controls_layout = new QVBoxLayout(controls);
    controls_layout->setContentsMargins(8, 0, 8, 0);
    // Gets the full list, START included, so a group colour, mode or speed reaches the START
    // button although it is drawn apart from the grid.
    controls_layout->addWidget(create_group_theme_controls(controls, names, accent));
    layout->addWidget(controls);

    auto* mode = make_label(card, "MODE: UNKNOWN", color("TEXT_DIM"), color("SURFACE"), make_font(UI_FAMILY, 8, "bold"));
    // Stored so that the text can be changed later by key. A title containing neither "PLAYER 1"
    // nor "PLAYER 2" leaves the label unregistered.
    if (title.find("PLAYER 1") != std::string::npos) player_mode_labels["P1"] = mode;
    if (title.find("PLAYER 2") != std::string::npos) player_mode_labels["P2"] = mode;
    layout->addWidget(mode);
    layout->addSpacing(6);

    auto* grid_widget = new QWidget(card);
    auto* grid = new QGridLayout(grid_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    int i = 0;
    std::optional<std::string> start;
    for (const auto& name : names) {
        if (name.find("START") != std::string::npos) {
            // The first name containing START is held back for the wide button below the grid, and
            // the counter does not move, so no gap is left in the grid.
            if (!start) start = name;
            continue;
        }
        // Fills row by row, two to a row. For the names A, START, B, C the counter gives A cell
        // (0,0), B cell (0,1) and C cell (1,0).
        grid->addWidget(create_visual_btn(grid_widget, name, 5, 2), i / 2, i % 2);
        ++i;
    }
    layout->addWidget(grid_widget, 0, Qt::AlignHCenter);
    if (start) layout->addWidget(create_visual_btn(card, *start, 10, 2), 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void DeckTab::build_system_card(int column) {
    QWidget* card = build_card_frame(column, "SYSTEM", color("SYS"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);

    auto* controls = new QWidget(card);
    paint_bg(controls, color("SURFACE_LIGHT"));
    auto* controls_layout = new QVBoxLayout(controls);
    controls_layout->setContentsMargins(12, 0, 12, 0);
    // TRACKBALL comes first, so its state supplies the colours, mode and speed these controls show
    // for the whole group.
    controls_layout->addWidget(create_group_theme_controls(controls, {"TRACKBALL", "MENU", "REWIND"}, color("SYS")));
    layout->addWidget(controls);

    // The larger gap above than below ties each caption to the buttons that follow it. The
    // captures are by reference, which works because the lambda is only called inside this method.
    const auto caption = [&](const std::string& text) {
        layout->addSpacing(15);
        layout->addWidget(make_label(card, text, color("TEXT_DIM"), color("SURFACE"), make_font(UI_FAMILY, 8, "bold")));
        layout->addSpacing(5);
    };
    caption("BALL");
    layout->addWidget(create_visual_btn(card, "TRACKBALL", 14, 3), 0, Qt::AlignHCenter);
    // A second control entry for the same LED. It is stored under "TRACKBALL", while the group
    // controls above use "GROUP_TRACKBALL", so neither overwrites the other.
    layout->addWidget(create_pulse_toggle(card, {"TRACKBALL"}, color("SYS")), 0, Qt::AlignHCenter);
    caption("ADMIN");
    layout->addWidget(create_visual_btn(card, "REWIND", 10, 2), 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(create_visual_btn(card, "MENU", 10, 2), 0, Qt::AlignHCenter);
    caption("PROFILES");

    auto* row = new QWidget(card);
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->setSpacing(6);
    ModernButtonOptions save;
    save.text = "SAVE MAP";
    save.bg = color("SUCCESS");
    save.fg = "#FFFFFF";
    save.width = 10;
    save.command = [this] { guarded("SAVE MAP", [this] { save_profile(); }); };
    row_layout->addWidget(new ModernButton(row, save));
    ModernButtonOptions load;
    load.text = "LOAD MAP";
    load.width = 10;
    load.command = [this] { guarded("LOAD MAP", [this] { load_profile(); }); };
    row_layout->addWidget(new ModernButton(row, load));
    layout->addWidget(row, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

// Registers the button under its full name, which is how show_slots() finds it; a second button
// with the same name would replace the first in the map. No LED colours are set here, they arrive
// with a later show_slots(). The handlers copy name because they outlive this call, and differ
// only in the last argument, true for a right click.
MultiColorButton* DeckTab::create_visual_btn(QWidget* parent, const std::string& name, int width, int height) {
    auto* btn = new MultiColorButton(parent, label_of(name), width, height);
    btn->setObjectName(QString::fromStdString("led_" + name));
    btn->set_led_name(name);
    QObject::connect(btn, &MultiColorButton::left_clicked, btn, [this, name, btn](QPoint pos) {
        guarded("LED button click", [&] { on_button_click(name, btn, pos, false); });
    });
    QObject::connect(btn, &MultiColorButton::right_clicked, btn, [this, name, btn](QPoint pos) {
        guarded("LED button right click", [&] { on_button_click(name, btn, pos, true); });
    });
    buttons[name] = btn;
    return btn;
}

QSlider* DeckTab::make_scale(QWidget* parent, int length) {
    auto* scale = new QSlider(Qt::Horizontal, parent);
    // Tenths: 0.2 to 3.0 in steps of 0.1.
    scale->setRange(2, 30);
    scale->setSingleStep(1);
    // QSlider's default page step is 10, which would jump a whole 1.0 on this scale of tenths.
    scale->setPageStep(1);
    scale->setFixedWidth(length);
    return scale;
}

// Builds a colour swatch, the mode boxes and a speed slider for one group and records them in a
// single PulseControl. The handlers capture the key, not the entry, and look it up again when they
// run.
QWidget* DeckTab::create_group_theme_controls(QWidget* parent, const std::vector<std::string>& names,
                                              const std::string& accent) {
    auto* box = new QWidget(parent);
    paint_bg(box, color("SURFACE_LIGHT"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    // Made from the first name only, so two groups starting with the same button would share one
    // entry. An empty list gives just "GROUP_".
    const std::string key = "GROUP_" + (names.empty() ? std::string() : names.front());
    PulseControl& pc = pulse_controls[key];
    // Must be set before the slider gets its starting value at the end, since on_group_scale()
    // reads this list to know which buttons take the speed.
    pc.buttons = names;

    auto* theme_btn = new MultiColorButton(box, "THEME", 10, 1);
    theme_btn->setObjectName(QString::fromStdString("theme_" + key));
    theme_btn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    QObject::connect(theme_btn, &MultiColorButton::left_clicked, theme_btn, [this, names, theme_btn](QPoint pos) {
        guarded("theme swatch click", [&] { on_theme_click(names, theme_btn, pos, false); });
    });
    QObject::connect(theme_btn, &MultiColorButton::right_clicked, theme_btn, [this, names, theme_btn](QPoint pos) {
        guarded("theme swatch right click", [&] { on_theme_click(names, theme_btn, pos, true); });
    });
    layout->addWidget(theme_btn);
    pc.theme_btn = theme_btn;
    // Makes the swatch known to the refresh methods, which go through this list to repaint it when
    // a colour in its group changes.
    master_refs.push_back({theme_btn, names, "theme"});
    _apply_group_button_colors(theme_btn, names);

    auto* modes = new QWidget(box);
    auto* modes_layout = new QGridLayout(modes);
    modes_layout->setContentsMargins(0, 0, 0, 0);
    modes_layout->setSpacing(2);
    for (std::size_t i = 0; i < deck::MODE_BOXES.size(); ++i) {
        const std::string mode = deck::MODE_BOXES[i].mode;
        auto* check = new QCheckBox(QString::fromUtf8(deck::MODE_BOXES[i].caption), modes);
        check->setObjectName(QString::fromStdString("mode_" + key + "_" + mode));
        check->setFont(make_font(UI_FAMILY, 6, "bold"));
        check->setStyleSheet("color: white;");
        // `clicked` comes from the operator only: a redraw placing a value runs nothing.
        QObject::connect(check, &QCheckBox::clicked, check, [this, key, mode](bool on) {
            guarded("group mode box", [&] { on_mode_box(key, mode, on); });
        });
        // Fills column by column, three boxes high: index 4 goes to row 1, column 1.
        modes_layout->addWidget(check, static_cast<int>(i % 3), static_cast<int>(i / 3));
        pc.mode_vars[mode] = check;
    }
    layout->addWidget(modes);

    auto* speed_row = new QWidget(box);
    auto* speed_layout = new QHBoxLayout(speed_row);
    speed_layout->setContentsMargins(0, 0, 0, 0);
    speed_layout->addWidget(make_label(speed_row, "SPD", accent, color("SURFACE_LIGHT"), make_font(UI_FAMILY, 7, "bold")));
    QSlider* scale = make_scale(speed_row, 70);
    scale->setObjectName(QString::fromStdString("speed_" + key));
    speed_layout->addWidget(scale);
    speed_layout->addStretch(1);
    layout->addWidget(speed_row);
    pc.scale = scale;

    QObject::connect(scale, &QSlider::valueChanged, scale, [this, key](int tenths) {
        guarded("group speed scale", [&] { on_group_scale(key, tenths); });
    });
    double start = 1.0;
    // The speed comes from the first button, and stays 1.0 if that entry is missing, is not an
    // object or holds no number. contains() is asked first because operator[] on a mutable JSON
    // object would insert the missing name.
    if (!names.empty() && leds().contains(names.front()) && leds()[names.front()].is_object())
        if (const json s = leds()[names.front()].value("speed", json()); s.is_number()) start = s.get<double>();
    // Rounds to the nearest tenth instead of cutting off: a scale value of 1.26 becomes 13, shown
    // as 1.3.
    const int tenths = static_cast<int>(std::lround(deck::scale_value(start) * 10));
    // Its starting value counts as a change: the group takes it.
    if (scale->value() == tenths) on_group_scale(key, tenths);
    else scale->setValue(tenths);
    return box;
}

QWidget* DeckTab::create_pulse_toggle(QWidget* parent, const std::vector<std::string>& names,
                                      const std::string& accent) {
    // Builds a pulse box and a speed slider that act on the first name alone. The whole list is
    // still stored in the entry, where the redraw uses its first name to find the state to show.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    const std::string key = names.empty() ? std::string() : names.front();
    PulseControl& pc = pulse_controls[key];
    pc.buttons = names;

    auto* check = new QCheckBox("PULSE", box);
    check->setObjectName(QString::fromStdString("pulse_" + key));
    check->setStyleSheet(QString("color: %1;").arg(QString::fromStdString(accent)));
    QObject::connect(check, &QCheckBox::clicked, check, [this, key](bool on) {
        guarded("pulse box", [&] {
            deck::set_pulse_flag(leds(), key, on);
            Q_EMIT host_.events().deck_frame_changed(nullptr);
        });
    });
    layout->addWidget(check, 0, Qt::AlignHCenter);
    pc.var = check;

    QSlider* scale = make_scale(box, 120);
    scale->setObjectName(QString::fromStdString("pulse_speed_" + key));
    QObject::connect(scale, &QSlider::valueChanged, scale, [this, key](int tenths) {
        guarded("pulse speed scale", [&] {
            deck::set_group_speed(leds(), {key}, tenths / 10.0);
            pulse_controls[key].shown_speed = tenths / 10.0;
            Q_EMIT host_.events().deck_frame_changed(nullptr);
        });
    });
    layout->addWidget(scale, 0, Qt::AlignHCenter);
    pc.scale = scale;
    // Starts at 1.0, and that start reaches the trackball's speed.
    scale->setValue(10);
    // Moving the slider from 2, its lowest value, to 10 has already run the handler and filled
    // shown_speed. This passes the same 1.0 to the state without relying on the signal, whatever
    // speed was held there before.
    deck::set_group_speed(leds(), {key}, 1.0);
    return box;
}

// ---------------------------------------------------------------- slots

void DeckTab::show_slots(const std::string& name) {
    // Uses find() so that an unknown name adds no null entry to the map.
    const auto it = buttons.find(name);
    if (it == buttons.end() || !it->second) return;
    const auto hexes = deck::slot_hexes(leds(), name);
    // With no colours to show, the button keeps the ones it has.
    if (!hexes.empty()) it->second->set_colors(hexes);
}

// Single-button paste, clear, palette and dialog choices all end here, and group changes call it
// once per button. The state is written first, because both repaints read from it; if the write
// reports failure, nothing is repainted.
void DeckTab::_set_slot_color(const std::string& name, int slot, const Rgb& rgb) {
    if (!write_slot_colour(state_, host_.events(), name, slot, rgb)) return;
    show_slots(name);
    _refresh_group_theme_swatch_for_button(name);
}

std::string DeckTab::_get_slot_color_hex(const std::string& name, int slot) { return deck::slot_hex(leds(), name, slot); }

void DeckTab::_copy_slot_color(const std::string& name, int slot) {
    // Buttons and groups share this one clipboard, so a colour copied from a single button can be
    // pasted onto a whole group, and the reverse.
    color_clipboard = _get_slot_color_hex(name, slot);
}

void DeckTab::_paste_slot_color(const std::string& name, int slot) {
    // Clipboard text that does not parse as a colour leaves the slot as it was.
    if (const auto rgb = deck::parse_hex_colour(color_clipboard)) _set_slot_color(name, slot, *rgb);
}

// Clearing writes black through the normal path; the slot itself is not removed.
void DeckTab::_clear_slot_color(const std::string& name, int slot) { _set_slot_color(name, slot, {0, 0, 0}); }

void DeckTab::_apply_palette_color(const std::string& name, int slot, const std::string& colour) {
    // The popup goes whatever the colour text holds.
    guarded("palette colour", [&] {
        if (const auto rgb = deck::parse_hex_colour(json(colour))) _set_slot_color(name, slot, *rgb);
    });
    if (_palette_popup) _palette_popup->close();
}

void DeckTab::_open_advanced_color(const std::string& name, int slot) {
    // If the dialog returns no colour the slot stays unchanged, but the popup is closed all the
    // same.
    if (const auto rgb = host_.dialogs().choose_colour()) _set_slot_color(name, slot, *rgb);
    if (_palette_popup) _palette_popup->close();
}

void DeckTab::_set_group_slot_color(const std::vector<std::string>& group, int slot, const Rgb& rgb) {
    // Each name goes through the single-button path, so one failed write does not stop the others
    // from getting the colour.
    for (const auto& name : group) _set_slot_color(name, slot, rgb);
    _refresh_group_theme_swatch(group);
}

void DeckTab::_copy_group_slot_color(const std::vector<std::string>& group, int slot) {
    // Takes the first button's colour, the same one the swatch displays, even if the others
    // differ. An empty group leaves the clipboard alone.
    if (!group.empty()) _copy_slot_color(group.front(), slot);
}

void DeckTab::_paste_group_slot_color(const std::vector<std::string>& group, int slot) {
    if (const auto rgb = deck::parse_hex_colour(color_clipboard)) _set_group_slot_color(group, slot, *rgb);
}

void DeckTab::_clear_group_slot_color(const std::vector<std::string>& group, int slot) {
    _set_group_slot_color(group, slot, {0, 0, 0});
}

void DeckTab::_apply_group_palette_color(const std::vector<std::string>& group, int slot, const std::string& colour) {
    guarded("group palette colour", [&] {
        if (const auto rgb = deck::parse_hex_colour(json(colour))) _set_group_slot_color(group, slot, *rgb);
    });
    if (_palette_popup) _palette_popup->close();
}

void DeckTab::_open_group_advanced_color(const std::vector<std::string>& group, int slot) {
    // The dialog is opened once and its colour goes to every button in the group.
    if (const auto rgb = host_.dialogs().choose_colour()) _set_group_slot_color(group, slot, *rgb);
    if (_palette_popup) _palette_popup->close();
}

void DeckTab::_apply_group_button_colors(MultiColorButton* widget, const std::vector<std::string>& group,
                                         const std::string&) {
    // front() on an empty vector is undefined, so an empty group is turned away before it is read.
    if (!widget || group.empty()) return;
    const auto hexes = deck::slot_hexes(leds(), group.front());
    if (!hexes.empty()) widget->set_colors(hexes);
}

// Matches the exact list, order included: a swatch for A, B is not found by B, A. The method below
// looks for membership instead, so one button can refresh several swatches.
void DeckTab::_refresh_group_theme_swatch(const std::vector<std::string>& group) {
    for (auto& ref : master_refs)
        if (ref.group == group) _apply_group_button_colors(ref.btn, ref.group, ref.mode);
}

void DeckTab::_refresh_group_theme_swatch_for_button(const std::string& name) {
    for (auto& ref : master_refs)
        if (std::find(ref.group.begin(), ref.group.end(), name) != ref.group.end())
            _apply_group_button_colors(ref.btn, ref.group, ref.mode);
}

// ---------------------------------------------------------------- modes

void DeckTab::on_mode_box(const std::string& key, const std::string& mode, bool ticked) {
    // Makes the boxes work like radio buttons that may all be off. With A active, ticking B
    // unticks A, stores B and applies it; unticking B then clears the stored mode and applies
    // none. setChecked() does not emit clicked, so unticking the others does not call this method
    // again.
    auto it = pulse_controls.find(key);
    if (it == pulse_controls.end()) return;
    PulseControl& pc = it->second;
    if (ticked) {
        for (auto& [other, box] : pc.mode_vars)
            if (other != mode && box) box->setChecked(false);
        pc.current_mode = mode;
        _apply_group_fx_mode(pc.buttons, mode);
    } else if (pc.current_mode == mode) {
        pc.current_mode.reset();
        _apply_group_fx_mode(pc.buttons, std::nullopt);
    }
}

// Runs for the operator's moves and also when a redraw or the initial set-up changes the slider.
// It converts tenths to a speed, so 15 is written as 1.5 to each button in the group.
void DeckTab::on_group_scale(const std::string& key, int tenths) {
    auto it = pulse_controls.find(key);
    if (it == pulse_controls.end()) return;
    const double v = tenths / 10.0;
    it->second.shown_speed = v;
    deck::set_group_speed(leds(), it->second.buttons, v);
}

void DeckTab::_apply_group_fx_mode(const std::vector<std::string>& group, const std::optional<std::string>& mode) {
    // The state changes first, so the hardware update and the listeners run after the new mode is
    // in place. Without a connection only the hardware step is skipped.
    deck::apply_group_mode(leds(), group, mode);
    if (host_.is_connected()) host_.apply_settings_to_hardware();
    Q_EMIT host_.events().deck_frame_changed(nullptr);
}

void DeckTab::assign_fx(const std::string& name, int slot, const std::optional<std::string>& animation) {
    // Slots count from 0 but the message counts from 1: slot 1 with no animation is reported as
    // "Color 2: NONE".
    deck::assign_slot_fx(leds(), name, slot, animation);
    host_.dialogs().information("FX Assigned", name + " Color " + std::to_string(slot + 1) + ": " +
                                                   animation.value_or("NONE"));
}

// Writes all the buttons first and then shows one message with their count, instead of one dialog
// per button.
void DeckTab::assign_group_fx(const std::vector<std::string>& group, int slot,
                              const std::optional<std::string>& animation) {
    for (const auto& name : group) deck::assign_slot_fx(leds(), name, slot, animation);
    host_.dialogs().information("FX Assigned", std::to_string(group.size()) + " buttons Color " +
                                                   std::to_string(slot + 1) + ": " + animation.value_or("NONE"));
}

// ---------------------------------------------------------------- redraw

void DeckTab::refresh_gui_from_state() {
    // Redraws in three passes: buttons, group swatches, then the pulse and group controls. Names
    // missing from the state are skipped and keep what they last showed.
    for (const auto& [name, btn] : buttons)
        if (btn && leds().contains(name)) show_slots(name);
    for (auto& ref : master_refs) _apply_group_button_colors(ref.btn, ref.group, ref.mode);
    for (auto& [key, pc] : pulse_controls) {
        if (pc.buttons.empty()) continue;
        const auto it = leds().find(pc.buttons.front());
        if (it == leds().end() || !it->is_object()) continue;
        // A reference into the live state, not a copy. The slider's action below may write a speed
        // to this same entry while it is in use.
        const json& r = *it;
        if (pc.var) pc.var->setChecked(json_truthy(r.value("pulse", json(false))));
        // The first button's speed drives the slider. If it holds 1.5, another button 0.8 and the
        // slider stands at 10, the move to 15 writes 1.5 to both. If the slider is already at 15,
        // no signal is sent and the 0.8 stays.
        if (pc.scale) {
            const json s = r.value("speed", json(1.0));
            const double v = deck::scale_value(s.is_number() ? s.get<double>() : 1.0);
            // A changed value runs the scale's action: the group takes it.
            pc.scale->setValue(static_cast<int>(std::lround(v * 10)));
        }
        // A missing mode reads as null, which unticks all the boxes.
        const json mode = r.value("fx_mode", json());
        for (auto& [name, box] : pc.mode_vars)
            if (box) box->setChecked(mode.is_string() && mode.get<std::string>() == name);
        // Keeps the stored mode in step with the boxes. on_mode_box() compares against it, so with
        // an outdated value unticking a box could be ignored. Controls without mode boxes, such as
        // the pulse toggle, are left alone.
        if (!pc.mode_vars.empty()) {
            if (deck::is_mode_name(mode)) pc.current_mode = mode.get<std::string>();
            else pc.current_mode.reset();
        }
    }
}

}  // namespace vx::app

#include "theme_apply.hpp"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>

#include "ModernButton.hpp"
#include "fonts.hpp"
#include "whole_rows.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Text of an entry that cannot be chosen: well below TEXT_DIM on the dark
// surfaces, still legible.
const QString DISABLED_TEXT = QStringLiteral("#5C5C5C");

QString font_css(const FontSpec& f) {
    QString css = QString("font-family: \"%1\";").arg(q(f.family));
    if (f.size) css += QString(" font-size: %1pt;").arg(*f.size);
    const QString style = q(f.style).toLower();
    if (style.contains("bold")) css += " font-weight: bold;";
    if (style.contains("italic")) css += " font-style: italic;";
    return css;
}

// Keeps a floating button at its place as the tab resizes.
class TopRightAnchor : public QObject {
public:
    TopRightAnchor(QWidget* tab, QWidget* child, int x, int y) : QObject(child), tab_(tab), child_(child), x_(x), y_(y) {
        tab->installEventFilter(this);
        place();
    }
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (obj == tab_ && (ev->type() == QEvent::Resize || ev->type() == QEvent::Show)) place();
        return false;
    }

private:
    void place() {
        child_->move(tab_->width() + x_ - child_->width(), y_);
        child_->raise();
    }
    QWidget* tab_;
    QWidget* child_;
    int x_, y_;
};

// A wheel turned over a slider that the operator has not picked scrolls the
// area around it instead: a card's speed slider under the pointer must not
// change while the cards scroll past it.
class WheelNeedsFocus : public QObject {
public:
    explicit WheelNeedsFocus(QObject* parent) : QObject(parent) { setObjectName("vx_wheel_needs_focus"); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* slider = qobject_cast<QAbstractSlider*>(watched);
        if (!slider || qobject_cast<QScrollBar*>(watched) || slider->hasFocus()) return false;
        // The turn goes to the scrolled area around the slider; the toolkit
        // hands an ignored turn on to the parents only as it arrives from the
        // window system, and not past every kind of parent.
        for (QWidget* p = slider->parentWidget(); p; p = p->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(p);
            if (!area || !area->viewport()) continue;
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QWheelEvent turn(area->viewport()->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                             wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                             wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
            QCoreApplication::sendEvent(area->viewport(), &turn);
            event->setAccepted(turn.isAccepted());
            return true;
        }
        // Ignored and handled: the toolkit hands the turn on to the parents.
        event->ignore();
        return true;
    }
};

}  // namespace

void _apply_scale_theme() {
    if (!qApp) return;
    if (!qApp->findChild<QObject*>("vx_wheel_needs_focus", Qt::FindDirectChildrenOnly))
        qApp->installEventFilter(new WheelNeedsFocus(qApp));
    const QString sl = q(color("SURFACE_LIGHT"));
    const QString bar = q(color("SCROLLBAR_LIGHT"));
    const QString trough = q(color("CHARCOAL"));
    // The handle is the trough colour raised: a lighter face with a rim, so it
    // stands out of its groove the way a raised slider does.
    const QString face = QColor(sl).lighter(220).name();
    const QString rim = q(color("TEXT_DIM"));
    qApp->setStyleSheet(
        QString("QSlider { color: white; }"
                "QSlider::groove:horizontal { background: %1; border: 1px solid %3; height: 8px; }"
                "QSlider::groove:vertical { background: %1; border: 1px solid %3; width: 8px; }"
                "QSlider::handle:horizontal { background: %4; border: 1px solid %5; width: 12px; margin: -5px 0; }"
                "QSlider::handle:vertical { background: %4; border: 1px solid %5; height: 12px; margin: 0 -5px; }"
                "QSlider::handle:hover, QSlider::handle:pressed { border: 1px solid white; }"
                "QScrollBar { background: %3; border: 0; }"
                "QScrollBar::handle { background: %2; border: 0; }"
                "QScrollBar::add-line, QScrollBar::sub-line { background: %2; border: 0; }"
                "QScrollBar::add-page, QScrollBar::sub-page { background: %3; }"
                // A box stays visible on the dark panels in every state; a
                // window may give the ticked box a colour of its own.
                "QCheckBox::indicator { width: 12px; height: 12px; background: %1; border: 1px solid %5; }"
                "QCheckBox::indicator:checked { image: url(:/vx/check_tick.xpm); }"
                "QCheckBox::indicator:disabled { border: 1px solid %2; }"
                // Drop-down lists and menus in the dark palette, their
                // disabled entries dimmed.
                "QComboBox QAbstractItemView { background: %1; color: %6; border: 1px solid %2;"
                " selection-background-color: %7; selection-color: black; }"
                "QMenu { background: %1; color: %6; border: 1px solid %2; }"
                "QMenu::item { padding: 4px 18px; }"
                "QMenu::item:selected { background: %7; color: black; }"
                "QMenu::item:disabled { color: %8; }"
                "QMenu::separator { height: 1px; background: %2; margin: 3px 6px; }")
            .arg(sl, bar, trough, face, rim, q(color("TEXT")), q(color("P1")), DISABLED_TEXT));
}

void _apply_search_entry_theme(QLineEdit* entry, const json& app_theme, const std::string& tab_id,
                               const SearchEntryColours& fb) {
    if (!entry) return;
    const std::string bg = tab_theme_color(app_theme, tab_id, "search_bg", fb.bg);
    const std::string fg = tab_theme_color(app_theme, tab_id, "search_fg", fb.fg);
    const std::string border = tab_theme_color(app_theme, tab_id, "search_border", fb.border);
    // The insertion cursor takes the text colour in this toolkit; search_insert
    // is read so that a theme holding it stays valid.
    (void)tab_theme_color(app_theme, tab_id, "search_insert", fb.insert);
    entry->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid %3; }"
                                 "QLineEdit:focus { border: 1px solid %3; }")
                             .arg(q(bg), q(fg), q(border)));
}

void _style_search_entry(QLineEdit* entry, const json& app_theme, const std::string& tab_id) {
    if (!entry) return;
    entry->setFrame(false);
    if (!tab_id.empty()) {
        const std::string fg = COLORS.count("SEARCH_FG") ? color("SEARCH_FG") : std::string("#000000");
        _apply_search_entry_theme(entry, app_theme, tab_id,
                                  {color("SEARCH_BG"), fg, color("SEARCH_BORDER"), color("SEARCH_FG")});
        return;
    }
    entry->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid %3; }"
                                 "QLineEdit:focus { border: 1px solid %4; }")
                             .arg(q(color("SEARCH_BG")), q(color("SEARCH_FG")), q(color("SEARCH_BORDER")),
                                  q(color("P1"))));
}

ListColours default_list_colours() {
    return {color("SURFACE_LIGHT"), "#FFFFFF", color("P1"), "#000000", FontSpec{"Segoe UI", 9, ""}};
}

void _apply_listbox_theme(QListView* list, const json& app_theme, const std::string& tab_id, const ListColours& fb) {
    if (!list) return;
    const std::string bg = tab_theme_color(app_theme, tab_id, "list_bg", fb.bg);
    const std::string fg = tab_theme_color(app_theme, tab_id, "list_fg", fb.fg);
    const std::string sel_bg = tab_theme_color(app_theme, tab_id, "list_sel_bg", fb.sel_bg);
    const std::string sel_fg = tab_theme_color(app_theme, tab_id, "list_sel_fg", fb.sel_fg);
    const FontSpec font = tab_theme_font(app_theme, tab_id, "list_font", fb.font);
    list->setStyleSheet(QString("QListView { background: %1; color: %2; selection-background-color: %3; "
                                "selection-color: %4; %5 }")
                            .arg(q(bg), q(fg), q(sel_bg), q(sel_fg), font_css(font)));
    keep_whole_rows(list);
}

void _style_scrollbar(QScrollBar* bar) {
    if (!bar) return;
    const QString css = QString("QScrollBar { background: %2; border: 0; %3 }"
                                "QScrollBar::handle { background: %1; border: 0; }"
                                "QScrollBar::add-line, QScrollBar::sub-line { background: %1; border: 0; }"
                                "QScrollBar::add-page, QScrollBar::sub-page { background: %2; }")
                            .arg(q(color("SCROLLBAR_LIGHT")), q(color("CHARCOAL")),
                                 bar->orientation() == Qt::Vertical ? "width: 12px;" : "height: 12px;");
    bar->setStyleSheet(css);
}

std::vector<QWidget*> _iter_widgets(QWidget* w) {
    std::vector<QWidget*> out;
    if (!w) return out;
    std::function<void(QWidget*)> walk = [&](QWidget* parent) {
        for (QObject* child : parent->children()) {
            if (auto* cw = qobject_cast<QWidget*>(child)) {
                out.push_back(cw);
                walk(cw);
            }
        }
    };
    walk(w);
    return out;
}

namespace {
// The outline rules sit after this mark at the end of a box's style sheet, so
// a later run replaces them and leaves what the box's tab set before them.
const QString OUTLINE_MARK = QStringLiteral("/* vx card outline */");
}  // namespace

void _apply_card_outline_setting(QWidget* w, bool outlines_on) {
    std::vector<QWidget*> all = _iter_widgets(w);
    if (auto* self = qobject_cast<QGroupBox*>(w)) all.insert(all.begin(), self);
    const QString outline = outlines_on ? QString("QGroupBox { border: 1px groove %1; margin-top: 0.6em; }"
                                                  "QGroupBox::title { subcontrol-origin: margin; left: 8px; }")
                                              .arg(q(color("SURFACE_LIGHT")))
                                        : QString("QGroupBox { border: 0; margin-top: 0.6em; }"
                                                  "QGroupBox::title { subcontrol-origin: margin; left: 8px; }");
    for (QWidget* widget : all) {
        auto* box = qobject_cast<QGroupBox*>(widget);
        if (!box) continue;
        box->setFlat(!outlines_on);
        box->setProperty("vx_outline", outlines_on);
        QString own = box->styleSheet();
        if (const qsizetype at = own.indexOf(OUTLINE_MARK); at >= 0) own.truncate(at);
        // Bare declarations cannot share a sheet with rules: they become the
        // rule they stand for.
        if (!own.trimmed().isEmpty() && !own.contains('{')) own = "* { " + own + " }";
        box->setStyleSheet(own + OUTLINE_MARK + outline);
    }
}

namespace {
// The pane's rule stays on the notebook and the tab rules go on its tab bar:
// a sheet set on the notebook restyles every widget of every tab (about a
// tenth of a second), the tab bar's own sheet restyles the bar alone. Each is
// set only when it changes.
QString pane_sheet(const std::string& strip) {
    return QString("QTabWidget::pane { background: %1; border: 0; }").arg(q(strip));
}

void set_notebook_sheets(QTabWidget* notebook, const std::string& strip, const std::string& sel_bg,
                         const std::string& sel_fg, const std::string& un_bg, const std::string& un_fg) {
    const QString pane = pane_sheet(strip);
    if (notebook->styleSheet() != pane) notebook->setStyleSheet(pane);
    QString tabs = QString("QTabBar { background: %1; }"
                           "QTabBar::tab { background: %2; color: %3; padding: 6px 12px; border: 0; }")
                       .arg(q(strip), q(un_bg), q(un_fg));
    if (!sel_bg.empty()) tabs += QString("QTabBar::tab:selected { background: %1; color: %2; }").arg(q(sel_bg), q(sel_fg));
    if (notebook->tabBar()->styleSheet() != tabs) notebook->tabBar()->setStyleSheet(tabs);
}
}  // namespace

void apply_notebook_style(QTabWidget* notebook) {
    if (!notebook) return;
    notebook->setDocumentMode(true);
    notebook->tabBar()->setDrawBase(false);
    set_notebook_sheets(notebook, color("CHARCOAL"), "", "", color("SURFACE"), color("TEXT"));
}

void apply_notebook_tab_colours(QTabWidget* notebook, const json& app_theme, const std::string& id) {
    if (!notebook) return;
    set_notebook_sheets(notebook, tab_theme_color(app_theme, id, "tab_strip_bg", color("CHARCOAL")),
                        tab_theme_color(app_theme, id, "tab_selected_bg", id == "gm" ? color("TAB_GREEN") : color("TAB_BLUE")),
                        tab_theme_color(app_theme, id, "tab_selected_fg", "#000000"),
                        tab_theme_color(app_theme, id, "tab_unselected_bg", color("SURFACE")),
                        tab_theme_color(app_theme, id, "tab_unselected_fg", color("TEXT")));
}

void apply_single_tab_panes(QWidget* frame, const json& app_theme, const std::string& tab_id) {
    if (!frame) return;
    const QString pane = pane_sheet(tab_theme_color(app_theme, tab_id, "tab_strip_bg", color("CHARCOAL")));
    if (frame->styleSheet() != pane) frame->setStyleSheet(pane);
}

ModernButton* _add_tab_quit_button(QWidget* tab, std::function<void()> quit, int x, int y) {
    if (!tab) return nullptr;
    ModernButton::Options o;
    o.text = "QUIT";
    o.bg = color("DANGER");
    o.fg = "white";
    o.width = 8;
    o.font = make_font(UI_FAMILY, 8, "bold");
    o.command = std::move(quit);
    auto* button = new ModernButton(tab, o);
    new TopRightAnchor(tab, button, x, y);
    button->show();
    return button;
}

}  // namespace vx::app

// The main window as the operator sees it under a window manager, on a screen
// of the size this program is built for (1920x1080, or the 1280x720 minimum):
// the frame and its title bar inside the screen's available area, and on
// every tab and page every button and list whole without scrolling, every
// caption in its colour, every slider's handle seen, no control over
// another, no list ending in a part row; VEXILON's game details showing
// their long texts whole; and the input test window showing every control
// of 4, 6 and 10-button players inside its panel.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSlider>
#include <QTabWidget>

#include "ArcadeGUI_V2.hpp"
#include "EmulatorApp.hpp"
#include "EmulatorTab.hpp"
#include "FxEditorTab.hpp"
#include "fx_quick_test.hpp"
#include "VirtualLED.hpp"
#include "GameManagerTab.hpp"
#include "draw_canvas.hpp"
#include "event_bindings.hpp"
#include "input_test_window.hpp"
#include "seams.hpp"
#include "framed_window_test.hpp"
#include "vx_theme.hpp"
#include "window_geometry.hpp"

namespace vx::app {
namespace {

// Every tab of the main window; each fits the 1280x720 minimum inside the
// frame as well as 1920x1080.
constexpr const char* TABS[] = {"main", "vyra", "gm", "fx_editor", "controller"};

class ShownLayout : public FramedWindowTest {
protected:
    QRect whole_rect(const QWidget* w) const { return QRect(w->mapTo(window_, QPoint(0, 0)), w->size()); }
    static bool below(const QWidget* w, const QWidget* stop, bool (*kind)(const QWidget*)) {
        return inside_kind(w, stop, kind);
    }
    static bool is_combo(const QWidget* w) { return qobject_cast<const QComboBox*>(w) != nullptr; }
    // A text view or drawing view: what scrolls inside it is its own.
    static bool is_inner_scroll(const QWidget* w) {
        return qobject_cast<const QAbstractScrollArea*>(w) && !is_list(w) && !qobject_cast<const QScrollArea*>(w);
    }
    static bool is_control(const QWidget* w) {
        if (is_button(w) || is_list(w) || is_combo(w) || qobject_cast<const QLineEdit*>(w)) return true;
        if (auto* s = qobject_cast<const QSlider*>(w)) return s != nullptr;
        if (auto* l = qobject_cast<const QLabel*>(w)) return !l->text().trimmed().isEmpty();
        return false;
    }

    // Every check of one view of a tab (one page of each inner notebook).
    void check_view(const std::string& where) {
        SCOPED_TRACE(where);
        QWidget* frame = gui_->tab_frame(where.substr(0, where.find(' ')));
        QWidget* page = gui_->tab_page(where.substr(0, where.find(' ')));
        QList<QScrollArea*> areas = frame->findChildren<QScrollArea*>();
        if (auto* area = qobject_cast<QScrollArea*>(page)) areas.push_back(area);
        for (QScrollArea* area : areas)
            if (area->isVisible())
                EXPECT_EQ(area->verticalScrollBar()->maximum(), 0)
                    << name_of(area) << " scrolls by " << area->verticalScrollBar()->maximum() << " px";
        std::vector<const QWidget*> controls;
        for (const QWidget* w : frame->findChildren<QWidget*>()) {
            if (!w->isVisible() || seen_rect(w).isEmpty()) continue;
            if (below(w, frame, is_list) || below(w, frame, is_tab_strip) || below(w, frame, is_button) ||
                below(w, frame, is_combo))
                continue;
            const bool in_inner_scroll = below(w, frame, is_inner_scroll);
            if ((is_button(w) || is_list(w) || is_inner_scroll(w)) && !in_inner_scroll)
                EXPECT_EQ(seen_rect(w), whole_rect(w))
                    << name_of(w) << " cut to " << text_of(seen_rect(w)) << " of " << text_of(whole_rect(w));
            if (is_control(w) && !in_inner_scroll) controls.push_back(w);
        }
        EXPECT_FALSE(controls.empty());
        for (std::size_t i = 0; i < controls.size(); ++i)
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                if (seen_rect(controls[i]).intersects(seen_rect(controls[j])))
                    ADD_FAILURE() << name_of(controls[i]) << " at " << text_of(seen_rect(controls[i])) << " meets "
                                  << name_of(controls[j]) << " at " << text_of(seen_rect(controls[j]));
        check_captions(frame);
        check_slots(frame);
        check_sliders(frame);
        check_rows(frame);
        check_outlines(frame);
    }

    // No button of another panel (a tab's floating QUIT) lies on a panel's
    // top outline.
    void check_outlines(QWidget* frame) {
        for (QGroupBox* box : frame->findChildren<QGroupBox*>()) {
            if (!box->isVisible() || !box->property("vx_outline").toBool() || seen_rect(box).isEmpty()) continue;
            const int line_y = caption_rect(box).center().y();
            const QRect line(box->mapTo(window_, QPoint(0, line_y)), QSize(box->width(), 1));
            for (const QWidget* w : frame->findChildren<QWidget*>()) {
                if (!is_button(w) || !w->isVisible() || box->isAncestorOf(w)) continue;
                if (seen_rect(w).intersects(line))
                    ADD_FAILURE() << name_of(w) << " at " << text_of(seen_rect(w)) << " lies on the outline of '"
                                  << box->title().toStdString() << "' at " << text_of(line);
            }
        }
    }

    void check_sliders(QWidget* frame) {
        for (QSlider* s : frame->findChildren<QSlider*>()) {
            if (!s->isVisible() || seen_rect(s).isEmpty()) continue;
            const QImage image = grab_of(s);
            const QRect handle = slider_part(s, QStyle::SC_SliderHandle);
            const QRect groove = slider_part(s, QStyle::SC_SliderGroove);
            ASSERT_FALSE(handle.isEmpty()) << name_of(s);
            const int gx = handle.center().x() > groove.center().x() ? groove.left() + 3 : groove.right() - 3;
            EXPECT_NE(image.pixelColor(handle.center()), image.pixelColor(gx, groove.center().y()))
                << name_of(s) << ": handle and groove are one colour";
        }
    }
    void check_rows(QWidget* frame) {
        for (QAbstractItemView* v : frame->findChildren<QAbstractItemView*>()) {
            if (!v->isVisible() || seen_rect(v).isEmpty() || !v->model() || v->model()->rowCount() == 0) continue;
            if (!qobject_cast<QListView*>(v)) continue;
            const int row = v->sizeHintForRow(0);
            ASSERT_GT(row, 0) << name_of(v);
            EXPECT_EQ(v->viewport()->height() % row, 0)
                << name_of(v) << " shows " << v->viewport()->height() << " px of " << row << " px rows";
        }
    }

    // Every page of each notebook inside the tab, one notebook at a time.
    void check_tab(const std::string& tab) {
        select_tab(tab);
        check_view(tab);
        for (QTabWidget* inner : gui_->tab_frame(tab)->findChildren<QTabWidget*>()) {
            if (!inner->isVisible()) continue;
            const int was = inner->currentIndex();
            for (int i = 0; i < inner->count(); ++i) {
                if (i == was) continue;
                inner->setCurrentIndex(i);
                settle();
                check_view(tab + " " + inner->tabText(i).toStdString());
            }
            inner->setCurrentIndex(was);
            settle();
        }
    }
};

// As start-up places it, framed: the window fills the available area with
// its title bar on screen.
TEST_F(ShownLayout, TheFrameFillsTheAvailableArea) {
    SCOPED_TRACE(size_text());
    ASSERT_TRUE(wait_for([&] {
        return available().contains(framed(window_)) && framed(window_).height() == available().height();
    })) << "frame at " << text_of(framed(window_)) << " on " << text_of(available());
}

// Each tab is usable there as it stands, at the framed window's height.
class ShownLayoutOfTab : public ShownLayout, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShownLayoutOfTab, ShowsItsControlsWholeInsideTheFrame) {
    SCOPED_TRACE(size_text());
    ASSERT_TRUE(wait_for([&] { return framed(window_).height() == available().height(); }))
        << "frame at " << text_of(framed(window_)) << " on " << text_of(available());
    settle();
    check_tab(GetParam());
}

// The virtual deck's PLAYER 1 and PLAYER 2 captions, drawn in the deck's
// picture, stay clear of the Y buttons' labels above their buttons.
TEST_F(ShownLayout, TheVirtualDeckKeepsThePlayerCaptionsOffTheLabels) {
    SCOPED_TRACE(size_text());
    auto* emulator = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_TRUE(emulator && emulator->vyra_emulator());
    select_tab("vyra");
    EmulatorApp* deck = emulator->vyra_emulator();
    ASSERT_TRUE(wait_for([&] { return deck->led("P1_Y") && deck->led("P2_Y"); }));
    settle();
    QGraphicsView* view = deck->canvas();
    const QImage image = grab_of(view->viewport());
    for (const auto& [led, caption_colour] : {std::pair{"P1_Y", "#39FF14"}, std::pair{"P2_Y", "#FF5F1F"}}) {
        const QRect label = view->mapFromScene(deck->led(led)->caption()->sceneBoundingRect()).boundingRect();
        ASSERT_TRUE(image.rect().contains(label)) << led;
        EXPECT_EQ(pixels_near(image, label.adjusted(-1, -1, 1, 1), QColor(caption_colour), 60), 0)
            << "the player caption runs into " << led << "'s label at " << text_of(label);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTab, ShownLayoutOfTab, ::testing::ValuesIn(TABS),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// GAME MANAGER shows a game with a long description and many bound events
// as whole inside the frame: the texts wrap or are cut in their places
// instead of making the cards' row or the workspace taller.
TEST_F(ShownLayout, GameManagerKeepsItsLayoutForLongTexts) {
    SCOPED_TRACE(size_text());
    ASSERT_TRUE(wait_for([&] { return framed(window_).height() == available().height(); }))
        << "frame at " << text_of(framed(window_)) << " on " << text_of(available());
    auto* gm = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
    ASSERT_NE(gm, nullptr);
    std::string description, summary = "Configured: ";
    for (int i = 0; i < 40; ++i) description += "A lone fighter crosses the neon city. ";
    for (const std::string& event : _gm_known_events()) summary += event + ":RAINBOW (Current Deck), ";
    gm->set_gm_field("description", description);
    gm->set_gm_field("event_summary", summary);
    settle();
    check_tab("gm");
    // The Details view shows whole lines, none cut at its foot.
    auto* details = gui_->tab_frame("gm")->findChild<QPlainTextEdit*>("event_details");
    ASSERT_NE(details, nullptr);
    gm->workspace()->setCurrentIndex(0);
    settle();
    const int lines_room = details->viewport()->height() - 2 * static_cast<int>(details->document()->documentMargin());
    EXPECT_EQ(lines_room % details->fontMetrics().lineSpacing(), 0)
        << lines_room << " px for lines of " << details->fontMetrics().lineSpacing() << " px";
}

// CONTROLLER CONFIG's form and APP SETTINGS share the width 3 : 2 inside the
// frame, whatever the status beside SAVE CONFIG says: a long one wraps or is
// cut in its own column, never squeezing the other.
TEST_F(ShownLayout, ControllerConfigColumnsShareTheWidthThreeToTwo) {
    SCOPED_TRACE(size_text());
    ASSERT_TRUE(wait_for([&] { return framed(window_).height() == available().height(); }))
        << "frame at " << text_of(framed(window_)) << " on " << text_of(available());
    select_tab("controller");
    QWidget* frame = gui_->tab_frame("controller");
    const auto column = [&](const char* title) -> QGroupBox* {
        for (QGroupBox* box : frame->findChildren<QGroupBox*>())
            if (box->title().trimmed() == title) return box;
        return nullptr;
    };
    QGroupBox* form = column("CONFIGURATION");
    QGroupBox* settings = column("APP SETTINGS");
    auto* status = frame->findChild<QLabel*>("controller_status");
    ASSERT_TRUE(form && settings && status);
    const std::string path = "/media/arcade/" + std::string(160, 'x') + "/controller_config.json";
    for (const std::string& text : {std::string(), "Save failed: cannot write " + path + ": Permission denied",
                                    "Save failed: " + std::string(240, 'E')}) {
        SCOPED_TRACE(text.size());
        status->setText(QString::fromStdString(text));
        settle();
        const int both = form->width() + settings->width();
        EXPECT_NEAR(form->width(), both * 3 / 5.0, 3)
            << "CONFIGURATION " << form->width() << " px, APP SETTINGS " << settings->width() << " px";
        EXPECT_EQ(seen_rect(form), whole_rect(form)) << text_of(seen_rect(form));
        EXPECT_EQ(seen_rect(settings), whole_rect(settings)) << text_of(seen_rect(settings));
        EXPECT_TRUE(available().contains(framed(window_))) << text_of(framed(window_));
    }
}

// The FX QUICK TEST canvas gives way where the window is short, and shows
// its deck drawing whole there: scaled down, every LED, box and caption of it
// inside the canvas.
TEST_F(ShownLayout, TheFxQuickTestShowsItsWholeDeckDrawing) {
    SCOPED_TRACE(size_text());
    ASSERT_TRUE(wait_for([&] { return framed(window_).height() == available().height(); }));
    auto* fx = dynamic_cast<FxEditorTab*>(gui_->tab("fx_editor"));
    ASSERT_NE(fx, nullptr);
    select_tab("fx_editor");
    DrawCanvas* canvas = fx->canvas("preview_canvas");
    ASSERT_NE(canvas, nullptr);
    ASSERT_FALSE(fx->quick_test().preview_leds().empty());
    const QRectF shown = drawn_rect(canvas);
    EXPECT_TRUE(QRectF(canvas->rect()).contains(shown))
        << "drawing " << shown.width() << "x" << shown.height() << " at " << shown.x() << "," << shown.y()
        << " on a canvas of " << text_of(canvas->rect());
}

// With a game of long texts selected, every caption and value of VEXILON's
// details column shows its whole text: a one-line label is as wide as its
// text, a wrapped one (the event list) breaks only at its spaces and every
// line fits ("ARCADE_PAN" and "FE_START:RA" were cut at 1280x720).
class ShownLayoutOfLongDetails : public ShownLayout {
protected:
    void SetUp() override {
        vx::testing::write_text(root_ / "data" / "games" / "VX_GameData_V3.json", R"({
            "longtexts": {"override_enabled": true,
                "catalog_override": {"title": "Long Texts", "developer": "Interstellar Amusement Works",
                                     "platforms": "Arcade", "rec_platform": "MAME"},
                "profile": {"controller_mode": "ARCADE_PANEL", "lighting_policy": "AUTO",
                            "default_fx": "PULSE_BLUE", "fx_on_start": "RAINBOW",
                            "events": {"FE_START": {"animation": "RAINBOW", "button_map": "Current Deck"},
                                       "SCREENSAVER_START": {"animation": "PLASMA", "button_map": "Current Deck"}}}}
        })");
        ShownLayout::SetUp();
    }
};

TEST_F(ShownLayoutOfLongDetails, TheDetailsColumnShowsEveryTextWhole) {
    SCOPED_TRACE(size_text());
    ASSERT_TRUE(wait_for([&] { return framed(window_).height() == available().height(); }));
    select_tab("main");
    auto* events = gui_->tab_frame("main")->findChild<QLabel*>("detail_profile_events");
    auto* controller = gui_->tab_frame("main")->findChild<QLabel*>("detail_profile_controller");
    ASSERT_TRUE(events && controller);
    EXPECT_EQ(controller->text(), "ARCADE_PANEL");
    EXPECT_TRUE(events->text().contains("FE_START:RAINBOW")) << events->text().toStdString();
    QWidget* details = events->parentWidget()->parentWidget();
    int checked = 0;
    for (QLabel* label : details->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const std::string text = label->text().toStdString();
        EXPECT_EQ(seen_rect(label), whole_rect(label)) << "'" << text << "' cut to " << text_of(seen_rect(label));
        const QRect inside = label->contentsRect();
        if (label->wordWrap()) {
            const QRect lines =
                label->fontMetrics().boundingRect(QRect(0, 0, inside.width(), 100000), Qt::TextWordWrap, label->text());
            EXPECT_LE(lines.width(), inside.width()) << "a line of '" << text << "' is wider than its label";
            EXPECT_LE(lines.height(), inside.height()) << "'" << text << "' shows part of its lines";
        } else {
            EXPECT_GE(inside.width(), label->fontMetrics().horizontalAdvance(label->text()))
                << "'" << text << "' is " << inside.width() << " px wide";
        }
        ++checked;
    }
    // The headings, thirteen captions and their values.
    EXPECT_GE(checked, 29);
}

// The input test window shows every control of its players whole, inside its
// panel and the window, for 4, 6 and 10 buttons a player.
TEST_F(ShownLayout, TheInputTestWindowShowsEveryControlOfFourSixAndTenButtonPlayers) {
    SCOPED_TRACE(size_text());
    for (const int buttons : {4, 6, 10}) {
        SCOPED_TRACE(std::to_string(buttons) + " buttons");
        gui_->controller().set_controller_var("buttons_per_player_p1", std::to_string(buttons));
        gui_->controller().set_controller_var("buttons_per_player_p2", std::to_string(buttons));
        gui_->windows().open_button_test();
        InputTestWindow* w = gui_->windows().test_window();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(wait_for([&] { return w->isVisible(); }));
        settle();
        // Where it goes is the window manager's; its size fits the screen.
        EXPECT_TRUE(available().size().expandedTo(w->size()) == available().size()) << text_of(w->geometry());
        // UP, LEFT, DOWN, RIGHT, START and the actions of each player; SYSTEM's five.
        EXPECT_EQ(w->gui_buttons.size(), 2u * (5 + buttons) + 5u);
        for (const auto& [name, label] : w->gui_buttons) {
            ASSERT_TRUE(label) << name;
            auto* panel = qobject_cast<QGroupBox*>(label->parentWidget());
            ASSERT_NE(panel, nullptr) << name;
            const QRect in_panel(label->mapTo(panel, QPoint(0, 0)), label->size());
            EXPECT_TRUE(panel->contentsRect().contains(in_panel))
                << name << " at " << text_of(in_panel) << " in " << panel->objectName().toStdString() << " "
                << text_of(panel->contentsRect());
            const QRect in_window(label->mapTo(w, QPoint(0, 0)), label->size());
            EXPECT_TRUE(w->rect().contains(in_window)) << name << " at " << text_of(in_window);
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
        }
        w->close();
        ASSERT_TRUE(wait_for([&] { return gui_->windows().test_window() == nullptr; }));
    }
}

}  // namespace
}  // namespace vx::app

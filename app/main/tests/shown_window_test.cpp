// The main window as the operator sees it on a 1920x1080 screen: at full size
// and at its 1280x720 minimum, every tab readable and usable.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include "ArcadeGUI_V2.hpp"
#include "EmulatorTab.hpp"
#include "FxEditorTab.hpp"
#include "GameManagerTab.hpp"
#include "LayoutDesigner.hpp"
#include "audio_wav_writer.hpp"
#include "draw_canvas.hpp"
#include "led_state.hpp"
#include "live_lumora.hpp"
#include "map_preview.hpp"
#include "sound_import.hpp"
#include "AppState.hpp"
#include "seams.hpp"
#include "shown_window_test.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;

class ShownWindow : public ShownWindowTest {
protected:
    void SetUp() override {
        ShownWindowTest::SetUp();
        before_open();
        if (HasFatalFailure() || IsSkipped()) return;
        open_window();
        ASSERT_TRUE(gui_->initialized());
        ASSERT_TRUE(wait_for([&] { return window_->isVisible(); }));
    }
    // What a fixture puts in place before the window starts.
    virtual void before_open() {}
    template <class W>
    W* find(const std::string& tab, const QString& name) {
        W* w = gui_->tab_frame(tab)->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << tab << ": " << name.toStdString();
        return w;
    }
};

// Every tab at both sizes: the frame stays on the screen, the tools row and
// the status strip are inside it, and no button lies over a list or over
// another button.
TEST_F(ShownWindow, EveryTabFitsTheScreenWithoutButtonsOverListsAtBothSizes) {
    // As start-up places it (twice, the second time with the frame known).
    ASSERT_TRUE(wait_for([&] { return screen_rect().contains(window_->frameGeometry()); }))
        << "frame at " << text_of(window_->frameGeometry());
    // With the installed pictures: the banner takes its height from its own.
    auto* banner = window_->findChild<QWidget*>("banner_frame");
    ASSERT_NE(banner, nullptr);
    auto* picture = banner->findChild<QLabel*>();
    ASSERT_NE(picture, nullptr) << "the banner picture was not found";
    EXPECT_FALSE(picture->pixmap().isNull());
    const QSize placed = window_->size();
    EXPECT_GE(placed.height(), FULL.height() - 40);
    for (const QSize size : {placed, MINIMUM}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        show_at(size);
        EXPECT_EQ(window_->size(), size) << "the window's content asks for more than the screen";
        select_tab("main");
        for (const char* name : {"tools_row", "status_strip"}) {
            auto* w = window_->findChild<QWidget*>(name);
            ASSERT_NE(w, nullptr) << name;
            const QRect r = seen_rect(w);
            EXPECT_EQ(r.size(), w->size()) << name << " is cut to " << text_of(r);
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(r)) << name << " at " << text_of(r);
        }
        for (const char* tab : {"main", "vyra", "gm", "fx_editor", "controller"}) {
            select_tab(tab);
            for (const std::string& o : overlaps(gui_->tab_frame(tab))) ADD_FAILURE() << tab << ": " << o;
        }
    }
}

// GAME MANAGER's workspace pages at both sizes: every page's buttons clear of
// its lists wherever the tab is scrolled, Enable Override clear of the
// Details view, each Event Assignments caption just above its search entry
// and list, and the MAP PREVIEW whole on screen at a size that draws its
// full plan with no label over another or over a button.
TEST_F(ShownWindow, GameManagerWorkspacePagesAtBothSizes) {
    auto* gm = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
    ASSERT_NE(gm, nullptr);
    auto* area = qobject_cast<QScrollArea*>(gui_->tab_page("gm"));
    ASSERT_NE(area, nullptr);
    QWidget* frame = gui_->tab_frame("gm");
    const auto rect_in_frame = [&](const QWidget* w) { return QRect(w->mapTo(frame, QPoint(0, 0)), w->size()); };
    for (const QSize size : {FULL, MINIMUM}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        show_at(size);
        select_tab("gm");
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the tab is wider than the window";
        for (int page = 0; page < gm->workspace()->count(); ++page) {
            gm->workspace()->setCurrentIndex(page);
            settle();
            for (const int at : {area->verticalScrollBar()->minimum(), area->verticalScrollBar()->maximum()}) {
                area->verticalScrollBar()->setValue(at);
                settle();
                for (const std::string& o : overlaps(frame))
                    ADD_FAILURE() << gm->workspace()->tabText(page).toStdString() << ": " << o;
            }
        }

        gm->workspace()->setCurrentIndex(0);
        settle();
        auto* details = frame->findChild<QWidget*>("event_details");
        auto* override_box = frame->findChild<QCheckBox*>("override_enabled_var");
        ASSERT_TRUE(details && override_box);
        EXPECT_FALSE(rect_in_frame(override_box).intersects(rect_in_frame(details)));

        gm->workspace()->setCurrentIndex(1);
        settle();
        for (const auto& [title, search, list] :
             {std::tuple<const char*, const char*, const char*>{"BUTTON MAP", "btn_map_search", "btn_map_list"},
              {"EFFECT / ANIMATION", "anim_search", "anim_list"},
              {"EVENT", "event_search", "event_list"}}) {
            QLabel* caption = nullptr;
            for (QLabel* l : frame->findChild<QWidget*>("gm_event_assignment")->findChildren<QLabel*>())
                if (l->text() == title) caption = l;
            auto* entry = frame->findChild<QWidget*>(search);
            auto* view = frame->findChild<QWidget*>(list);
            ASSERT_TRUE(caption && entry && view) << title;
            const QRect c = rect_in_frame(caption), e = rect_in_frame(entry), v = rect_in_frame(view);
            // The caption's text, not its box, sits just above the entry.
            const int text_bottom =
                c.top() + (c.height() + caption->fontMetrics().height()) / 2;
            EXPECT_LT(c.top(), e.top()) << title;
            EXPECT_LE(e.top() - text_bottom, 12) << title << " caption at " << text_of(c) << ", entry at " << text_of(e);
            EXPECT_LE(v.top() - e.bottom(), 12) << title;
        }

        gm->workspace()->setCurrentIndex(2);
        settle();
        auto* canvas = frame->findChild<QWidget*>("gm_preview_canvas");
        ASSERT_NE(canvas, nullptr);
        area->ensureWidgetVisible(canvas, 0, 0);
        settle();
        EXPECT_EQ(seen_rect(canvas).size(), canvas->size()) << "preview cut to " << text_of(seen_rect(canvas));
        EXPECT_GE(canvas->width(), 720);
        const MapPreviewPlan plan = map_preview_plan(json::object(), canvas->width(), canvas->height(), led::deck_led_names());
        EXPECT_FALSE(plan.compact) << "canvas " << canvas->width() << "x" << canvas->height();
        QFont label_font = canvas->font();
        label_font.setPointSize(7);
        label_font.setBold(true);
        const QFontMetrics fm(label_font);
        std::vector<QRect> labels, circles;
        for (const PreviewCircle& b : plan.buttons) {
            const QRect text = fm.boundingRect(QString::fromStdString(b.label));
            labels.push_back(QRect(QPoint(b.x - text.width() / 2, b.y + b.r + 8 - fm.height() / 2), text.size()));
            circles.push_back(QRect(b.x - b.r, b.y - b.r, 2 * b.r, 2 * b.r));
        }
        ASSERT_TRUE(plan.trackball.has_value());
        circles.push_back(QRect(plan.trackball->x - plan.trackball->r, plan.trackball->y - plan.trackball->r,
                                2 * plan.trackball->r, 2 * plan.trackball->r));
        for (std::size_t i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(canvas->rect().contains(labels[i])) << plan.buttons[i].label;
            EXPECT_TRUE(canvas->rect().contains(circles[i])) << plan.buttons[i].name;
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].intersects(labels[j]))
                    << plan.buttons[i].label << " runs into " << plan.buttons[j].label;
            for (std::size_t j = 0; j < circles.size(); ++j) {
                if (j == i) continue;
                EXPECT_FALSE(labels[i].intersects(circles[j])) << plan.buttons[i].label << " under a button";
            }
        }
        EXPECT_TRUE(canvas->rect().contains(circles.back())) << "trackball";
    }
}

// No label on any tab is narrower than its own text at either size, and a
// wrapped one is tall enough for its lines: a row that runs short of width
// squeezes its lists, never a caption ("SCREENSAVER START:" on GAME MANAGER's
// EVENTS card was cut at 1280x720). Rich-text labels and pictures lay out
// otherwise and are left to their own checks.
TEST_F(ShownWindow, NoLabelIsCutNarrowerThanItsTextAtBothSizes) {
    for (const QSize size : {FULL, MINIMUM}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        show_at(size);
        for (const char* tab : {"main", "vyra", "gm", "fx_editor", "controller"}) {
            select_tab(tab);
            int checked = 0;
            for (QLabel* label : gui_->tab_frame(tab)->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty() || Qt::mightBeRichText(label->text())) continue;
                const QRect inside = label->contentsRect();
                if (label->wordWrap()) {
                    const QRect text = label->fontMetrics().boundingRect(QRect(0, 0, inside.width(), 100000),
                                                                         Qt::TextWordWrap, label->text());
                    EXPECT_LE(text.height(), inside.height())
                        << tab << ": wrapped '" << label->text().toStdString() << "' ("
                        << label->objectName().toStdString() << ") is " << inside.height() << " px tall for "
                        << text.height() << " px of lines";
                    ++checked;
                    continue;
                }
                int advance = 0;
                for (const QString& line : label->text().split('\n'))
                    advance = std::max(advance, label->fontMetrics().horizontalAdvance(line));
                ++checked;
                EXPECT_GE(inside.width(), advance)
                    << tab << ": '" << label->text().toStdString() << "' (" << label->objectName().toStdString()
                    << ") is " << inside.width() << " px wide for " << advance << " px of text";
            }
            EXPECT_GT(checked, 0) << tab;
        }
    }
}

// The LUMORA STARTUP SERVICE command line shows every wrapped line of its
// text, whole, at both sizes.
TEST_F(ShownWindow, StartupCommandLineShowsWhole) {
    for (const QSize size : {FULL, MINIMUM}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        show_at(size);
        select_tab("controller");
        auto* cmd = find<QLabel>("controller", "lumora_startup_cmd_var");
        ASSERT_NE(cmd, nullptr);
        ASSERT_FALSE(cmd->text().isEmpty());
        if (auto* area = qobject_cast<QScrollArea*>(gui_->tab_page("controller"))) area->ensureWidgetVisible(cmd, 0, 0);
        settle();
        EXPECT_EQ(seen_rect(cmd).size(), cmd->size()) << "cut to " << text_of(seen_rect(cmd));
        const QRect text = cmd->fontMetrics().boundingRect(QRect(0, 0, cmd->contentsRect().width(), 10000),
                                                           Qt::TextWordWrap, cmd->text());
        EXPECT_LE(text.width(), cmd->contentsRect().width());
        EXPECT_LE(text.height(), cmd->contentsRect().height()) << cmd->text().toStdString();
    }
}

// Group-box captions keep the colour their tab gave them, after start-up
// and after a settings save re-applies the outline setting.
TEST_F(ShownWindow, CaptionsKeepTheirColoursAfterASettingsSave) {
    show_at(window_->size());
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const auto& [tab, name, colour] :
             {std::tuple<const char*, const char*, const char*>{"controller", "CONFIGURATION", "P1"},
              {"controller", "SUMMARY", "SUCCESS"}}) {
            select_tab(tab);
            auto* box = find<QGroupBox>(tab, name);
            ASSERT_NE(box, nullptr);
            const QImage image = grab_of(box);
            const QRect caption = caption_rect(box);
            EXPECT_GT(pixels_near(image, caption, QColor(QString::fromStdString(color(colour)))), 10)
                << name << " caption in " << text_of(caption);
            // The panel's own background stays under the outline.
            const QRect inside = box->contentsRect();
            EXPECT_GT(pixels_near(image, inside, QColor(QString::fromStdString(color("CHARCOAL"))), 0),
                      inside.width() * inside.height() / 3)
                << name;
        }
    };
    check("after start-up");
    gui_->controller()._save_app_settings();
    settle();
    check("after a settings save");
}

// A slider's handle stands out of its groove, and dragging a card's SPD
// scale with the pointer changes that LED's speed.
TEST_F(ShownWindow, SliderHandlesShowAndAPointerDragMovesTheSpeed) {
    show_at(window_->size());
    select_tab("main");
    auto* spd = find<QSlider>("main", "speed_GROUP_P1_A");
    ASSERT_NE(spd, nullptr);
    const QImage image = grab_of(spd);
    const QRect handle = slider_part(spd, QStyle::SC_SliderHandle);
    const QRect groove = slider_part(spd, QStyle::SC_SliderGroove);
    ASSERT_FALSE(handle.isEmpty());

    const QColor face = image.pixelColor(handle.center());
    // A groove pixel well away from the handle.
    const int gx = handle.center().x() > groove.center().x() ? groove.left() + 3 : groove.right() - 3;
    const QColor trough = image.pixelColor(gx, groove.center().y());
    EXPECT_NE(face, trough) << "handle and groove are one colour";
    EXPECT_GE(handle.width(), 8);

    const double before = gui_->session().model().deck.led_state["P1_A"].value("speed", 1.0);
    QTest::mousePress(spd, Qt::LeftButton, {}, handle.center());
    QTest::mouseMove(spd, QPoint(groove.right() - 1, handle.center().y()));
    QTest::mouseRelease(spd, Qt::LeftButton, {}, QPoint(groove.right() - 1, handle.center().y()));
    settle();
    const double after = gui_->session().model().deck.led_state["P1_A"].value("speed", 1.0);
    EXPECT_GT(after, before + 0.5);
    EXPECT_DOUBLE_EQ(after, spd->value() / 10.0);
}

// In a window shorter than the cards (on a screen below the declared
// minimum) the cards scroll: a wheel turned over a SPD scale the operator has
// not picked scrolls them and leaves the scale and its speed as they were.
TEST_F(ShownWindow, AWheelOverTheCardsScrollsThemAndMovesNoScaleWithoutFocus) {
    window_->setMinimumSize(MINIMUM.width(), 300);
    show_at(QSize(MINIMUM.width(), 520));
    select_tab("main");
    auto* area = find<QScrollArea>("main", "vexilon_cards_scroll");
    auto* spd = find<QSlider>("main", "speed_GROUP_P1_A");
    ASSERT_TRUE(area && spd);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the cards do not scroll in this window";
    ASSERT_FALSE(spd->hasFocus());
    const int value = spd->value();
    const double speed = gui_->session().model().deck.led_state["P1_A"].value("speed", 1.0);
    const QPointF at = QRectF(spd->rect()).center();
    QWheelEvent wheel(at, spd->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(spd, &wheel);
    settle();
    EXPECT_GT(area->verticalScrollBar()->value(), 0) << "the cards did not scroll";
    EXPECT_EQ(spd->value(), value);
    EXPECT_DOUBLE_EQ(gui_->session().model().deck.led_state["P1_A"].value("speed", 1.0), speed);
}

// A check box shows its box unticked and a tick when ticked.
TEST_F(ShownWindow, CheckBoxesShowTheirBoxInEveryState) {
    show_at(window_->size());
    select_tab("main");
    auto* box = find<QCheckBox>("main", "pulse_TRACKBALL");
    ASSERT_NE(box, nullptr);
    QStyleOptionButton opt;
    opt.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    ASSERT_FALSE(indicator.isEmpty());
    const auto distinct_colours = [&](const QImage& image) {
        std::set<QRgb> seen;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            for (int x = indicator.left(); x <= indicator.right(); ++x) seen.insert(image.pixel(x, y));
        return seen;
    };
    box->setChecked(false);
    const QImage off = grab_of(box);
    const QColor around = off.pixelColor(indicator.right() + 2, 1);
    int rim = 0;
    for (int x = indicator.left(); x <= indicator.right(); ++x)
        if (off.pixelColor(x, indicator.top()) != around) ++rim;
    EXPECT_GT(rim, indicator.width() / 2) << "no box outline";
    box->setChecked(true);
    const QImage on = grab_of(box);
    EXPECT_GT(pixels_near(on, indicator.adjusted(2, 2, -2, -2), Qt::white, 60), 4) << "no tick";
    EXPECT_GT(distinct_colours(on).size(), distinct_colours(off).size());
}

// The FX EDITOR's drawings take the size the layout gave their canvas: the
// timeline's exit band ends at the canvas's right edge, and a waveform that
// arrived while another tab showed is drawn across the whole canvas once the
// page shows.
TEST_F(ShownWindow, FxEditorDrawingsFillTheirCanvasesAlsoAfterAHiddenDelivery) {
    show_at(window_->size());
    auto* fx = dynamic_cast<FxEditorTab*>(gui_->tab("fx_editor"));
    ASSERT_NE(fx, nullptr);
    select_tab("main");
    const auto wav = root_.path() / "beat.wav";
    std::vector<long long> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 40) % 2 ? 9000 : -9000;
    testing::write_wav(wav, 1, 44100, 2, samples);
    dialogs_.files.push_back(wav.string());
    gui_->session().sound_import()->audio_load_wav();
    ASSERT_TRUE(wait_for([&] { return !gui_->session().sound_import()->audio_analysis.is_null(); }));
    EXPECT_TRUE(gui_->session().model().effects._audio_waveform_dirty);

    select_tab("fx_editor");
    DrawCanvas* wave = fx->canvas("wave_canvas");
    DrawCanvas* timeline = fx->canvas("timeline_canvas");
    ASSERT_TRUE(wave && timeline);
    ASSERT_TRUE(wait_for([&] { return !gui_->session().model().effects._audio_waveform_dirty; }));
    const auto right_end = [](DrawCanvas* c, CanvasItem::Kind kind, const std::string& tag) {
        double x = 0;
        for (const CanvasItem& i : c->items()) {
            if (i.kind != kind || (!tag.empty() && i.tag != tag)) continue;
            if (kind == CanvasItem::Kind::rect) x = std::max(x, i.rect.right());
            for (const QPointF& p : i.points) x = std::max(x, p.x());
        }
        return x;
    };
    EXPECT_GT(wave->width(), 700);
    EXPECT_NEAR(right_end(wave, CanvasItem::Kind::line, "rms"), wave->width() - 10, 12) << "canvas " << wave->width();
    EXPECT_GT(timeline->width(), 700);
    EXPECT_DOUBLE_EQ(right_end(timeline, CanvasItem::Kind::rect, ""), timeline->width());
}

// An empty file loaded as a sound after a good one leaves no waveform of the
// good one on the canvas: the failure is drawn as no analysis.
TEST_F(ShownWindow, AnEmptySoundAfterAGoodOneClearsTheWaveform) {
    auto* fx = dynamic_cast<FxEditorTab*>(gui_->tab("fx_editor"));
    ASSERT_NE(fx, nullptr);
    select_tab("fx_editor");
    show_at(FULL);
    DrawCanvas* wave = fx->canvas("wave_canvas");
    ASSERT_NE(wave, nullptr);
    const auto rms_lines = [&] {
        return std::count_if(wave->items().begin(), wave->items().end(),
                             [](const CanvasItem& i) { return i.tag == "rms"; });
    };
    const auto good = root_.path() / "beat.wav", empty = root_.path() / "empty.wav";
    std::vector<long long> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 40) % 2 ? 9000 : -9000;
    testing::write_wav(good, 1, 44100, 2, samples);
    testing::write_text(empty, "");
    SoundImport* sound = gui_->session().sound_import();
    dialogs_.files.push_back(good.string());
    sound->audio_load_wav();
    ASSERT_TRUE(wait_for([&] { return rms_lines() > 0; }));

    dialogs_.files.push_back(empty.string());
    sound->audio_load_wav();
    const auto failed = [&] {
        return std::ranges::any_of(gui_->tab_frame("fx_editor")->findChildren<QLabel*>(), [](const QLabel* l) {
            return l->text().startsWith("Waveform analysis failed: ");
        });
    };
    ASSERT_TRUE(wait_for(failed)) << fx->model().get("wave_status").dump();
    EXPECT_TRUE(sound->audio_analysis.is_null());
    EXPECT_TRUE(wait_for([&] { return rms_lines() == 0; })) << rms_lines() << " lines of the good sound stay";
}

// The layout designer's picture is read while its page is hidden; once the
// DESIGNER view shows, the deck is drawn across the canvas's laid-out width,
// centred, at both window sizes.
TEST_F(ShownWindow, LayoutDesignerDrawsTheDeckAtItsCanvasSize) {
    auto* emulator = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_NE(emulator, nullptr);
    ASSERT_NE(emulator->vyra_designer(), nullptr);
    auto* canvas = emulator->vyra_designer()->container()->findChild<QWidget*>("designer_canvas");
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(wait_for([&] { return emulator->vyra_designer()->model().shown(); }));
    select_tab("vyra");
    emulator->vyra_view_combo()->setCurrentText("DESIGNER");
    emulator->_vyra_switch_view();
    for (const QSize size : {FULL, MINIMUM}) {
        show_at(size);
        ASSERT_TRUE(wait_for([&] { return canvas->isVisible(); }));
        // The first and last columns drawn in other than the canvas's black.
        const QImage image = grab_of(canvas);
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); y += 4)
                if (image.pixelColor(x, y) != QColor(Qt::black)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    break;
                }
        const auto& place = emulator->vyra_designer()->model().picture_place();
        const bool fills_width = std::abs(place.width - canvas->width()) <= 2;
        const bool fills_height = std::abs(place.height - canvas->height()) <= 2;
        EXPECT_TRUE(fills_width || fills_height)
            << "deck " << place.width << "x" << place.height << " on " << canvas->width() << "x" << canvas->height();
        EXPECT_NEAR(place.x_offset, (canvas->width() - place.width) / 2, 1) << "deck not centred at " << size.width();
        // Markers near an edge may reach past the picture, never less.
        EXPECT_LE(left, place.x_offset + 2) << size.width();
        EXPECT_GE(right + 1, place.x_offset + place.width - 2) << size.width();
    }
}

// The window on the real service: once the status passes find it, the
// EMULATOR tab's compact PORT button shows its own colour, not the offline red
// it would have kept from start-up.
class ShownWindowOnService : public ShownWindow {
protected:
    void before_open() override {
        if (!testing::LiveLumora::built()) GTEST_SKIP() << "Lumora is not built";
        ASSERT_TRUE(lumora_.ready()) << lumora_.output();
        setenv("LUMORA_PORT", std::to_string(lumora_.port()).c_str(), 1);
    }
    testing::LiveLumora lumora_;
};

TEST_F(ShownWindowOnService, TheCompactPortButtonIsNotRedWhileConnected) {
    select_tab("vyra");
    show_at(FULL);
    ASSERT_TRUE(wait_for([&] { return gui_->session().is_connected() && gui_->session().model().service.port_button_colour != "DANGER"; }))
        << gui_->session().model().service.status_text;
    QWidget* strip = gui_->tab_frame("vyra")->findChild<QWidget*>("vyra_tools");
    ASSERT_NE(strip, nullptr);
    ModernButton* port = nullptr;
    for (auto* b : strip->findChildren<ModernButton*>())
        if (b->text() == "PORT") port = b;
    ASSERT_NE(port, nullptr);
    ASSERT_NE(port, gui_->port_btn());  // the utilities bar's is the tracked one
    EXPECT_EQ(gui_->port_btn()->base_color(), color(gui_->session().model().service.port_button_colour));
    settle();
    const QImage image = grab_of(port);
    EXPECT_EQ(port->base_color(), color("SURFACE_LIGHT"));
    EXPECT_EQ(pixels_near(image, image.rect(), QColor(QString::fromStdString(color("DANGER"))), 20), 0);
}

// The EMULATOR tab's Event choice opens at GAME_START, with or without a
// start-up game; the operator's pick of an assignment line moves it to that
// line's event.
class ShownWindowWithoutGames : public ShownWindow {
protected:
    void before_open() override {
        vx::testing::write_text(root_ / "data" / "games" / "VX_GameData_V3.json", "{}");
    }
};

TEST_F(ShownWindowWithoutGames, TheEmulatorEventChoiceStartsAtGameStart) {
    auto* emulator = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_NE(emulator, nullptr);
    select_tab("vyra");
    show_at(FULL);
    EXPECT_EQ(emulator->vyra_anim_event()->currentText(), "GAME_START");
    QListWidget* assignments = emulator->vyra_event_assign_listbox();
    ASSERT_NE(assignments, nullptr);
    ASSERT_EQ(assignments->count(), 1);
    EXPECT_EQ(assignments->item(0)->text(), "Select a game to view event assignments.");
}

// With the shipped games, whose first title binds FE_START before GAME_START:
// the list highlights that first line, the choice stays until it is picked.
TEST_F(ShownWindow, TheEmulatorEventChoiceOpensAtGameStartAndFollowsAPickedAssignment) {
    auto* emulator = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_NE(emulator, nullptr);
    select_tab("vyra");
    show_at(FULL);
    EXPECT_EQ(emulator->vyra_anim_event()->currentText(), "GAME_START");
    QListWidget* assignments = emulator->vyra_event_assign_listbox();
    const auto selected = assignments->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    const int row = assignments->row(selected.front());
    ASSERT_LT(row, static_cast<int>(emulator->vyra_event_assign_cache().size()));
    const std::string event = emulator->vyra_event_assign_cache()[static_cast<std::size_t>(row)].event;
    EXPECT_NE(event, "GAME_START") << "the shipped first game no longer shows the difference";
    const QRect line = assignments->visualItemRect(selected.front());
    QTest::mouseClick(assignments->viewport(), Qt::LeftButton, {}, line.center());
    EXPECT_EQ(emulator->vyra_anim_event()->currentText().toStdString(), event);
}

}  // namespace
}  // namespace vx::app

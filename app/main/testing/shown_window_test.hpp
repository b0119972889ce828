#pragma once
// The real main window as the operator sees it: shown on a 1920x1080 screen of
// the offscreen platform, at full size or at its 1280x720 minimum, and read
// through widget geometry and grabbed pixels. A widget never shown proves
// nothing about its size, so every check here runs on the shown window.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QGroupBox>
#include <QSlider>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSlider>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include "ModernButton.hpp"
#include "whole_window_test.hpp"

namespace vx::app {

namespace shown_window_detail {
// The screen must exist before the toolkit starts, so the platform is chosen
// while the test program loads.
inline const bool screen_chosen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" VX_SHOWN_SCREEN_CONFIG, 1);
    return true;
}();
}  // namespace shown_window_detail

class ShownWindowTest : public WholeWindowTest {
protected:
    static constexpr QSize FULL{1920, 1080};
    static constexpr QSize MINIMUM{1280, 720};

    // The window as an installed suite starts it: the build's assets (banner,
    // seed database, deck pictures, designer icons) beside the data folder and
    // in the working folder, where the program looks for them. The test
    // programs' own folder holds the deck pictures only, and a window without
    // its pictures lays out differently.
    void SetUp() override {
        WholeWindowTest::SetUp();
        std::filesystem::copy(vx::testing::build_root() / "assets", root_ / "assets",
                              std::filesystem::copy_options::recursive);
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(root_.path());
    }
    void TearDown() override {
        WholeWindowTest::TearDown();
        std::filesystem::current_path(old_cwd_);
    }

    // Waits, bounded in time, for `done` while the event loop runs.
    template <class Done>
    static bool wait_for(Done done, int timeout_ms = 10000) {
        return QTest::qWaitFor([&] { return static_cast<bool>(done()); }, timeout_ms);
    }

    // The window as start-up placed it, or resized to `size`; the layouts
    // have run when this returns.
    void show_at(QSize size) {
        if (size != window_->size()) window_->resize(size);
        ASSERT_TRUE(wait_for([&] { return window_->isVisible() && window_->size() == size; }))
            << "window is " << window_->width() << "x" << window_->height();
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    }
    void select_tab(const std::string& id) {
        QTabWidget* nb = gui_->notebook();
        const int index = nb->indexOf(gui_->tab_page(id));
        ASSERT_GE(index, 0) << id;
        nb->setCurrentIndex(index);
        settle();
    }
    QRect screen_rect() const { return QGuiApplication::primaryScreen()->geometry(); }

    // A widget's rectangle in the coordinates of its window (the main
    // window or one of its own), cut to what its ancestors let show; empty
    // when it is not on screen.
    static QRect seen_rect(const QWidget* w) {
        if (!w->isVisible()) return {};
        const QWidget* top = w->window();
        QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
        for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
            r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
        return r & top->rect();
    }
    static bool is_button(const QWidget* w) {
        return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const ModernButton*>(w);
    }
    static bool inside_kind(const QWidget* w, const QWidget* stop, bool (*kind)(const QWidget*)) {
        for (const QWidget* p = w->parentWidget(); p && p != stop; p = p->parentWidget())
            if (kind(p)) return true;
        return false;
    }
    static bool is_list(const QWidget* w) { return qobject_cast<const QAbstractItemView*>(w) != nullptr; }
    static bool is_tab_strip(const QWidget* w) { return qobject_cast<const QTabBar*>(w) != nullptr; }
    static std::string name_of(const QWidget* w) {
        QString n = w->objectName();
        if (auto* b = qobject_cast<const QAbstractButton*>(w); b && n.isEmpty()) n = b->text();
        if (auto* b = qobject_cast<const ModernButton*>(w); b && n.isEmpty()) n = QString::fromStdString(b->text());
        return (w->metaObject()->className() + QString(" '") + n + "'").toStdString();
    }

    // Every pair of shown buttons, or of a shown button and a shown list,
    // whose rectangles meet, below `within`.
    std::vector<std::string> overlaps(QWidget* within) const {
        std::vector<const QWidget*> buttons, lists;
        for (const QWidget* w : within->findChildren<QWidget*>()) {
            if (seen_rect(w).isEmpty()) continue;
            if (is_list(w) && !inside_kind(w, within, is_list)) lists.push_back(w);
            else if (is_button(w) && !inside_kind(w, within, is_list) && !inside_kind(w, within, is_tab_strip) &&
                     !inside_kind(w, within, is_button))
                buttons.push_back(w);
        }
        std::vector<std::string> out;
        const auto report = [&](const QWidget* a, const QWidget* b) {
            const QRect ra = seen_rect(a), rb = seen_rect(b);
            if (!ra.intersects(rb)) return;
            out.push_back(name_of(a) + " at " + text_of(ra) + " meets " + name_of(b) + " at " + text_of(rb));
        };
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            for (std::size_t j = i + 1; j < buttons.size(); ++j) report(buttons[i], buttons[j]);
            for (const QWidget* l : lists) report(buttons[i], l);
        }
        return out;
    }
    static std::string text_of(const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }

    // How many pixels of `rect` in `image` are `colour`, give or take a little
    // for anti-aliased text.
    static int pixels_near(const QImage& image, const QRect& rect, QColor colour, int slack = 40) {
        int n = 0;
        const QRect r = rect & image.rect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <=
                    slack)
                    ++n;
            }
        return n;
    }
    static QRect caption_rect(QGroupBox* box) {
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        opt.lineWidth = 1;
        return box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    }
    static QRect slider_part(QSlider* s, QStyle::SubControl part) {
        // The option the slider paints itself with, filled from its public
        // state (its own filler is protected).
        QStyleOptionSlider opt;
        opt.initFrom(s);
        opt.subControls = QStyle::SC_None;
        opt.activeSubControls = QStyle::SC_None;
        opt.orientation = s->orientation();
        opt.minimum = s->minimum();
        opt.maximum = s->maximum();
        opt.tickPosition = s->tickPosition();
        opt.tickInterval = s->tickInterval();
        opt.upsideDown = s->orientation() == Qt::Horizontal
                             ? (s->invertedAppearance() != (opt.direction == Qt::RightToLeft))
                             : !s->invertedAppearance();
        opt.direction = Qt::LeftToRight;
        opt.sliderPosition = s->sliderPosition();
        opt.sliderValue = s->value();
        opt.singleStep = s->singleStep();
        opt.pageStep = s->pageStep();
        if (s->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
        return s->style()->subControlRect(QStyle::CC_Slider, &opt, part, s);
    }

    // The window's pixels as the screen shows them.
    QImage grab_window() const { return window_->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QImage grab_of(QWidget* w) const { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

private:
    std::filesystem::path old_cwd_;
};

}  // namespace vx::app

// Every window the operator can open besides the main window, under a window
// manager's frame on a screen of the size this program is built for: the
// frame inside the screen's free area, nothing scrolled or cut, the panes
// dark, the captions readable, the drawings and colour slots whole. Each
// window is built once, checked and closed.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>

#include <algorithm>

#include "ArcadeGUI_V2.hpp"
#include "ControllerConfigTab.hpp"
#include "DevSmokeRunner.hpp"
#include "EmulatorTab.hpp"
#include "FxEditorTab.hpp"
#include "LayoutDesigner.hpp"
#include "connection_windows.hpp"
#include "framed_window_test.hpp"
#include "input_test_window.hpp"
#include "vx/app_paths.hpp"

namespace vx::app {
namespace {

class ShownWindows : public FramedWindowTest {
protected:
    static QRect whole_in_window(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }
    // The shown page of a notebook lies on the dark ground of the theme:
    // light pixels are text and lines only. The notebook draws the ground,
    // so the page is read from the notebook's pixels.
    void check_dark(QTabWidget* notebook, const std::string& where) {
        const QImage image = grab_of(notebook);
        const QWidget* page = notebook->currentWidget();
        const QRect area = QRect(page->mapTo(notebook, QPoint(0, 0)), page->size()) & image.rect();
        int light = 0, looked = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2, ++looked) light += image.pixelColor(x, y).lightness() > 170;
        EXPECT_LT(light, looked / 4) << where << ": " << light << " of " << looked << " pixels are light";
    }
    // One view of a window as it stands.
    void check_view(QWidget* top, const std::string& where, bool expect_buttons = true) {
        SCOPED_TRACE(where);
        for (QScrollArea* area : top->findChildren<QScrollArea*>()) {
            if (!area->isVisible()) continue;
            EXPECT_FALSE(area->verticalScrollBar()->isVisible() && area->verticalScrollBar()->maximum() > 0)
                << name_of(area) << " scrolls by " << area->verticalScrollBar()->maximum() << " px";
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible() && area->horizontalScrollBar()->maximum() > 0)
                << name_of(area) << " scrolls sideways by " << area->horizontalScrollBar()->maximum() << " px";
        }
        int buttons = 0;
        for (const QWidget* w : top->findChildren<QWidget*>()) {
            // Buttons and texts, a window's foot line ("Viewing: ...") among them.
            const auto* label = qobject_cast<const QLabel*>(w);
            const bool text = label && !label->text().trimmed().isEmpty();
            if ((!is_button(w) && !text) || !w->isVisible() || inside_kind(w, top, is_list) ||
                inside_kind(w, top, is_tab_strip) || inside_kind(w, top, is_button))
                continue;
            buttons += is_button(w);
            EXPECT_EQ(seen_rect(w), whole_in_window(w))
                << name_of(w) << " cut to " << text_of(seen_rect(w)) << " of " << text_of(whole_in_window(w));
        }
        if (expect_buttons) EXPECT_GT(buttons, 0);
        check_captions(top);
        check_slots(top);
    }
    // The frame placed inside the screen, then every page of every notebook
    // of the window.
    void check_window(QWidget* top, const std::string& name, bool expect_buttons = true) {
        SCOPED_TRACE(name + " at " + size_text());
        ASSERT_NE(top, nullptr);
        ASSERT_TRUE(wait_for([&] { return top->isVisible() && available().contains(framed(top)); }))
            << "frame at " << text_of(framed(top)) << " on " << text_of(available());
        settle();
        check_view(top, name, expect_buttons);
        for (QTabWidget* inner : top->findChildren<QTabWidget*>()) {
            if (!inner->isVisible()) continue;
            const int was = inner->currentIndex();
            for (int i = 0; i < inner->count(); ++i) {
                inner->setCurrentIndex(i);
                settle();
                const std::string page = name + " " + inner->tabText(i).toStdString();
                check_dark(inner, page);
                if (i != was) check_view(top, page);
            }
            inner->setCurrentIndex(was);
            settle();
        }
    }
    void close_and_wait(QWidget* top, const std::function<bool()>& gone) {
        top->close();
        ASSERT_TRUE(wait_for(gone));
    }
};

// The EMULATOR, FX EDITOR and CONTROLLER CONFIG tabs each in a window of its
// own look as in the main window, and the FX QUICK TEST drawing is whole on
// its canvas.
TEST_F(ShownWindows, EverySingleTabWindowShowsItsTabWhole) {
    for (const auto& [id, which] : {std::pair{"vyra", HostWindow::emulator}, std::pair{"fx_editor", HostWindow::fx_editor},
                                    std::pair{"controller", HostWindow::controller_config}}) {
        gui_->windows().open_window(which);
        QWidget* top = gui_->windows().sub_window(id);
        check_window(top, id);
        if (std::string(id) == "vyra") {
            // The compact tools row is packed from the left: no button
            // farther from the one before it than a separator and its spaces.
            QWidget* strip = top->findChild<QWidget*>("vyra_tools");
            ASSERT_NE(strip, nullptr);
            std::vector<QRect> buttons;
            for (auto* b : strip->findChildren<ModernButton*>()) buttons.push_back(QRect(b->mapTo(strip, QPoint(0, 0)), b->size()));
            std::ranges::sort(buttons, {}, [](const QRect& r) { return r.left(); });
            ASSERT_FALSE(buttons.empty());
            EXPECT_LE(buttons.front().left(), 12);
            for (std::size_t i = 1; i < buttons.size(); ++i)
                EXPECT_LE(buttons[i].left() - buttons[i - 1].right(), 20) << "button " << i << " of the compact row";
        }
        if (std::string(id) == "fx_editor") {
            auto* fx = dynamic_cast<FxEditorTab*>(gui_->windows().sub_window_gui(id)->tab(id));
            ASSERT_NE(fx, nullptr);
            DrawCanvas* canvas = fx->canvas("preview_canvas");
            ASSERT_NE(canvas, nullptr);
            const QRectF shown = drawn_rect(canvas);
            EXPECT_TRUE(QRectF(canvas->rect()).contains(shown))
                << "drawing " << shown.width() << "x" << shown.height() << " at " << shown.x() << "," << shown.y()
                << " on a canvas of " << text_of(canvas->rect());
        }
        close_and_wait(top, [&] { return gui_->windows().sub_window(id) == nullptr; });
    }
}

// HELP, the standalone game manager, the input test window, the about box,
// the deck wizard and a message box: each frame inside the screen with its
// bottom row on it.
TEST_F(ShownWindows, EveryOtherWindowOpensWholeInsideTheScreen) {
    gui_->windows().open_window(HostWindow::help);
    check_window(gui_->windows().sub_window("help"), "HELP");
    close_and_wait(gui_->windows().sub_window("help"), [&] { return gui_->windows().sub_window("help") == nullptr; });

    gui_->windows().open_window(HostWindow::game_manager);
    check_window(gui_->windows().sub_window("gm"), "game manager");
    close_and_wait(gui_->windows().sub_window("gm"), [&] { return gui_->windows().sub_window("gm") == nullptr; });

    gui_->windows().open_button_test();
    check_window(gui_->windows().test_window(), "input test");
    close_and_wait(gui_->windows().test_window(), [&] { return gui_->windows().test_window() == nullptr; });

    gui_->windows().show_about();
    check_window(gui_->windows().about_window(), "about");
    // The values stand in one column, whatever their names' widths.
    std::vector<int> value_x;
    for (const char* name : {"Status:", "Version:", "Location:"}) {
        auto* value = gui_->windows().about_window()->findChild<QLabel*>(name);
        ASSERT_NE(value, nullptr) << name;
        value_x.push_back(value->mapTo(gui_->windows().about_window(), QPoint(0, 0)).x());
    }
    EXPECT_EQ(value_x[0], value_x[1]);
    EXPECT_EQ(value_x[0], value_x[2]);
    close_and_wait(gui_->windows().about_window(), [&] { return gui_->windows().about_window() == nullptr; });

    auto* emulator = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_TRUE(emulator && emulator->vyra_designer());
    QPointer<QDialog> wizard = emulator->vyra_designer()->_open_deck_wizard(false);
    ASSERT_NE(wizard, nullptr);
    if (!wizard->isVisible()) wizard->open();
    check_window(wizard, "deck wizard");
    close_and_wait(wizard, [&] { return !wizard || !wizard->isVisible(); });
    delete wizard.data();

    QMessageBox box(QMessageBox::Warning, "Control Deck Port", "Invalid serial port. Example: COM4", QMessageBox::Ok,
                    window_);
    box.open();
    check_window(&box, "message box");
}

// The self-test's report, after a run of one step: a text and no buttons.
TEST_F(ShownWindows, TheSelfTestReportOpensWholeInsideTheScreen) {
    auto* tab = dynamic_cast<ControllerConfigTab*>(gui_->tab("controller"));
    ASSERT_TRUE(tab && tab->dev_smoke_runner());
    selftest::DevSmokeRunner* runner = tab->dev_smoke_runner();
    runner->print = [](const std::string&) {};
    runner->set_step_factory([] {
        return selftest::DevSmokeRunner::StepList{{"only step", [] { return json("done"); }}};
    });
    runner->start();
    ASSERT_TRUE(wait_for([&] { return !runner->running() && runner->report_window() != nullptr; }));
    check_window(runner->report_window(), "self-test report", false);
    runner->report_window()->close();
}

// After "Invalid serial port" the port dialog stays open above the main
// window: a dialog of it, active again once the message is answered.
TEST_F(ShownWindows, ThePortDialogStaysAboveTheMainWindowAfterAnError) {
    gui_->windows().prompt_for_port();
    PortDialog* dialog = gui_->windows().port_dialog();
    check_window(dialog, "port dialog");
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window_->windowHandle());
    window_->activateWindow();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeWindow() == window_; }));
    dialogs_.texts.push_back("not a port");
    auto* manual = dialog->findChild<QPushButton*>("MANUAL...");
    ASSERT_NE(manual, nullptr);
    manual->click();
    ASSERT_EQ(dialogs_.count("Control Deck Port"), 2u) << "the prompt and its error";
    EXPECT_TRUE(wait_for([&] { return QApplication::activeWindow() == dialog; }))
        << "active: " << (QApplication::activeWindow() ? name_of(QApplication::activeWindow()) : "none");
    EXPECT_TRUE(dialog->isVisible());
    dialog->close();
}

// A failed CONTROLLER CONFIG save shows its reason, the file's whole path
// included, on the tab itself.
TEST_F(ShownWindows, AFailedSaveShowsItsReasonWhole) {
    select_tab("controller");
    auto* config = dynamic_cast<ControllerConfigTab*>(gui_->tab("controller"));
    ASSERT_NE(config, nullptr);
    auto* status = gui_->tab_frame("controller")->findChild<QLabel*>("controller_status");
    ASSERT_NE(status, nullptr);
    // A folder where the file should be.
    const std::filesystem::path file = controller_config_file();
    std::filesystem::remove(file);
    std::filesystem::create_directories(file);
    config->save_controller_config();
    const QString path = QString::fromStdString(file.string());
    ASSERT_TRUE(wait_for([&] { return status->text().contains(path); })) << status->text().toStdString();
    settle();
    EXPECT_LE(status->heightForWidth(status->width()), status->height())
        << "'" << status->text().toStdString() << "' shows part of its lines in " << text_of(status->geometry());
    EXPECT_EQ(seen_rect(status), whole_in_window(status));
    EXPECT_TRUE(available().contains(framed(window_))) << text_of(framed(window_));
    // The tab keeps its layout: nothing scrolls, RELOAD NOW and the
    // LAUNCHBOX box stay on screen.
    auto* page = qobject_cast<QScrollArea*>(gui_->tab_page("controller"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->verticalScrollBar()->maximum(), 0) << "the tab scrolls";
    for (const ModernButton* b : gui_->tab_frame("controller")->findChildren<ModernButton*>()) {
        if (b->isVisible()) {
            EXPECT_EQ(seen_rect(b), whole_in_window(b)) << name_of(b);
        }
    }
}

}  // namespace
}  // namespace vx::app

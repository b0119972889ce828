/*
 * Builds a small menu model twice into the same QMenu, with the mark moved between builds, then
 * checks that only the second build's entries, marks and connections remain. The model's callbacks
 * write to locals of the test, so triggering an action shows which handlers ran.
 */
#include <gtest/gtest.h>

#include "lumora/tray_menu_view.hpp"

#include <QActionGroup>
#include <QApplication>

namespace vx::lumora {
namespace {

QApplication& offscreen_app() {
    // QApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "lumora_tray_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

std::vector<MenuEntry> model(bool first_marked, int& clicks, std::string& chosen) {
    // Captured by reference: the caller's counter and string must outlive every action built from
    // this model.
    MenuEntry a{MenuEntry::Kind::Item, "A", true, false, nullptr, [&clicks] { ++clicks; }, {}};
    MenuEntry sep{MenuEntry::Kind::Separator, "", true, false, nullptr, nullptr, {}};
    // Exactly one of R1 and R2 is marked: true marks R1, false marks R2.
    MenuEntry r1{MenuEntry::Kind::Item, "R1", true, true, [first_marked] { return first_marked; },
                 [&chosen] { chosen = "R1"; }, {}};
    MenuEntry r2{MenuEntry::Kind::Item, "R2", true, true, [first_marked] { return !first_marked; },
                 [&chosen] { chosen = "R2"; }, {}};
    MenuEntry off{MenuEntry::Kind::Item, "Off", false, false, nullptr, nullptr, {}};
    MenuEntry sub{MenuEntry::Kind::Submenu, "Sub", true, false, nullptr, nullptr, {r1, r2, off}};
    return {a, sep, sub};
}

TEST(TrayMenuView, MirrorsModelAndRebuildsCleanly) {
    offscreen_app();
    int clicks = 0;
    std::string chosen;
    QMenu menu;
    rebuild_menu(menu, model(true, clicks, chosen));
    rebuild_menu(menu, model(false, clicks, chosen));  // as when the menu opens again
    // No event loop runs here, so objects passed to deleteLater stay alive until this delivers
    // their deletion; a leftover submenu would upset the child count below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const auto top = menu.actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), "A");
    EXPECT_TRUE(top[1]->isSeparator());
    ASSERT_NE(top[2]->menu(), nullptr);
    EXPECT_EQ(top[2]->text(), "Sub");
    EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);

    const auto sub = top[2]->menu()->actions();
    ASSERT_EQ(sub.size(), 3);
    EXPECT_TRUE(sub[0]->isCheckable());
    EXPECT_FALSE(sub[0]->isChecked());  // marks from the latest build
    EXPECT_TRUE(sub[1]->isChecked());
    EXPECT_NE(sub[0]->actionGroup(), nullptr);
    EXPECT_FALSE(sub[2]->isEnabled());
    EXPECT_FALSE(sub[2]->isCheckable());

    top[0]->trigger();
    sub[0]->trigger();
    EXPECT_EQ(clicks, 1);  // only the latest build's actions are connected
    EXPECT_EQ(chosen, "R1");
}

}  // namespace
}  // namespace vx::lumora

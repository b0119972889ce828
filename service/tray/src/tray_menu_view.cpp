#include "lumora/tray_menu_view.hpp"

#include "lumora/tray_app.hpp"

#include <QActionGroup>

namespace vx::lumora {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

void fill(QMenu& menu, const std::vector<MenuEntry>& entries) {
    QActionGroup* radios = nullptr;
    for (const MenuEntry& e : entries) {
        switch (e.kind) {
        case MenuEntry::Kind::Separator:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::Submenu:
            fill(*menu.addMenu(qs(e.label)), e.children);
            break;
        case MenuEntry::Kind::Item: {
            QAction* a = menu.addAction(qs(e.label));
            a->setEnabled(e.enabled);
            if (e.radio) {
                if (!radios) {
                    radios = new QActionGroup(&menu);
                    // The service's port may match no item (a port typed in).
                    radios->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
                }
                a->setCheckable(true);
                a->setChecked(e.is_checked());
                radios->addAction(a);
            }
            if (e.action)
                QObject::connect(a, &QAction::triggered,
                                 [action = e.action, label = e.label] { tray_guarded("menu entry " + label, action); });
            break;
        }
        }
    }
}

}  // namespace

void rebuild_menu(QMenu& menu, const std::vector<MenuEntry>& entries) {
    menu.clear();
    // clear() drops the actions only; submenus and groups are children of the
    // menu and would pile up with every opening.
    for (QMenu* sub : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) sub->deleteLater();
    for (QActionGroup* g : menu.findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) g->deleteLater();
    fill(menu, entries);
}

}  // namespace vx::lumora

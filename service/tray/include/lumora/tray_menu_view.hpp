#pragma once
// Puts the menu model into a QMenu: the toolkit only shows the entries and
// forwards a click to the entry's action.

#include "lumora/tray_menu.hpp"

#include <QMenu>

#include <vector>

namespace vx::lumora {

// Replaces everything in `menu` (its submenus and radio groups included) by
// `entries`. Radio marks are read from the entries now.
void rebuild_menu(QMenu& menu, const std::vector<MenuEntry>& entries);

}  // namespace vx::lumora

#pragma once
// How the self-test reaches the windows: widgets found by their object
// names and driven as the operator drives them (a click, a search typed, a
// row chosen), so that each tab's own handlers do the work.

#include <string>

#include <QString>
#include <QWidget>

class QLineEdit;
class QListWidget;

namespace vx::app {
class GameListView;
namespace selftest {

// The widget named `name` below `root`; nullptr without either.
template <class W>
W* named(QWidget* root, const char* name) {
    return root ? root->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

// A click as the operator's: pressed and released over the middle.
void click(QWidget* w);

// The text put in a search field and the key let go, as typing it ends.
void type_into(QLineEdit* field, const std::string& text);

// The first row of a game list whose text matches ignoring case and blanks,
// highlighted without the list's own pick.
bool select_list_row(GameListView* list, const std::string& target);

// The row of `list` whose text matches ignoring case and blanks, among the
// rows it shows, selected as the list's own choosing does (no handler).
bool select_item(QListWidget* list, const std::string& value);

}  // namespace selftest
}  // namespace vx::app

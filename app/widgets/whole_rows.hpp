#pragma once
// Lists that end on a whole row: whatever height the layout gives a list, the
// rows it shows are whole, and the few pixels short of another row stay
// empty below them instead of showing a row cut in half.

class QListView;

namespace vx::app {

// Keeps `list` showing whole rows from now on, through resizes and changes
// of its font or style.
void keep_whole_rows(QListView* list);

// The height of `rows` whole rows of `list` with its frame.
int whole_rows_height(QListView* list, int rows);

}  // namespace vx::app

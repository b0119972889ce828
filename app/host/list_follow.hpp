#pragma once
// A game list refilled because the catalogue changed keeps its own
// highlighted game: the operator's place in one list does not move because
// another list or a save rebuilt the rows.

#include <functional>

class QListWidget;

namespace vx::app {

// Runs `refill`, then highlights again the first row with the text that was
// highlighted before (when it is still listed), without a selection signal,
// so no selection handler runs.
void refill_keeping_highlight(QListWidget* list, const std::function<void()>& refill);

}  // namespace vx::app

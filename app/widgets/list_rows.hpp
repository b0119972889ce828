#pragma once
// A short list refilled with the rows it shows already keeps them as they
// are: a refill makes every item anew, and the next scroll to one lays out
// and measures every row's text again (a few milliseconds a list), which a
// refresh after every save or pick paid for nothing.

#include <string>
#include <vector>

class QListWidget;

namespace vx::app {

// `list` shows `rows`, in that order. When it showed exactly those already,
// nothing changes, its selection and its scroll included; otherwise it is
// refilled with nothing selected and no signal sent. Whether it refilled.
bool fill_list_rows(QListWidget* list, const std::vector<std::string>& rows);

}  // namespace vx::app

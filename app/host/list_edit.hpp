#pragma once
// How a list kept in key order becomes the same list read again: which items
// went, which came, which stayed, found in one walk of both in key order.
// Items of equal key are one item; keys are unique within a list. Views that
// hear the edit as row removals and insertions keep their selection and
// their scroll, which a reset loses.
//
//   before [a c d], after [a b d e]  -> removed {1}, inserted {1, 3}, kept {(0,0), (2,2)}

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace vx::app {

struct ListEdit {
    std::vector<std::size_t> removed;                          // places in `before`, ascending
    std::vector<std::size_t> inserted;                         // places in `after`, ascending
    std::vector<std::pair<std::size_t, std::size_t>> kept;     // (before, after)
};

template <class Key, class Less = std::less<Key>>
ListEdit sorted_list_edit(const std::vector<Key>& before, const std::vector<Key>& after, Less less = {}) {
    ListEdit edit;
    std::size_t i = 0, j = 0;
    while (i < before.size() || j < after.size()) {
        if (j == after.size() || (i < before.size() && less(before[i], after[j]))) {
            edit.removed.push_back(i++);
        } else if (i == before.size() || less(after[j], before[i])) {
            edit.inserted.push_back(j++);
        } else {
            edit.kept.emplace_back(i++, j++);
        }
    }
    return edit;
}

// The edit as runs of neighbouring places: removals last place first (so the
// places of the earlier ones hold), then insertions first place first, each
// as (first, last) inclusive, the form a model announces rows in.
void for_each_run(const ListEdit& edit, const std::function<void(std::size_t first, std::size_t last)>& remove,
                  const std::function<void(std::size_t first, std::size_t last)>& insert);

// `items`, the list before, made the list `after` run by run as
// for_each_run gives them; `around` is told of each run (whether it removes,
// its places) and makes the change it is handed between its announcements.
template <class T>
void apply_list_edit(const ListEdit& edit, std::vector<T>& items, const std::vector<T>& after,
                     const std::function<void(bool removes, int first, int last, const std::function<void()>& change)>& around) {
    for_each_run(
        edit,
        [&](std::size_t first, std::size_t last) {
            around(true, static_cast<int>(first), static_cast<int>(last), [&] {
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(first),
                            items.begin() + static_cast<std::ptrdiff_t>(last) + 1);
            });
        },
        [&](std::size_t first, std::size_t last) {
            around(false, static_cast<int>(first), static_cast<int>(last), [&] {
                items.insert(items.begin() + static_cast<std::ptrdiff_t>(first),
                             after.begin() + static_cast<std::ptrdiff_t>(first),
                             after.begin() + static_cast<std::ptrdiff_t>(last) + 1);
            });
        });
}

}  // namespace vx::app

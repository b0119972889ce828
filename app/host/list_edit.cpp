/*
 * Turns an edit's ascending places into inclusive runs of neighbours, removals from the back,
 * insertions from the front.
 */
#include "list_edit.hpp"

namespace vx::app {

void for_each_run(const ListEdit& edit, const std::function<void(std::size_t, std::size_t)>& remove,
                  const std::function<void(std::size_t, std::size_t)>& insert) {
    // Removed {1, 2, 5} gives remove(5, 5), then remove(1, 2): walking back, 2 and 1 join but 5
    // stands alone.
    for (std::size_t k = edit.removed.size(); k > 0;) {
        const std::size_t last = edit.removed[--k];
        std::size_t first = last;
        while (k > 0 && edit.removed[k - 1] + 1 == first) first = edit.removed[--k];
        remove(first, last);
    }
    for (std::size_t k = 0; k < edit.inserted.size();) {
        const std::size_t first = edit.inserted[k];
        std::size_t last = first;
        while (++k < edit.inserted.size() && edit.inserted[k] == last + 1) last = edit.inserted[k];
        insert(first, last);
    }
}

}  // namespace vx::app

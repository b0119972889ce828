#pragma once
// The probes that run VexilonV2 under Xvfb find its main window the way an
// operator sees it: a mapped top-level window whose title starts "VEXILON [".

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace vx::bench {

inline std::string window_name(xcb_connection_t* c, xcb_window_t w) {
    auto cookie = xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply) return {};
    std::string name(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return name;
}

// The main window, or XCB_WINDOW_NONE while it is not mapped.
inline xcb_window_t vexilon_main_window(xcb_connection_t* c, xcb_window_t root) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return XCB_WINDOW_NONE;
    xcb_window_t found = XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
        xcb_get_window_attributes_reply_t* attrs =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (!attrs) continue;
        const bool viewable = attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attrs);
        if (viewable && window_name(c, children[i]).rfind("VEXILON [", 0) == 0) found = children[i];
    }
    std::free(tree);
    return found;
}

}  // namespace vx::bench

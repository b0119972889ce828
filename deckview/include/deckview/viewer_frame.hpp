#pragma once
// The service's emulator datagram, as the viewer reads it.
//
// Wire form: the UTF-8 bytes of one compact JSON object with the key "pixels",
// a list of [red, green, blue] lists, LED 1 first, e.g.
//   {"pixels":[[255,0,0],[0,0,0],[0,12,255]]}
// The service always sends 20 entries. The viewer takes at most 20; an entry
// that is not a list of three whole numbers leaves its LED black, components
// are cut to whole numbers and held within 0..255.

#include <array>
#include <optional>
#include <string_view>

#include "vx/rgb.hpp"

namespace vx::deckview {

using ViewerFrame = std::array<Rgb, 20>;

// Nothing when the datagram is not a JSON object whose "pixels" is a list.
// Bad UTF-8 sequences are replaced first, so one stray byte in a text member
// does not cost the whole frame.
std::optional<ViewerFrame> parse_viewer_frame(std::string_view datagram);

}  // namespace vx::deckview

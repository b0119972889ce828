#pragma once
// One LED colour as every program passes it around: red, green and blue,
// each 0..255 once it is sent or stored (readers clamp what they take in).
//
// Named channels for code that mixes colours; an index for code that walks
// the three channels in turn (frames, clamps, the "r,g,b" texts).

#include <cstddef>
#include <iosfwd>

namespace vx {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;

    static constexpr std::size_t size() { return 3; }

    // The channels are not an array, and walking them as one by pointer would
    // be undefined; a loop over 0..2 folds this to plain member loads.
    constexpr int& operator[](std::size_t i) { return i == 0 ? r : i == 1 ? g : b; }
    constexpr const int& operator[](std::size_t i) const { return i == 0 ? r : i == 1 ? g : b; }

    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// A colour is the list [r, g, b] wherever a file or a message holds it as a
// list (the "#rrggbb" and "r,g,b" texts have their own readers). Templates, so
// this header needs no JSON header; the library finds them by argument lookup.
template <class BasicJson>
void to_json(BasicJson& j, const Rgb& c) {
    j = BasicJson::array({c.r, c.g, c.b});
}

// A list of at least three numbers; anything else throws the library's error.
template <class BasicJson>
void from_json(const BasicJson& j, Rgb& c) {
    c = {j.at(0).template get<int>(), j.at(1).template get<int>(), j.at(2).template get<int>()};
}

// {r, g, b}, as test failures print it.
std::ostream& operator<<(std::ostream& os, const Rgb& c);

}  // namespace vx

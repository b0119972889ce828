/*
 * Supplies where the LEDs sit on the board picture and how large that picture is. A built-in table
 * is turned into fractions of the board first, and a layout file is then merged over it LED by
 * LED, so the result has an entry for each LED whatever the file holds. The number readers here
 * are shared with the frame parser and accept numbers written as text.
 */
#include "deckview/viewer_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vx/number_text.hpp"
#include "vx/text.hpp"

namespace vx::deckview {

// Columns are centre x, centre y, radius and label place, in pixels of a 2638 by 1600 board. Index
// 0 is LED 1.
const std::array<FallbackLed, LED_COUNT> FALLBACK_LAYOUT = {{
    {849, 648, 52, "BELOW"},  {1071, 648, 50, "BELOW"},  {1297, 647, 51, "BELOW"},  {1515, 649, 51, "BELOW"},
    {847, 429, 52, "ABOVE"},  {1069, 429, 51, "ABOVE"},  {1293, 429, 51, "ABOVE"},  {1511, 431, 51, "ABOVE"},
    {853, 1292, 47, "BELOW"}, {1076, 1294, 47, "BELOW"}, {1301, 1292, 49, "BELOW"}, {1522, 1290, 49, "BELOW"},
    {852, 1069, 50, "ABOVE"}, {1076, 1067, 50, "ABOVE"}, {1298, 1064, 51, "ABOVE"}, {1520, 1063, 51, "ABOVE"},
    {221, 122, 56, "INSIDE"}, {584, 126, 53, "INSIDE"},  {947, 129, 54, "INSIDE"},  {1311, 125, 54, "INSIDE"},
}};

namespace {

// The built-in positions keep these divisors whatever board size a design gives.
constexpr double FALLBACK_W = 2638.0;
constexpr double FALLBACK_H = 1600.0;

bool is_label_type(const std::string& t) { return t == "NONE" || t == "ABOVE" || t == "BELOW" || t == "INSIDE"; }

// Lets a label be something other than a string: the JSON number 7 becomes the text "7".
std::string text_of(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

}  // namespace

// LED 5 gives "OUT_05"; a file key without the zero is not found.
std::string layout_key(int led) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "OUT_%02d", led);
    return buf;
}

// Booleans, null, lists and objects give nullopt, as do infinities and NaN among JSON numbers.
std::optional<double> read_real_number(const json& v) {
    double d = 0;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        return read_decimal(v.get_ref<const std::string&>());
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// Fractions are cut toward zero, so 550.9 reads as 550 and 12.7 as 12. Huge values saturate, which
// lets callers apply their own range checks.
std::optional<long long> read_whole_number(const json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<unsigned long long>();
            // A plain cast of a larger unsigned value would turn up negative.
            return u > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<long long>(u);
        }
        return v.get<long long>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        // Far beyond any size or colour; keeps the cast defined.
        return static_cast<long long>(std::clamp(std::trunc(d), -9.0e18, 9.0e18));
    }
    if (v.is_string()) return read_whole(v.get_ref<const std::string&>());
    return std::nullopt;
}

// The radius is divided by the width, not the height, so it scales along with x: LED 1 has 52 /
// 2638, about 0.0197.
ViewerLayout _fallback_layout() {
    ViewerLayout layout;
    for (int n = 1; n <= LED_COUNT; ++n) {
        const FallbackLed& f = FALLBACK_LAYOUT[n - 1];
        layout[n] =
            LedLayoutEntry{f.x / FALLBACK_W, f.y / FALLBACK_H, f.r / FALLBACK_W, std::to_string(n), f.label_type};
    }
    return layout;
}

ViewerLayout _load_layout(const std::optional<fs::path>& path) {
    ViewerLayout layout = _fallback_layout();
    if (!path || path->empty()) return layout;
    const JsonLoad loaded = _safe_load_json(*path);
    if (!loaded.ok || !loaded.value.is_object()) return layout;
    const json& doc = loaded.value;

    for (int n = 1; n <= LED_COUNT; ++n) {
        const auto it = doc.find(layout_key(n));
        if (it == doc.end() || !it->is_object()) continue;
        const json& entry = *it;
        // The new entry is built apart in "out" and stored at the end, so a "continue" on the way
        // leaves the built-in entry whole.
        const LedLayoutEntry& base = layout[n];

        // A present field that is not a number costs the LED its whole entry.
        auto field = [&](const char* key, double fallback) -> std::optional<double> {
            const auto f = entry.find(key);
            if (f == entry.end()) return fallback;
            return read_real_number(*f);
        };
        const auto x = field("rel_x", base.rel_x);
        const auto y = field("rel_y", base.rel_y);
        const auto r = field("rel_r", base.rel_r);
        if (!x || !y || !r) continue;

        LedLayoutEntry out;
        out.rel_x = std::clamp(*x, 0.0, 1.0);
        out.rel_y = std::clamp(*y, 0.0, 1.0);
        // A radius of 0 is raised to 0.002 and 0.5 is cut to 0.2, so an LED can neither vanish nor
        // swallow the board.
        out.rel_r = std::clamp(*r, 0.002, 0.2);

        const auto label = entry.find("label");
        // An absent or null label keeps the built-in one; a label that is blank after trimming
        // becomes the LED number.
        out.label = (label == entry.end() || label->is_null()) ? base.label : trim(text_of(*label));
        if (out.label.empty()) out.label = std::to_string(n);

        const auto type = entry.find("label_type");
        out.label_type = (type == entry.end() || type->is_null()) ? base.label_type : to_upper(trim(text_of(*type)));
        // An unknown place such as "LEFT" costs just this field; the rest of the entry still
        // counts.
        if (!is_label_type(out.label_type)) out.label_type = base.label_type;

        layout[n] = out;
    }
    return layout;
}

BoardSize _load_design_native_size(const std::optional<fs::path>& path) {
    const BoardSize fallback;
    if (!path || path->empty()) return fallback;
    const JsonLoad loaded = _safe_load_json(*path);
    if (!loaded.ok || !loaded.value.is_object()) return fallback;
    const auto ns = loaded.value.find("native_size");
    if (ns == loaded.value.end() || !ns->is_object()) return fallback;

    // An absent dimension takes its default, while a present one that cannot be read drops the
    // whole size. Width 1000 alone gives 1000 by 1600.
    auto dim = [&](const char* key, int missing) -> std::optional<long long> {
        const auto f = ns->find(key);
        if (f == ns->end()) return missing;
        return read_whole_number(*f);
    };
    const auto w = dim("width", NATIVE_W);
    const auto h = dim("height", NATIVE_H);
    if (!w || !h || *w <= 0 || *h <= 0) return fallback;
    // A board wider than an int is no board at all.
    if (*w > INT32_MAX || *h > INT32_MAX) return fallback;
    return BoardSize{static_cast<int>(*w), static_cast<int>(*h)};
}

}  // namespace vx::deckview

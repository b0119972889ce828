// The built-in decks the project draws: committed layouts, pictures drawn at build time.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "DeckStore.hpp"
#include "vx/json_io.hpp"

namespace vx::app {
namespace {

// Holds each template's committed layout against its built picture: the ids, the picture size,
// then the geometry of the buttons. The number of ids is compared as well as the set, since a set
// alone would hide a repeated id.
TEST(BuiltinDecks, LayoutsPlaceEveryDefaultIdOnItsPicture) {
    for (const auto& deck : TEMPLATES()) {
        SCOPED_TRACE(deck.name);
        const JsonLoad layout = _safe_load_json(fs::path(VX_SOURCE_ASSETS) / deck.layout_file);
        ASSERT_TRUE(layout.ok) << layout.error;
        const LayoutMap map = LayoutMap::from_json(layout.value);
        const auto all = map.ids();
        const std::set<std::string> ids(all.begin(), all.end());
        EXPECT_EQ(all.size(), DEFAULT_BUTTON_IDS.size());
        EXPECT_EQ(ids, std::set<std::string>(DEFAULT_BUTTON_IDS.begin(), DEFAULT_BUTTON_IDS.end()));

        const QImage picture = open_picture(fs::path(VX_BUILT_ASSETS) / deck.pictures.front());
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(deck.recommended_width, deck.recommended_height));

        // Buttons lie inside the picture and never overlap one another.
        const double w = picture.width(), h = picture.height();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const LayoutRecord a = *map.record(all[i]);
            EXPECT_EQ(a.label_type, _default_label_type(all[i])) << all[i];
            EXPECT_GT(a.rel_r, 0.0);
            // The radius is a fraction of the width on both axes, which makes a button a circle in
            // pixels. On a 1000 by 500 picture, rel_r 0.05 is 50 pixels both across and down.
            EXPECT_GE(a.rel_x * w - a.rel_r * w, 0.0) << all[i];
            EXPECT_LE(a.rel_x * w + a.rel_r * w, w) << all[i];
            EXPECT_GE(a.rel_y * h - a.rel_r * w, 0.0) << all[i];
            EXPECT_LE(a.rel_y * h + a.rel_r * w, h) << all[i];
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                const LayoutRecord b = *map.record(all[j]);
                // Measured in pixels, as the relative coordinates are scaled differently on the
                // two axes. Radii of 50 and 40 need centres more than 90 apart, so touching
                // circles fail too.
                const double d = std::hypot((a.rel_x - b.rel_x) * w, (a.rel_y - b.rel_y) * h);
                EXPECT_GT(d, (a.rel_r + b.rel_r) * w) << all[i] << " meets " << all[j];
            }
        }
    }
}

}  // namespace
}  // namespace vx::app

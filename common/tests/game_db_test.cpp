/*
 * Checks two steps between a stored game record and its lighting: turning a legacy record into the
 * V3 shape, and finding the binding for a game's event. The lookup tries the game's own record
 * first and then the "default" record, and the cases mark where that fallback applies.
 */
#include <gtest/gtest.h>

#include "vx/game_db.hpp"

using namespace vx;

// An empty manufacturer gives way to the vendor, the year 81 becomes text and old_key is dropped.
// Comparing the dumped text also pins the member order.
TEST(LegacyConversion, BuildsCatalogFromMetadataAndVendor) {
    const json legacy = json::parse(R"({"metadata": {"title": "  Galaxy  ", "manufacturer": "", "year": 81},
        "vendor": "Acme", "old_key": 1})");
    const json v3 = _legacy_entry_to_v3(legacy);
    EXPECT_EQ(v3.dump(), R"({"override_enabled":true,"catalog":{"title":"Galaxy","developer":"Acme","year":"81"},"profile":{},"controls":{}})");
}

// A missing flag means true, but a null one means false. A record that is no object converts as if
// it were empty.
TEST(LegacyConversion, TruthOfOverrideAndOddValues) {
    const struct {
        const char* record;
        bool expected;
    } cases[] = {
        {R"({"override_enabled": "false"})", true},  // a non-empty text is true
        {R"({"override_enabled": false})", false},   {R"({"override_enabled": 0})", false},
        {R"({"override_enabled": ""})", false},      {R"({"override_enabled": []})", false},
        {R"({"override_enabled": null})", false},    {R"({})", true},
        {R"("not an object")", true},
    };
    for (const auto& c : cases) EXPECT_EQ(_legacy_entry_to_v3(json::parse(c.record))["override_enabled"], c.expected) << c.record;
    const json v3 = _legacy_entry_to_v3(json::parse(
        R"({"metadata": [1], "profile": {"controller_mode": " LIGHTGUN ", "events": {"GAME_START": {}}}, "controls": "x"})"));
    // The list given as metadata adds nothing; the one catalog member comes from controller_mode,
    // trimmed here but not in the profile.
    EXPECT_EQ(v3["catalog"], json::parse(R"({"controller_type": "LIGHTGUN"})"));
    EXPECT_EQ(v3["profile"]["controller_mode"], " LIGHTGUN ");  // profile carried unchanged
    EXPECT_EQ(v3["controls"], json::object());
}

TEST(EventBindings, EventMapAndDefaultFallback) {
    const json db = json::parse(R"({
      "default": {"profile": {"events": {"LIST_CHANGE": {"animation": "RAINBOW", "button_map": "Current Deck"},
                                          "GAME_START": {"animation": "PLASMA"}}}},
      "toplevel": {"profile": {"events": {}}, "events": {"GAME_START": {"animation": "STROBE"}}},
      "plaintext": {"profile": {"events": {"GAME_START": "RAINBOW"}}},
      "nullentry": {"profile": {"events": {"GAME_START": null}}},
      "notobject": "oops"
    })");
    // "none" stands for no binding at all, "?" for a binding without an animation.
    auto anim = [&](const std::string& rom, const std::string& ev) -> std::string {
        auto b = lookup_event_binding(db, rom, ev);
        return b ? b->value("animation", "?") : "none";
    };
    EXPECT_EQ(anim("toplevel", "GAME_START"), "STROBE");      // empty profile events: top-level map
    // The fallback is decided per event, not per record: this game has its own GAME_START but
    // still takes LIST_CHANGE from the default.
    EXPECT_EQ(anim("toplevel", "LIST_CHANGE"), "RAINBOW");    // no entry: the default record
    EXPECT_EQ(anim("plaintext", "GAME_START"), "none");       // plain text hides the default
    EXPECT_EQ(anim("nullentry", "GAME_START"), "PLASMA");     // null counts as no entry
    EXPECT_EQ(anim("missing", "GAME_START"), "PLASMA");       // no record
    EXPECT_EQ(anim("notobject", "GAME_START"), "PLASMA");
    EXPECT_EQ(anim("toplevel", "FE_QUIT"), "none");
    EXPECT_EQ(VX_EVENT_KEYS.front(), "FE_START");
    EXPECT_EQ(VX_EVENT_KEYS[5], "GAME_START");
    EXPECT_EQ(VX_EVENT_KEYS.back(), "DEFAULT");
}

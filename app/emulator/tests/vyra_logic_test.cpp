// The EMULATOR tab's rules without widgets: game list labels and search,
// the deck's hardware picture, the still preview, the game line, the listed
// event assignments and the sequence runner's timing.

#include <gtest/gtest.h>

#include "event_bindings.hpp"
#include "sequence_runner.hpp"
#include "vyra_logic.hpp"

namespace vx::app {
namespace {

// Builds a catalogue from title and ROM pairs, in the order given. Both fields are written even
// when the text is empty, so a test can show what happens to rows without a title or without a ROM
// key.
GameList rows(std::initializer_list<std::pair<const char*, const char*>> title_rom) {
    std::vector<CatalogRow> out;
    for (const auto& [title, rom] : title_rom) {
        CatalogRow r;
        r.set("Game Name", title);
        r.set("ROM Key", rom);
        out.push_back(r);
    }
    GameList list;
    list.assign(std::move(out));
    return list;
}

TEST(VyraGameList, SameTitlesGetTheRomInBracketsInCatalogueOrderOfTheRowsThatPass) {
    // The first "Street Fighter" row takes the bare title for sf2. The sf2ce row finds the title
    // taken by another ROM and gets brackets. The last row repeats sf2, so its label stays bare
    // and it is dropped as a duplicate. The row without a title is left out, while "Alpha" is
    // still listed although its ROM Key text is empty.
    const GameList catalogue = rows({{"Street Fighter", "sf2"}, {"street racer", "sracer"}, {"Street Fighter", "sf2ce"},
                                     {"", "notitle"}, {"Alpha", ""}, {"Street Fighter", "sf2"}});
    const VyraGameList all = vyra_game_list(catalogue, json::object(), "");
    EXPECT_EQ(all.labels, (std::vector<std::string>{"Alpha", "Street Fighter", "Street Fighter [sf2ce]",
                                                    "street racer"}));
    // The map keeps catalogue order, so its front is the first row and not "Alpha", which heads
    // the sorted labels.
    EXPECT_EQ(all.label_to_rom.front(), (std::pair<std::string, std::string>{"Street Fighter", "sf2"}));

    // The first row fails the search, so the second takes the bare title.
    const VyraGameList ce = vyra_game_list(catalogue, json::object(), "2CE");
    // "2CE" is lowered to "2ce" and found in the ROM key sf2ce. The sf2 row was rejected before it
    // could claim the title, so no brackets are needed here.
    EXPECT_EQ(ce.labels, std::vector<std::string>{"Street Fighter"});
    EXPECT_EQ(ce.label_to_rom.front().second, "sf2ce");
}

TEST(VyraGameList, WithoutRowsTheDatabaseKeysAreListedSortedUnderTheirOwnNames) {
    const json db = {{"zed", {}}, {"Alpha", {}}, {"beta", {}}};
    // An empty GameList is what switches the listing to the database; label and ROM key are then
    // the same text.
    EXPECT_EQ(vyra_game_list(GameList{}, db, "").labels, (std::vector<std::string>{"Alpha", "beta", "zed"}));
    // "beta" and "zed" hold an "e" and "Alpha" does not.
    EXPECT_EQ(vyra_game_list(GameList{}, db, "e").labels, (std::vector<std::string>{"beta", "zed"}));
}

TEST(VyraSearchMatch, FirstMatchInCatalogueOrderNotListOrder) {
    // The two orders differ on purpose: the map starts with "Zeta Fight", the sorted labels with
    // "Alpha Fight". Both titles hold the search text, so the result shows which order was walked.
    const VyraGameList list = vyra_game_list(rows({{"Zeta Fight", "zf"}, {"Alpha Fight", "af"}}), {}, "");
    ASSERT_EQ(list.labels.front(), "Alpha Fight");
    const auto m = vyra_search_match(list.label_to_rom, json::object(), "  FIGHT ");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->second, "zf");
    EXPECT_FALSE(vyra_search_match(list.label_to_rom, json::object(), "nothing"));
    // Spaces alone are trimmed to an empty text, which finds nothing instead of matching the first
    // game.
    EXPECT_FALSE(vyra_search_match(list.label_to_rom, json::object(), "   "));
    // An empty label map sends the search to the database keys in sorted order, so mk1 is found
    // before mk2.
    EXPECT_EQ(vyra_search_match(LabelMap{}, json{{"mk2", {}}, {"mk1", {}}}, "mk")->second, "mk1");
}

TEST(VyraHwSnapshot, FirstSourceThatAppliesWins) {
    const json led_state = {{"P1_A", {{"primary", {1, 2, 3}}}}, {"P1_B", {{"primary", {4, 5, 6}}}}};
    const json primaries = {{"P1_A", {1, 2, 3}}, {"P1_B", {4, 5, 6}}};
    // Gives each case fresh inputs that would reach the animating branch, so a block changes just
    // the fields that should divert it. The result points at led_state, which has to outlive it.
    auto inputs = [&] {
        HwSnapshotInputs in;
        in.has_client = true;
        in.led_state = &led_state;
        in.animating = true;
        in.pixels = {{"P1_A", "9,9,9"}, {"P1_B", "0,0,0"}};
        return in;
    };
    HwSnapshotInputs in = inputs();
    in.has_client = false;
    in.live = json{{"P1_A", {{"color", {7, 7, 7}}}}};
    // A missing client outranks even live colours that could be shown.
    EXPECT_EQ(vyra_hw_snapshot(in), json::object());

    in = inputs();
    in.live = json{{"P1_A", {{"color", {7, 7, 7}}}}};
    EXPECT_EQ(vyra_hw_snapshot(in), *in.live);

    in = inputs();
    // An empty live object does not count as a source. The check falls through to the lock, which
    // wins although animating is still true.
    in.live = json::object();
    in.static_preview_lock = true;
    EXPECT_EQ(vyra_hw_snapshot(in), primaries);

    in = inputs();
    // With animating off and the two other activity flags at their false defaults, the client's
    // pixels are ignored.
    in.animating = false;
    EXPECT_EQ(vyra_hw_snapshot(in), primaries);

    // Animating: the client's colours, blanks filled with the primaries.
    in = inputs();
    // P1_B reads "0,0,0", which is blank, so it takes its primary as an array. P1_A keeps the
    // client's text form, so one snapshot can mix both forms.
    EXPECT_EQ(vyra_hw_snapshot(in), (json{{"P1_A", "9,9,9"}, {"P1_B", {4, 5, 6}}}));
}

TEST(VyraStaticSnapshot, ColoursThatReadPlusTheAdminDefaults) {
    // Channels are clamped to 0..255, so 300 becomes 255 and -4 becomes 0. "none" and the bare
    // number 5 do not read as colours and are dropped. MENU is given here, so its white default is
    // not used.
    const json snap = vyra_static_snapshot({{"P1_A", "300,-4,17"}, {"P1_B", "none"}, {"MENU", "#010203"}, {"P2_A", 5}});
    EXPECT_EQ(snap, (json{{"P1_A", {255, 0, 17}},
                          {"MENU", {1, 2, 3}},
                          {"REWIND", {255, 0, 0}},
                          {"P1_START", {0, 0, 255}},
                          {"P2_START", {0, 255, 0}}}));
}

TEST(VyraGameMeta, LineFromTheProfileWithDefaults) {
    const json record = {{"profile", {{"lighting_policy", "FORCE"}}},
                         {"events", {{"GAME_START", {{"animation", "RAINBOW"}}}, {"FE_START", "PULSE_RED"}}}};
    // The profile has no events, so the record's top-level map supplies them. A binding may be an
    // object with an animation or plain text; both print as event:animation.
    EXPECT_EQ(vyra_game_meta_line(record, "SF2", "sf2"),
              "ROM: SF2 | Controller: ARCADE_PANEL | Policy: FORCE | Default FX: NONE | Events: "
              "FE_START:PULSE_RED, GAME_START:RAINBOW (Current Deck)");
    // A null record gives the defaults throughout, and an empty key lets the ROM name stand in.
    EXPECT_EQ(vyra_game_meta_line(nullptr, "", "mk"),
              "ROM: mk | Controller: ARCADE_PANEL | Policy: AUTO | Default FX: NONE | Events: NONE");
}

TEST(VyraEventAssignments, KnownEventsFirstThenOthersSortedAndTheRecordIsLeftAlone) {
    // Mixes the binding forms: text, object, array of steps, array of numbers, blank animation and
    // a bare number.
    const json record = {{"profile",
                          {{"fx_on_start", "RAINBOW"},
                           {"fx_on_end", "Outro"},
                           {"default_fx", ""},
                           {"events",
                            {{"ZZZ", "PLASMA"},
                             {"GAME_QUIT", {{"animation", " Fade "}, {"button_map", "Neo"}}},
                             {"AAA", json::array({{{"anim", "STROBE"}}})},
                             {"LIST_CHANGE", json::array({1, 2})},
                             {"FE_START", {{"animation", ""}}},
                             {"GAME_PAUSE", 7}}}}}};
    const json before = record;
    const auto list = vyra_event_assignments(record);
    // LIST_CHANGE starts with a number instead of a step object, so it reads "SEQUENCE".
    // GAME_START comes from fx_on_start. GAME_QUIT shows its own trimmed "Fade", and "Outro" is
    // not listed. FE_START has a blank animation and GAME_PAUSE is a number, so both are left out.
    EXPECT_EQ(list, (std::vector<EventAssignment>{{"LIST_CHANGE", "SEQUENCE", "Current Deck"},
                                                  {"GAME_START", "RAINBOW", "Current Deck"},
                                                  {"GAME_QUIT", "Fade", "Neo"},
                                                  {"AAA", "STROBE", "Current Deck"},
                                                  {"ZZZ", "PLASMA", "Current Deck"}}));
    EXPECT_EQ(record, before);
    // GAME_START has 10 characters, so 6 spaces pad it to 16 before the arrow.
    EXPECT_EQ(vyra_event_assignment_line(list[1]), "GAME_START       -> RAINBOW (Current Deck)");
}

TEST(EffectiveEventMap, TopLevelMapOnlyWhileTheProfilesIsEmpty) {
    const json record = {{"profile", {{"events", json::object()}, {"default_fx", "IDLE"}}},
                         {"events", {{"FE_START", "X"}}}};
    // The text binding is carried over unchanged, while default_fx adds a DEFAULT entry in object
    // form with the current deck as its map.
    EXPECT_EQ(_gm_build_effective_event_map(record),
              (json{{"FE_START", "X"}, {"DEFAULT", {{"animation", "IDLE"}, {"button_map", "Current Deck"}}}}));
    EXPECT_EQ(_format_event_summary_items(json::array()), std::vector<std::string>{});
}

// The runner on a timer the test fires: the queue's times and the idle end.
TEST(SequenceRunner, StepsAtLeastATenthAndIdleAfterTheLastDuration) {
    // The runner takes ownership of the ticker, so a plain pointer is kept to fire it. That
    // pointer is good only while the runner lives.
    auto timer = std::make_unique<ManualTicker>();
    ManualTicker* t = timer.get();
    std::vector<std::pair<int, std::string>> previews;
    int now = 0;
    SequenceRunner runner(std::move(timer), [&](const std::string& a) { previews.emplace_back(now, a); });
    runner.start({{"RAINBOW", 0.1}, {"", 0.5}, {"PLASMA", 2.0}});
    // The clock moves by the interval the runner asked for, so the test needs no real waiting.
    // RAINBOW starts at 0 and lasts 100 ms, the blank step fills 500 ms without a preview, PLASMA
    // starts at 600 and its 2000 ms end at 2600.
    while (t->active()) {
        now += t->interval_ms();
        t->fire();
    }
    EXPECT_EQ(previews, (std::vector<std::pair<int, std::string>>{{0, "RAINBOW"}, {600, "PLASMA"}}));
    EXPECT_EQ(now, 2600);
    EXPECT_TRUE(runner.idle());

    // A new start replaces the running one; an empty queue leaves it idle.
    runner.start({{"A", 5.0}});
    runner.start({});
    EXPECT_TRUE(runner.idle());
}

}  // namespace
}  // namespace vx::app

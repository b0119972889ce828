// Event bindings as the GAME MANAGER edits, offers and previews them.
#include <gtest/gtest.h>

#include "AppState.hpp"
#include "event_assignment.hpp"
#include "reference_libraries.hpp"

namespace vx::app {
namespace {

// One record is carried through the whole test, so each step starts from what the step before left
// in it: bind, bind a second event, clear both, then an edit that is refused.
TEST(EventBindingEdit, OneBindingIsWrittenMirroredAndClearedAgain) {
    json record = json::object();  // a game with only a catalogue row
    // The blanks round the event are trimmed before it is stored, and GAME_START is also mirrored
    // to fx_on_start, which is why one edit yields two profile keys.
    BindingEdit e = _gm_assign_event_values(record, " GAME_START ", "RAINBOW", "Neo Map #2!");
    EXPECT_EQ(e.status, "Assigned: GAME_START -> RAINBOW (Neo Map #2!)");
    EXPECT_EQ(record.dump(),
              R"({"profile":{"events":{"GAME_START":{"animation":"RAINBOW","button_map":"Neo Map #2!"}},"fx_on_start":"RAINBOW"}})");

    // An event that is not mirrored touches no other key; an empty map is the deck.
    e = _gm_assign_event_values(record, "LIST_CHANGE", "Intro", "  ");
    EXPECT_EQ(e.status, "Assigned: LIST_CHANGE -> Intro (Current Deck)");
    // The two keys are still `events` and `fx_on_start`: the second binding went inside `events`
    // and added no mirror of its own.
    EXPECT_EQ(record["profile"].size(), 2u);

    // NONE in any case clears; the last binding gone removes `events`, and
    // an older record's top-level map counts again.
    record["events"] = {{"GAME_QUIT", "Outro"}};
    EXPECT_EQ(_gm_assign_event_values(record, "GAME_START", "none", "x").status, "Cleared: GAME_START");
    // An empty effect clears just as NONE does, and the map "x" given with it is ignored.
    EXPECT_EQ(_gm_assign_event_values(record, "LIST_CHANGE", "", "x").status, "Cleared: LIST_CHANGE");
    EXPECT_FALSE(record["profile"].contains("events"));
    // Clearing blanks the mirror key but leaves it in the profile, unlike `events`, which is
    // removed.
    EXPECT_EQ(record["profile"]["fx_on_start"], "");
    EXPECT_EQ(_gm_build_effective_event_map(record), (json{{"GAME_QUIT", "Outro"}}));
    EXPECT_EQ(record["events"], (json{{"GAME_QUIT", "Outro"}}));  // never written

    const json before = record;
    // A refused edit reports through `refusal` and must leave the record equal to the copy taken
    // before it.
    EXPECT_EQ(_gm_assign_event_values(record, " ", "RAINBOW", "").refusal, "Select an Event.");
    EXPECT_EQ(record, before);
}

TEST(EventBindingEdit, AssignAllBindsTheElevenEventsOrClearsOnlyThem) {
    // MY_EVENT is not one of the eleven events, so it shows what the bulk edit leaves alone.
    json record = {{"profile", {{"events", {{"MY_EVENT", {{"animation", "X"}, {"button_map", "Neo"}}}}}}}};
    EXPECT_EQ(assign_all_question("RAINBOW", ""),
              std::make_pair(std::string("Assign All Events"),
                             std::string("Assign 'RAINBOW' (Current Deck) to all events for this game?\n\nEvents: 11")));
    EXPECT_EQ(assign_all_question("None", "Neo").first, "Clear All Events");
    // The question for clearing leaves out the map, although "Neo" is passed.
    EXPECT_EQ(assign_all_question("None", "Neo").second, "Clear all event assignments for this game?\n\nEvents: 11");

    EXPECT_EQ(assign_all_events(record, "RAINBOW", "Neo").status, "Assigned all events -> RAINBOW (Neo)");
    const json& profile = record["profile"];
    // Eleven bound events plus the record's own MY_EVENT make twelve.
    EXPECT_EQ(profile["events"].size(), 12u);
    EXPECT_EQ(profile["events"]["SPEAK_CONTROLS"], (json{{"animation", "RAINBOW"}, {"button_map", "Neo"}}));
    for (const char* k : {"fx_on_start", "fx_on_end", "default_fx"}) EXPECT_EQ(profile[k], "RAINBOW") << k;

    EXPECT_EQ(assign_all_events(record, "NONE", "").status, "Cleared all event assignments.");
    // MY_EVENT still holds a binding, so here `events` stays in the profile after the clearing.
    EXPECT_EQ(record["profile"]["events"], (json{{"MY_EVENT", {{"animation", "X"}, {"button_map", "Neo"}}}}));
    for (const char* k : {"fx_on_start", "fx_on_end", "default_fx"}) EXPECT_EQ(record["profile"][k], "") << k;
}

TEST(EventChoices, EffectsAreOfferedOnceInTheFirstFormSortedAfterNone) {
    const json library = {{"intro", json::object()}, {"Boss", json::object()}};
    // The names come from the shared list, the library's keys, the profile and the older top-level
    // `events`. "rainbow" repeats RAINBOW from the shared list, so the form met first stays;
    // "none" merges into the leading NONE, and " Custom " is trimmed. Sorting ignores case, which
    // puts intro between "FX: Calm" and Outro.
    const json record = {{"profile", {{"fx_on_start", "rainbow"}, {"events", {{"GAME_QUIT", {{"animation", "Outro"}}}}}}},
                         {"events", {{"DEFAULT", " Custom "}}}};
    EXPECT_EQ(_gm_assignable_effect_options({"RAINBOW", "FX: Calm", "none"}, library, record),
              (std::vector<std::string>{"NONE", "Boss", "Custom", "FX: Calm", "intro", "Outro", "RAINBOW"}));
    // Null is accepted for both the library and the record, and NONE is still offered.
    EXPECT_EQ(_gm_assignable_effect_options({}, nullptr, nullptr), (std::vector<std::string>{"NONE"}));
}

TEST(EventChoices, QuickChoicesAndPreviewsTakeTheEffectiveBindingWithoutChangingTheRecord) {
    // Only fx_on_start: a GAME_START binding on the deck's colours.
    const json record = {{"profile", {{"fx_on_start", "RAINBOW"},
                                      {"events", {{"GAME_QUIT", {{"animation", "Outro"}, {"button_map", "Neo"}}}}}}}};
    const json stored = record;
    const std::vector<std::string> maps = {"Current Deck", "Neo"};

    QuickChoices q = quick_choices_for_record(record, "", maps);
    EXPECT_EQ(q.event + "|" + q.anim + "|" + q.map, "GAME_START|RAINBOW|Current Deck");
    // The binding names Neo, but a map that is not among the offered ones gives way to Current
    // Deck.
    q = quick_choices_for_record(record, "GAME_QUIT", {"Current Deck"});  // map not offered
    EXPECT_EQ(q.event + "|" + q.anim + "|" + q.map, "GAME_QUIT|Outro|Current Deck");
    // An unknown event falls back to GAME_START, yet the effect becomes NONE and not the RAINBOW
    // bound to GAME_START.
    q = quick_choices_for_record(record, "NOT_AN_EVENT", maps);
    EXPECT_EQ(q.event + "|" + q.anim + "|" + q.map, "GAME_START|NONE|Current Deck");
    EXPECT_EQ(quick_selection_line("", " ", ""), "Event: GAME_START | Asset: NONE | Map: Current Deck");

    // none_takes_binding decides what a chosen NONE means: with true it counts as no choice and
    // the game's binding is used, with false it stays NONE.
    struct Case {
        const char* event;
        const char* effect;
        const char* map;
        bool none_takes_binding;
        const char* status;
    };
    const Case cases[] = {
        {"GAME_QUIT", "", "", false, "Preview: GAME_QUIT -> Outro (Neo)"},
        {"GAME_QUIT", "", "Other", false, "Preview: GAME_QUIT -> Outro (Other)"},
        {"GAME_QUIT", "NONE", "", false, "Preview: GAME_QUIT -> NONE (Current Deck)"},  // the map alone
        {"GAME_QUIT", "none", "", true, "Preview: GAME_QUIT -> Outro (Neo)"},
        {"GAME_START", "", "", true, "Preview: GAME_START -> RAINBOW (Current Deck)"},
        {"", "", "", false, "Preview: GAME_START -> RAINBOW (Current Deck)"},
        {"FE_START", "", "", true, "Preview: FE_START -> NONE (Current Deck)"},
        {"DEFAULT", "Pulse", "Neo", true, "Preview: DEFAULT -> Pulse (Neo)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preview_status_head(preview_choice(record, c.event, c.effect, c.map, c.none_takes_binding)), c.status)
            << c.event << "/" << c.effect << "/" << c.none_takes_binding;
    EXPECT_EQ(record, stored);
}

TEST(EventChoices, APreviewMapComesFromTheLibrariesElseTheGamesOwnColours) {
    AppState state;
    ReferenceLibraries libs(state);
    // "Empty" is in the library but holds no colours, so it counts as no map at all.
    libs.keymap_library = {{"Neo Map #2!", {{"path", "x"}, {"controls", {{"P1_A", "#FF0000"}}}}},
                           {"Empty", {{"controls", json::object()}}}};
    const json record = {{"controls", {{"P1_A", "0,0,255"}}}};
    EXPECT_EQ(_gm_controls_from_button_map("neo map #2!", &libs, record), (json{{"P1_A", "#FF0000"}}));
    // Each of these names ends at the record's own controls, which come back in the text form the
    // record stores, "0,0,255".
    for (const char* name : {"", "Current Deck", "Unknown", "Empty"})
        EXPECT_EQ(_gm_controls_from_button_map(name, &libs, record), record["controls"]) << name;
    EXPECT_EQ(_gm_controls_from_button_map("Neo Map #2!", &libs, json::object()), (json{{"P1_A", "#FF0000"}}));
    EXPECT_EQ(_gm_controls_from_button_map("Unknown", &libs, nullptr), json::object());

    const std::vector<std::string> items = {"Current Deck", "Neo Map #2!", "neon"};
    // The filter trims the query and finds it anywhere in the name, ignoring case.
    EXPECT_EQ(filter_items(items, " NEO "), (std::vector<std::string>{"Neo Map #2!", "neon"}));
    EXPECT_EQ(filter_items(items, ""), items);
    // Finding needs the whole name, so "neo" does not match "neon" and gives -1.
    EXPECT_EQ(find_item_ci(items, " NEON "), 2);
    EXPECT_EQ(find_item_ci(items, "neo"), -1);
}

}  // namespace
}  // namespace vx::app

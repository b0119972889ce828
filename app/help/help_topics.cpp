/*
 * Holds the manual as one fixed table of titles and bodies and answers two kinds of lookup on it:
 * an exact one by title and a substring search. The table is built on the first call to any of the
 * public functions and is read-only from then on, so no call order is required. Both lookups walk
 * it from the front, which makes its order the order of the search results. The search hands back
 * titles, not topics; a caller passes one of them to find_help_topic to reach the body. Pointers
 * and references given out lead into the shared table and are not the caller's to free.
 */
#include "help_topics.hpp"

#include <algorithm>
#include <cctype>

#include "vx/text.hpp"

namespace vx::app {

namespace {

// Folds text for the search, byte by byte. The parameter is taken by value, so the work is done on
// a copy and the table keeps its capitals for display. In the default C locale only A to Z change;
// the bytes of a multi-byte UTF-8 letter pass through as they are, so an accented capital in a
// query would not match its small form.
std::string lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is defined only for EOF and values that
    // fit that type: where char is signed, a byte such as 0xC3 would arrive as -61, which is
    // undefined behaviour. The cast turns the int result back into the char the string stores.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Titles double as keys: find_help_topic compares them whole, number included, and the search
// returns them, so renaming a topic changes what a caller must pass. The tests tie the text down
// further: there must be 25 entries, the number before the bracket must be the position plus one,
// and a body that names VX_GameData.json must name VX_GameData_V3.json as well. Inserting a topic
// in the middle therefore means renumbering those after it and raising the tested count.
std::vector<HelpTopic> build_topics() {
    // Raw string literals let a body hold line breaks and quotes as typed. Such a literal ends at
    // the first closing bracket directly followed by a quote, so that pair must not occur inside a
    // body; topic 13 has the two the other way round after Calm Blue, which does not end it. Text
    // starts right behind the opening bracket and stops right before the closing one, so no body
    // begins or ends with a line break. Indenting the lines to match the code would put spaces in
    // front of the "## " and "- " marks.
    return {
        {"1) Quick Start", R"(VEXILON drives the LEDs of your control deck, mirrors them on the EMULATOR tab's virtual deck, keeps a profile and front-end events per game, and stores your effects and animations in the FX and animation libraries.

## First setup in nine steps
1. On the VEXILON tab, give every button its colours in the four colour slots (left click a button to edit slot 1, right click for all slots).
2. Press APPLY to send the deck to the hardware.
3. Save the layout with SAVE MAP so you can load it again.
4. Open FX EDITOR and shape an effect on the MODULATION panel.
5. Press FX QUICK TEST to preview it on the editor's canvas.
6. Save it with SAVE TO LIB so it lands in the FX library.
7. In GAME MANAGER, pick a game and assign the effect and a button map to it.
8. Set the game's FX on start and FX on end, then SAVE CHANGES.
9. Check the result in EMULATOR (APPLY FX, APPLY ANIM) and on the real deck.

## Terms
- Effect: a running light pattern computed from the buttons' colours (waves, pulses, audio bands).
- Animation: a named list of timed steps per front-end event (game start, game quit, screen saver, ...).
- Assigned Colors: the four colour slots of a button, slot1 to slot4.
- Profile/Map: a saved set of button colours, applied per game or by hand.
- Preview: showing an effect or animation without saving it.)"},

        {"2) Tab Guide", R"(## The five tabs
- VEXILON: the main deck: colour slots per button, modes, profiles, the game library and the utility bar.
- EMULATOR: the virtual deck that mirrors the lights, with the layout designer, game loading and event tests.
- GAME MANAGER: the game database: per-game data, lighting policy, event assignments and button maps.
- FX EDITOR: effects, sound-driven sequences and animations, with previews and the libraries.
- CONTROLLER CONFIG: what hardware you have, the app settings, the driver port and the front-end plug-in.

## Recommended working order
1. CONTROLLER CONFIG: describe the hardware and pick the driver port.
2. VEXILON: build a baseline palette and save it.
3. FX EDITOR: build effects and animations and save them to the libraries.
4. GAME MANAGER: assign them to games.
5. EMULATOR: check every event before you play.

## Utility bar (VEXILON tab)
- APPLY: sends the deck's colours to the hardware.
- ALL OFF: stops effects and animations and turns every LED off.
- BTN TEST: the input test window; pressed buttons flash.
- SWAP FIGHT / SWAP START: swap the fight buttons or the start buttons between the players.
- LED TEST: the LED test routines (sanity test, pin finder, rainbow).
- CYCLE / DEMO: the colour cycle and the demo mode.
- PORT: choose the Control Deck port.
- ABOUT: versions, licence and system facts.
- HELP: this window.
- QUIT: ends the application.)"},

        {"3) Button Color Assignment", R"(The assigned cycle, pulse and random modes take their colours from every button's slots: a button with one colour has nothing to cycle through.

## Where to assign
- VEXILON tab: left click a button for slot 1, right click for the slot menu (edit, effect, copy, paste, clear per slot).
- FX EDITOR: the button grid and the assign row.

## Slot roles
- Slot 1: primary identity (the colour the button is known by).
- Slot 2: contrast.
- Slot 3: accent.
- Slot 4: highlight or white.

## Checklist
- At least two non-black slots per button.
- Distinct P1 and P2 palettes.
- Save the map (SAVE MAP).
- Test with Color Mode Assigned Cycle.)"},

        {"4) VEXILON Tab", R"(The main deck tab: every button of the deck as a four-slot colour button.

## Editing
- Left click a button: edit its slot 1 colour.
- Right click a button: the slot menu with edit, slot effect, copy, paste and clear for each of the four slots.
- The group THEME controls set a whole player or the admin group at once.
- The mode controls choose how a group lights (static, pulse, cycle, ...).
- The PULSE switch makes a button breathe; its speed slider sets how fast.

## Utility bar
- APPLY: send the deck to the hardware.
- ALL OFF: everything off, effects engine off.
- BTN TEST: the input test window.
- SWAP FIGHT: swap the fight buttons of P1 and P2.
- SWAP START: swap the start buttons.
- LED TEST: the LED test menu.
- CYCLE: cycle every button through its slots.
- DEMO: the demo mode.
- PORT: choose the Control Deck port.
- ABOUT: the about box.
- HELP: this window.
- QUIT: end the application.

## Building a baseline palette
1. Give P1 and P2 their own primary colours in slot 1.
2. Fill slots 2 to 4 with contrast, accent and highlight.
3. Give START, MENU and REWIND clear colours of their own.
4. SAVE MAP, then APPLY.)"},

        {"5) EMULATOR Tab", R"(The virtual deck mirrors the lights the service shows; the designer edits the deck's layout.

## Top toolbar
- VIEW: EMULATOR or DESIGNER.
- SWITCH: toggles between the two views.
- CATCHLIGHT: the catchlight highlight on the buttons.
- QUIT: ends the application.

## Game card
- The catchlight box, the search entry, REFRESH, LOAD and APPLY.
- The game list: pick a game to preview its colours.

## Effects and animations card
- EFFECTS list and APPLY FX: run a library effect.
- ANIMATIONS list, the event box and APPLY ANIM: play one event of an animation.

## Validation flow
1. LOAD a game and APPLY its colours.
2. APPLY FX with its default effect.
3. APPLY ANIM for GAME_START and GAME_QUIT.
4. Compare with the real deck.)"},

        {"6) GAME MANAGER Tab", R"(Per-game data is kept in the game database VX_GameData_V3.json (VX_GameData.json is the older file it was migrated from).

## Key fields
- Controller mode and lighting policy.
- Default FX, FX on start and FX on end.
- Event assignments: a button map and an animation per front-end event.

## Workflow
1. Search the list and select a game (or NEW GAME).
2. Fill the metadata; the ROM Key is read-only and made from the title.
3. Set the profile, then assign events.
4. SAVE CHANGES.

## Controls
- The list and its search, NEW GAME.
- Metadata fields and the read-only ROM Key.
- Profile: vendor, controller, the four lighting policies and the events summary.
- Event assignment: button map, animation and event lists with their searches, ASSIGN.
- Footer: the override switch, LOAD DB, SAVE DB, SAVE CHANGES and the delete button.)"},

        {"7) FX EDITOR Overview", R"(Three panels: modulation, assignments and animation.

## Build modes
- Non-audio: waves over the assigned colours.
- Audio-reactive: a sound file analysed into bands (LOAD WAV, BUILD SEQ).
- Sequences: timed animation steps per event.

## Modulation panel
- Color Mode values, the wave selectors, Rate, Intensity, Stagger, Width, Bias and Curve.
- LOAD WAV, the trims and BUILD SEQ.
- SAVE TO LIB.

## Assignments panel
- The assign row and the button grid.
- FX QUICK TEST to preview on the canvas.

## Animation panel
- The effect and animation parameters, the library and game library buttons.
- ADD TO ANM, TRIGGER and SAVE ANM.)"},

        {"8) Effects Building (Non-Audio)", R"(An effect on the buttons' assigned colours.

## Steps
1. Assign To: Full Range.
2. Group: All.
3. Wave: Sine.
4. Rate 0.6 to 1.2, Intensity 0.8 to 1.2.
5. Stagger 0.00 to 0.20, Width 0.50 to 0.75, Bias 0.10 to 0.30.
6. Curve: Linear.
7. PREVIEW (FX QUICK TEST), then SAVE TO LIB.

## Looks static?
- Check that the buttons have at least two different slot colours.
- Raise Rate or Intensity.
- Lower Bias so the wave reaches the dark end.)"},

        {"9) Using Audio (WAV) to Build Effects", R"(## Steps
1. LOAD WAV (other formats are converted with ffmpeg).
2. Set the trims to the part you want.
3. BUILD SEQ.
4. Color Mode: Audio.
5. Assign the bands to the buttons: Bass, Mid, Treble, Full Range or Sine.
6. Preview, then SAVE TO LIB.

## Tuning
- After a trim change, build the sequence again.
- Too dim: raise Intensity, Width and Bias.
- Too busy: lower Rate.)"},

        {"10) FX Editor Controls Reference", R"(## Color Mode
The five values choose where the colours come from (assigned slots, cycle, audio, ...).

## Modulation
- Rate: how fast the wave runs.
- Intensity: how strong the brightness swing is.
- Stagger: the delay between neighbouring buttons.
- Width: how much of the wave is lit.
- Bias: the brightness floor.
- Curve: Linear, Ease-In or Bounce.
- Wave Type: Sine, Square, Sawtooth, Triangle or Noise.

## Assignment
- Assign To: the band or wave a button follows.
- Group: Selected, P1, P2, Admin or All.
- ASSIGN: store the choice for the group.
- PREVIEW: run it on the canvas.)"},

        {"11) Animation Building (Step-by-Step)", R"(An animation is a step list per front-end event.

## Steps
1. Pick the event.
2. Pick the animation for the step and its duration.
3. ADD TO ANM.
4. Repeat for the next steps.
5. Name the animation and SAVE ANM.

## A good pattern
- Open with RAINBOW for 2 to 3 s.
- End with RAINBOW or ALL_OFF.

## Per event
- GAME_START: short and bright.
- GAME_QUIT: fade back to the front-end's look.
- SCREENSAVER_START: slow and calm.
- LIST_CHANGE: very short, or nothing.)"},

        {"12) Apply Effects to Games", R"(## Applying a library effect
1. Select the game.
2. APPLY FX to try a library effect, LOAD FX to load it into the editor.

## Start and end effects
1. Set FX Start and FX End.
2. SAVE START/END.

## Check
- On the deck: start the game from the front-end.
- In the emulator: APPLY ANIM for GAME_START and GAME_QUIT.)"},

        {"13) FX Library and Animation Library", R"(## FX library
- Save, load and refresh effects.
- JSON import and export.
- Delete an entry.

## Animation library
- Named sequences for event playback.
- The same save, load, import, export and delete.

## Advice
- Name entries after the game or the mood ("Neon Rush", "Calm Blue").
- Export before big changes so you can go back.)"},

        {"14) CONTROLLER CONFIG Tab", R"(The controller configuration records what your deck physically has and is saved as controller_config.json.

## Controls
- Controller, Style, Players, Max Players.
- Buttons/Player and Buttons by player (P1 to P4; 0 uses Buttons/Player).
- Sticks/Player, Triggers/Player, D-Pad/Player.
- Include START buttons, Include COIN buttons.
- EXTRAS: Trackball, Spinner, L Flipper, L Nudge, R Flipper, R Nudge.
- Buttons are LED enabled.
- FIRMWARE... opens the controller's firmware page: the address set under trevlo_firmware_url or vyra_firmware_url in vx_settings.json.

## App settings on the same tab
- Skip splash screen, Skip startup WAV.
- FX tab: play intro video, FX tab: play intro audio.
- Enable default effects engine and its Default effects preset.

## When things are saved
- App settings save at once, on every change.
- The controller configuration is saved by its SAVE CONFIG button.)"},

        {"15) Data and Persistence", R"(## Main files
- VX_GameData_V3.json: the game database (VX_GameData.json is the legacy file).
- VX_FXLibrary.json: the FX library.
- VX_AnimationLibrary.json: the animation library.
- controller_config.json: the controller configuration.
- vx_settings.json: the app settings, shared with Lumora.
- last_profile.cfg: the last LED profile loaded.
- The profile files in the profiles folder.

## Backups
- Copy the data folder before big changes.
- Export libraries and games before you edit many at once.)"},

        {"16) Troubleshooting: FX and Audio", R"(## Nothing lights
- Is Lumora running and the port chosen (PORT)?
- Is the effects engine on (Enable default effects engine)?
- Did ALL OFF switch it off?

## Audio preview misbehaves
- Load the WAV again; other formats need ffmpeg.
- Build the sequence again after changing the trims.

## Trims feel wrong
- The trims cut the sound before the analysis: rebuild after each change.)"},

        {"17) Troubleshooting: Color Cycle", R"(## Assigned Cycle cycles only when
- the button has two or more non-black slots,
- the mode is Assigned Cycle,
- no animation or effect is running over it,
- the deck was applied (APPLY).

## Duplicate slot colours
Two equal slots look like a pause in the cycle: give each slot its own colour.

## Where the preview runs
The FX editor's preview is local to its canvas; the emulator and the deck follow the shared runtime path through Lumora.)"},

        {"18) Cuevane and Automation", R"(Cuevane is the external trigger that front-ends and scripts start for their events.

## What it does
- Loads a game profile by ROM key.
- Triggers a named animation.
- Forces the idle state or all off.

## Keep it working
- Keep ROM keys consistent with the game database.
- Use the normalised event names (GAME_START, GAME_QUIT, FE_START, FE_QUIT, SCREENSAVER_START, SCREENSAVER_STOP, LIST_CHANGE).)"},

        {"19) Operator Playbooks", R"(## A new effect
1. FX EDITOR: set the waves and colours.
2. FX QUICK TEST.
3. SAVE TO LIB.

## An audio effect
1. LOAD WAV and set the trims.
2. BUILD SEQ and choose Color Mode Audio.
3. Preview and SAVE TO LIB.

## An animation
1. Add the steps per event with ADD TO ANM.
2. SAVE ANM.
3. Assign it to a game in GAME MANAGER and check it in EMULATOR.)"},

        {"20) Best Practices", R"(## Design
- Few strong colours beat many weak ones.
- Keep P1 and P2 apart.
- Keep START, MENU and REWIND easy to find.

## Working habits
- Save maps and libraries often.
- Preview before you assign.
- Test every event in EMULATOR.

## Release checklist
- Every game has a profile or falls back to default.
- GAME_START and GAME_QUIT look right on the deck.
- The data folder is backed up.)"},

        {"21) Control Reference: VEXILON", R"(## Player cards
- Button widgets A, B, C, X, Y, Z and START.
- THEME row: colours for the whole card.
- PULSE box and its speed slider.
- MODE label: the card's current mode.

## System card
- TRACKBALL, REWIND, MENU.
- SAVE MAP: writes led_state to a profile file.
- LOAD MAP: loads a profile file.

## Utility bar
APPLY, ALL OFF, BTN TEST, SWAP FIGHT, SWAP START, LED TEST, CYCLE, DEMO, PORT, ABOUT, HELP and QUIT.)"},

        {"22) Control Reference: EMULATOR", R"(## Top toolbar
VIEW, SWITCH, CATCHLIGHT and QUIT.

## LOAD GAME card
The catchlight box, search, REFRESH, LOAD, APPLY and the game list.

## EFFECTS & ANIMATIONS card
EFFECTS list, APPLY FX, ANIMATIONS list, the event box and APPLY ANIM.

## Status text
Shows what was loaded or applied last.)"},

        {"23) Control Reference: GAME MANAGER", R"(## GAME LIBRARY panel
The search, the game list and NEW GAME.

## EDITOR + PROFILE panel
- The metadata fields and the ROM Key.
- The five controller modes.
- The four lighting policies.

## EVENT ASSIGNMENT panel
Button map, animation and event lists with their searches, and ASSIGN.

## Bottom actions
The override switch, LOAD DB, SAVE DB, SAVE CHANGES and the delete button.)"},

        {"24) Control Reference: FX EDITOR", R"(## MODULATION panel
Color Mode, the waves, Rate, Intensity, Stagger, Width, Bias, Curve, LOAD WAV, the trims, BUILD SEQ and SAVE TO LIB.

## ASSIGNMENTS panel
The assign row, the button grid and FX QUICK TEST.

## Animation catalog
The effect and animation parameters, ADD TO ANM, TRIGGER, SAVE ANM and BAKE AUDIO.)"},

        {"25) Control Reference: CONTROLLER CONFIG", R"(## CONFIGURATION panel
Controller with FIRMWARE..., Style, Players, Max Players, Buttons/Player, Buttons by player, Sticks/Player, Triggers/Player, D-Pad/Player, the START and COIN switches, EXTRAS and Buttons are LED enabled.

## SUMMARY
Read-only: the estimated buttons, axes and d-pads follow every change at once. SAVE CONFIG writes controller_config.json, RELOAD reads it again.

## APP SETTINGS panel
- The start-up and display switches.
- CONTROL DECK PORT: driver port, LED layout and baud.
- The effects engine switch and preset.
- LUMORA STARTUP SERVICE: INSTALL, REMOVE, REFRESH.

## When each saves
App settings save on every change; the configuration only on SAVE CONFIG.)"},
    };
}

}  // namespace

// Gives out the one shared table by const reference. It stays valid until static objects are
// destroyed at program exit, and as the vector never grows or shrinks, its elements stay where
// they are; that is what lets find_help_topic return plain pointers into it.
const std::vector<HelpTopic>& help_topics() {
    // A function-local static is built at the first call, not at program start, so the static
    // initialisation of another source file can use the table too. The language also guarantees a
    // single build when several threads arrive together; later calls skip build_topics.
    static const std::vector<HelpTopic> topics = build_topics();
    return topics;
}

// Compares exactly and case-sensitively, without the trimming and folding of the search. "1) Quick
// Start" finds the first topic, while "Quick Start" without its number gives nullptr, as does an
// empty string. The result points to the whole topic, title and body, and must be tested before
// use.
const HelpTopic* find_help_topic(const std::string& title) {
    // The loop variable has to be a reference: its address is what gets returned, and the address
    // of a copy would dangle once the function returned. The scan stops at the first equal title,
    // so a duplicate further down could never be reached.
    for (const auto& t : help_topics())
        if (t.title == title) return &t;
    // Reached when no title was equal, for instance with "99) Not a topic", which the window test
    // uses as its unknown title.
    return nullptr;
}

// Treats the query as one literal phrase, not as a set of words: "bake audio" finds topic 24,
// where the words stand side by side, while "audio bake" finds nothing. Spaces inside the query
// count, and a phrase that a body splits over two lines does not match when typed with a space.
// Bodies are searched as stored, marks included, so "##" finds topics by their sub-header marks
// although the viewer does not show them.
std::vector<std::string> matching_help_topics(const std::string& query) {
    // Trimming keeps spaces around the words from becoming part of the phrase: "  SaVe " becomes
    // "save". A query of blanks alone becomes empty and so lists the whole table. The folding is
    // done once here because q is the same for every topic.
    const std::string q = lower(trim(query));
    std::vector<std::string> out;
    // The three conditions run cheapest first. An empty q would match anyway, as find returns 0
    // for it, but testing it first saves the lowered copies, and a body is copied and lowered only
    // when its title has not matched. With "trackball" no title matches but the bodies of topics
    // 14 and 21 do, so their titles come out in that order; "1)" already matches the titles of
    // topics 1, 11 and 21.
    for (const auto& t : help_topics())
        if (q.empty() || lower(t.title).find(q) != std::string::npos || lower(t.body).find(q) != std::string::npos)
            out.push_back(t.title);
    // A topic appears at most once, even when both its title and its body match, because the loop
    // adds one title per entry. An empty vector is the normal answer when nothing matched, not an
    // error.
    return out;
}

}  // namespace vx::app

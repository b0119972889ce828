#!/usr/bin/env python3
"""Writes a game database the way the desktop application saves it: 4-space
indentation, non-ASCII escaped, every game with four colour slots and a
modulation entry for each of its 25 buttons, profile, events and metadata."""
import json
import random
import sys

LEDS = [f"P{p}_{s}" for p in (1, 2) for s in ("A", "B", "C", "X", "Y", "Z", "R2", "L2", "R1", "L1")] + [
    "P1_START", "P2_START", "MENU", "TRACKBALL", "REWIND"]
MODES = ["PULSE", "RAINBOW", "BREATH", "STROBE", "FADE"]
VENDORS = ["Capcom", "Sega", "Konami", "Namco", "Midway", "Taito", "Data East", "Irem", "Technōs"]
GENRES = ["Fighter", "Shooter", "Platform", "Maze", "Sports", "Puzzle"]


def slot(rng):
    return ",".join(str(rng.randrange(256)) for _ in range(3))


SLOT_EFFECTS = ["RAINBOW", "PULSE", "STROBE", "BREATH", None]


def record(i, rng, full=False):
    """`full`: every button with its slot effects, as a deck whose every button
    was given an effect is saved."""
    title = f"Game Number {i} Deluxe"
    controls = {led: "|".join(slot(rng) for _ in range(4)) for led in sorted(LEDS)}
    modulation = {}
    for led in LEDS:
        entry = {"mode": rng.choice(MODES), "speed": round(rng.uniform(0.2, 3.0), 3)}
        if full:
            entry["fx"] = [rng.choice(SLOT_EFFECTS[:-1])] + [rng.choice(SLOT_EFFECTS) for _ in range(3)]
        elif rng.random() < 0.2:  # slot effects are written only when one is set
            entry["fx"] = ["RAINBOW", None, None, None]
        modulation[led] = entry
    catalog = {"title": title, "developer": rng.choice(VENDORS), "year": str(1978 + i % 30),
               "genre": rng.choice(GENRES), "platforms": "Arcade", "rec_platform": "MAME", "rank": str(i)}
    return {
        "override_enabled": True,
        "catalog_override": catalog,
        "catalog_base": dict(catalog),
        "profile": {
            "controller_mode": "ARCADE_PANEL",
            "lighting_policy": "AUTO",
            "default_fx": "",
            "fx_on_start": "RAINBOW",
            "fx_on_end": "",
            "events": {
                "GAME_START": {"animation": "PULSE_RED", "button_map": "Current Deck"},
                "GAME_QUIT": {"animation": "NONE", "button_map": "Current Deck"},
            },
        },
        "controls": controls,
        "modulation": modulation,
        "fx": {"rainbow": full, "breath": False, "strobe": full and i % 2 == 0, "fade": False},
        "speed": 1.0,
        "fx_id": f"fx_{i:06d}",
        "vendor": catalog["developer"],
        "metadata": {"title": title, "manufacturer": catalog["developer"], "developer": catalog["developer"],
                     "year": catalog["year"], "genre": catalog["genre"], "players": "2", "input_buttons": "6",
                     "input_control": "joy8way", "source": "catalog",
                     "description": f"A generated game record number {i} for timing the dispatcher." +
                     (" Every button has its colours, its mode and four slot effects." if full else "")},
    }


def rom_key(i):
    return f"game{i:05d}"


def write_db(count, path, full=False):
    rng = random.Random(count)
    db = {
        "default": {"override_enabled": True,
                    "profile": {"controller_mode": "ARCADE_PANEL", "lighting_policy": "AUTO", "default_fx": "",
                                "events": {"FE_START": {"animation": "RAINBOW", "button_map": "Current Deck"}}},
                    "controls": {}},
    }
    for i in range(count):
        db[rom_key(i)] = record(i, rng, full)
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(db, indent=4, ensure_ascii=True))


def main():
    """gen_game_db.py [--full] N PATH"""
    args = sys.argv[1:]
    full = args[0] == "--full"
    if full:
        args = args[1:]
    write_db(int(args[0]), args[1], full)


if __name__ == "__main__":
    main()

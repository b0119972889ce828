#!/usr/bin/env python3
"""Writes what a new user with a large collection brings, into an application
root: the game database of bench/cuevane_startup (N games), a Colors.ini and a
controls.xml naming the same games, the standalone game manager's catalogue
Top100_Games.csv with a row per game, and settings that read both external
files. With --stress it writes instead the two worst external files of N
entries: a Colors.ini of N sections, a controls.xml of N games nested
without end tags (a file cut off by a crash), and catalogue CSVs of N/5 and N
columns.

usage: gen_collection.py N ROOT
       gen_collection.py --stress N FOLDER
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cuevane_startup"))
import gen_game_db  # noqa: E402

INI_CONTROLS = ["P1_BUTTON1", "P1_BUTTON2", "P1_BUTTON3", "P1_START", "P2_BUTTON1", "COIN1"]
INI_COLOURS = ["Red", "Blue", "Green", "Yellow", "White", "Purple"]


def write_colors_ini(count, path):
    with open(path, "w", encoding="utf-8") as f:
        f.write("[DEFAULT]\nMENU=White\n")
        for i in range(count):
            f.write(f"[{gen_game_db.rom_key(i)}]\n")
            for k, control in enumerate(INI_CONTROLS):
                f.write(f"{control}={INI_COLOURS[(i + k) % len(INI_COLOURS)]}\n")


def write_controls_xml(count, path, nested=False):
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0"?>\n<dat>\n')
        for i in range(count):
            rom = gen_game_db.rom_key(i)
            if nested:
                f.write(f'<game romname="{rom}" gamename="Game Number {i} Deluxe">\n')
            else:
                f.write(f'  <game romname="{rom}" gamename="Game Number {i} Deluxe"><player number="1"/></game>\n')
        if not nested:
            f.write("</dat>\n")


def write_csv(count, path):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("Rank,Game Name,Developer,Year,Platforms,Genres,Recommended Platform\r\n")
        for i in range(count):
            f.write(f'{i + 1},"Game Number {i} Deluxe",Capcom,{1978 + i % 30},"Arcade, PC",Fighter,MAME\r\n')


def write_wide_csv(columns, rows, path):
    """A catalogue exported by a spreadsheet with a column per game."""
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("Rank,Game Name," + ",".join(f"Extra {c}" for c in range(columns)) + "\r\n")
        for r in range(rows):
            f.write(f'{r + 1},"Game Number {r} Deluxe",' + ",".join(str(c) for c in range(columns)) + "\r\n")


def write_root(count, root):
    games = os.path.join(root, "data", "games")
    config = os.path.join(root, "data", "config")
    external = os.path.join(root, "external")
    for d in (games, config, external):
        os.makedirs(d, exist_ok=True)
    if count > 0:
        gen_game_db.write_db(count, os.path.join(games, "VX_GameData_V3.json"))
        write_colors_ini(count, os.path.join(external, "Colors.ini"))
        write_controls_xml(count, os.path.join(external, "controls.xml"))
        write_csv(count, os.path.join(root, "Top100_Games.csv"))
    settings = {
        "skip_splash": True,
        "auto_launch_lumora": False,
        "external_game_files_enabled": count > 0,
        "external_colors_ini_path": os.path.join(external, "Colors.ini"),
        "external_controls_xml_path": os.path.join(external, "controls.xml"),
    }
    with open(os.path.join(config, "vx_settings.json"), "w", encoding="utf-8") as f:
        f.write(json.dumps(settings, indent=2))


def main():
    if sys.argv[1] == "--stress":
        count, folder = int(sys.argv[2]), sys.argv[3]
        os.makedirs(folder, exist_ok=True)
        write_colors_ini(count, os.path.join(folder, "Colors.ini"))
        write_controls_xml(count, os.path.join(folder, "controls.xml"), nested=True)
        write_wide_csv(count // 5, 5, os.path.join(folder, "wide-small.csv"))
        write_wide_csv(count, 5, os.path.join(folder, "wide.csv"))
    else:
        write_root(int(sys.argv[1]), sys.argv[2])


if __name__ == "__main__":
    main()

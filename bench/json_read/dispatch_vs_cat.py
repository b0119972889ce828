#!/usr/bin/env python3
"""One GAME_START of the dispatcher against `cat` of the same database, taken
in turns so that both meet the same load, for each database named.

usage: dispatch_vs_cat.py CUEVANE WORK RUNS LABEL NAME...
       (WORK/NAME.json is each database)
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cuevane_startup"))
import gen_game_db  # noqa: E402
import run_bench  # noqa: E402


def main():
    exe_src, work, runs, label, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:]
    srv = run_bench.listener()
    env = {k: v for k, v in os.environ.items() if not k.startswith(("CUEVANE_", "LUMORA_"))}
    for name in names:
        root = os.path.join(work, "root-" + name)
        os.makedirs(os.path.join(root, "data", "games"), exist_ok=True)
        exe = os.path.join(root, "Cuevane")
        shutil.copy2(exe_src, exe)
        db = os.path.join(root, "data", "games", "VX_GameData_V3.json")
        if not os.path.exists(db):
            os.link(os.path.join(work, name + ".json"), db)
        argvs = {"Cuevane": [exe, gen_game_db.rom_key(9999), "--event", "GAME_START", "--port",
                             str(srv.getsockname()[1])], "cat": ["cat", db]}
        samples = {k: ([], []) for k in argvs}
        for i in range(runs + 3):
            for what, argv in argvs.items():
                t0 = time.perf_counter()
                with open(os.devnull, "wb") as null:
                    p = subprocess.Popen(argv, cwd=root, env=env, stdout=null, stderr=null)
                    _, status, ru = os.wait4(p.pid, 0)
                if os.waitstatus_to_exitcode(status) != 0:
                    sys.exit(f"{what} failed")
                if i >= 3:  # the first runs warm the page cache
                    samples[what][0].append((time.perf_counter() - t0) * 1e3)
                    samples[what][1].append((ru.ru_utime + ru.ru_stime) * 1e3)
        print(f"dispatcher, {name} ({os.path.getsize(db) / 1e6:.0f} MB), {label}:")
        for what, (wall, cpu) in samples.items():
            print(f"  {what:8s} wall min {min(wall):.1f} ms, median {statistics.median(wall):.1f} ms; "
                  f"cpu min {min(cpu):.1f} ms, median {statistics.median(cpu):.1f} ms")
        pairs = statistics.median(a / b for a, b in zip(samples["Cuevane"][0], samples["cat"][0]))
        print(f"  Cuevane / cat: wall of the minima x{min(samples['Cuevane'][0]) / min(samples['cat'][0]):.2f}, "
              f"median of the pairs x{pairs:.2f}  [target <= x1.10]")
    srv.close()


if __name__ == "__main__":
    main()

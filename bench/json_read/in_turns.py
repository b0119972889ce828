#!/usr/bin/env python3
"""Two builds of the suite (A and B) taken in turns, A B A B ..., so that a
machine whose load drifts meets both alike: the start-up to the shown window
(large_collection_bench's startup_ms, with the process's resident memory once
the window is shown), the catalogue's load (json_read_bench's object_file,
one run a turn) and one GAME_START of each build's Cuevane against `cat` of
the same database. Minima and medians are printed per build.

usage: in_turns.py BUILD_A BUILD_B ROUNDS [GAMES...]   (default 10000 100000)
       BUSY=1 in_turns.py ...   keeps every core but one busy meanwhile
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cuevane_startup"))
import gen_game_db  # noqa: E402
import run_bench  # noqa: E402


def startup(build, root):
    """startup_ms and the resident memory (MB) once the window is shown."""
    exe = os.path.join(root, "large_collection_bench")
    shutil.copy2(os.path.join(build, "bench", "large_collection", "large_collection_bench"), exe)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="dummy",
               LUMORA_PORT="1")
    p = subprocess.Popen([exe, root], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    ms = rss = None
    for line in p.stdout:
        m = re.match(r"startup_ms=([\d.]+)", line)
        if m:
            ms = float(m.group(1))
        if line.startswith("games="):
            with open(f"/proc/{p.pid}/status") as f:
                rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:")) / 1024
            break
    p.send_signal(signal.SIGKILL)
    p.wait()
    return ms, rss


def load(build, db):
    out = subprocess.run([os.path.join(build, "bench", "json_read", "json_read_bench"), db, "1"],
                         capture_output=True, text=True, check=True).stdout
    m = re.search(r"object_file_ms=([\d.]+) object_file_cpu_ms=([\d.]+)", out)
    return float(m.group(1)), float(m.group(2))


def one_run(argv, cwd):
    t0 = time.perf_counter()
    with open(os.devnull, "wb") as null:
        p = subprocess.Popen(argv, cwd=cwd, stdout=null, stderr=null)
        _, status, ru = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed")
    return (time.perf_counter() - t0) * 1e3, (ru.ru_utime + ru.ru_stime) * 1e3


def show(label, samples):
    for name, values in samples.items():
        if values and isinstance(values[0], tuple):
            wall = [v[0] for v in values]
            cpu = [v[1] for v in values]
            print(f"  {label} {name}: wall min {min(wall):.1f} median {statistics.median(wall):.1f} ms, "
                  f"cpu min {min(cpu):.1f} median {statistics.median(cpu):.1f} ms")
        elif values:
            print(f"  {label} {name}: min {min(values):.1f} median {statistics.median(values):.1f}")


def main():
    builds = {"A": os.path.abspath(sys.argv[1]), "B": os.path.abspath(sys.argv[2])}
    rounds = int(sys.argv[3])
    sizes = [int(n) for n in sys.argv[4:]] or [10000, 100000]
    busy = []
    if os.environ.get("BUSY"):
        busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(os.cpu_count() - 1)]
    work = tempfile.mkdtemp()
    try:
        srv = run_bench.listener()
        for n in sizes:
            root = os.path.join(work, f"root{n}")
            subprocess.run([sys.executable, os.path.join(HERE, "..", "large_collection", "gen_collection.py"), str(n),
                            root], check=True, stdout=subprocess.DEVNULL)
            shutil.copytree(os.path.join(builds["B"], "root", "assets"), os.path.join(root, "assets"))
            db = os.path.join(root, "data", "games", "VX_GameData_V3.json")
            print(f"{n} games ({os.path.getsize(db) / 1e6:.0f} MB), {rounds} rounds in turns A B:")
            s = {k: {"startup_ms": [], "rss_mb": [], "load": [], "GAME_START": [], "GAME_START/cat": []}
                 for k in builds}
            cats = []
            exes = {}
            for k, build in builds.items():
                exes[k] = os.path.join(root, f"Cuevane-{k}")
                shutil.copy2(os.path.join(build, "root", "Cuevane"), exes[k])
            for r in range(rounds + 1):
                for k, build in builds.items():
                    ms, rss = startup(build, root)
                    wall_cpu = load(build, db)
                    argv = [exes[k], gen_game_db.rom_key(n - 1), "--event", "GAME_START", "--port",
                            str(srv.getsockname()[1])]
                    dispatch = one_run(argv, root)
                    cat = one_run(["cat", db], root)
                    if r == 0:
                        continue  # warms the page cache
                    s[k]["startup_ms"].append(ms)
                    s[k]["rss_mb"].append(rss)
                    s[k]["load"].append(wall_cpu)
                    s[k]["GAME_START"].append(dispatch)
                    s[k]["GAME_START/cat"].append(dispatch[0] / cat[0])
                    cats.append(cat)
            for k in builds:
                show(k, s[k])
            show("", {"cat": cats})
        srv.close()
    finally:
        for p in busy:
            p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

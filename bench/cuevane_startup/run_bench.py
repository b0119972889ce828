#!/usr/bin/env python3
"""Times one dispatcher run per front-end event, from process start to exit:
`Cuevane <rom> --event GAME_START` against a loopback listener, with a
10-record and a 10,000-record game database, and prints both medians.

usage: run_bench.py [path/to/Cuevane] [--runs N]
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_game_db  # noqa: E402


def listener():
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", 0))
    srv.listen(64)

    def serve():
        while True:
            try:
                conn, _ = srv.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(1.0)
                try:
                    while conn.recv(65536):
                        pass
                except OSError:
                    pass

    threading.Thread(target=serve, daemon=True).start()
    return srv


def time_argv(argv, cwd, runs):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("CUEVANE_", "LUMORA_"))}
    samples = []
    for i in range(runs + 3):
        t0 = time.perf_counter()
        r = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        dt = (time.perf_counter() - t0) * 1000.0
        if r.returncode != 0:
            sys.exit(f"{argv[0]} exited with {r.returncode}")
        if i >= 3:  # the first runs warm the page cache
            samples.append(dt)
    return statistics.median(samples), min(samples), max(samples)


def main():
    ap = argparse.ArgumentParser()
    default_exe = os.path.join(HERE, "..", "..", "build", "root", "Cuevane")
    ap.add_argument("cuevane", nargs="?", default=default_exe)
    ap.add_argument("--runs", type=int, default=31)
    args = ap.parse_args()
    exe_src = os.path.abspath(args.cuevane)
    if not os.path.isfile(exe_src):
        sys.exit(f"no Cuevane at {exe_src} (build the target Cuevane first)")

    srv = listener()
    port = srv.getsockname()[1]
    results = []
    with tempfile.TemporaryDirectory(prefix="cuevane-bench-") as tmp:
        for count in (10, 10000):
            root = os.path.join(tmp, f"root{count}")
            os.makedirs(os.path.join(root, "data", "games"))
            exe = os.path.join(root, "Cuevane")
            shutil.copy2(exe_src, exe)
            db = os.path.join(root, "data", "games", "VX_GameData_V3.json")
            gen_game_db.write_db(count, db)
            rom = gen_game_db.rom_key(count - 1)  # the last record: the whole file is read
            med, lo, hi = time_argv([exe, rom, "--event", "GAME_START", "--port", str(port)], root, args.runs)
            size_mb = os.path.getsize(db) / 1e6
            results.append((f"{count:>6} records ({size_mb:5.1f} MB)", med, lo, hi))
        # What any program costs here: starting one, and reading the large file once.
        true_exe = shutil.which("true") or "/bin/true"
        results.append(("floor: start /bin/true   ", *time_argv([true_exe], tmp, args.runs)))
        results.append(("floor: cat the 10,000 db ", *time_argv(["cat", db], tmp, args.runs)))
    srv.close()
    for label, med, lo, hi in results:
        print(f"{label}: median {med:6.2f} ms  (min {lo:.2f}, max {hi:.2f}, {args.runs} runs)")


if __name__ == "__main__":
    main()

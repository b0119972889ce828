#!/usr/bin/env python3
"""Power cuts during saves, on a file system that loses what was not flushed.

A 64 MiB ext4 on a loop device, mounted with data=writeback (file data is not
ordered before the metadata that names it), noauto_da_alloc (no flush of a
file renamed over another) and commit=1 (names reach the journal within a
second). What the file system has handed to the loop device is in the image
file; what it has not is lost when the machine goes off. So a copy of the
image taken while the device is quiet is the disk as a power cut at that
moment leaves it.

Each trial starts the suite's three write paths (power_cut_writer) on their
own files, beside a control that writes and renames without a flush, lets
them save for a random time, stops them all at once (SIGSTOP: a power cut
between two system calls of each), waits until the device has taken no write
for two seconds, copies the image, checks the copy was not written meanwhile,
and kills the writers. The copy is repaired as a boot would (e2fsck replays
the journal) and each file read from it with debugfs. A file is right when it
is whole (parses, its payload is the one its save number makes) and is the
last save its writer reported done, or the one after it.

Dropping the page cache (/proc/sys/vm/drop_caches) is not used: it drops
clean pages only, so unsynced data survives it, and it would slow every other
program on the machine.

  power_cut.py <power_cut_writer> [trials]
"""
import json
import math
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WRITER, TRIALS = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 40

# label, file inside the file system, write path (None: the unflushed control)
FILES = [
    ("settings merge-write", "config/vx_settings.json", "settings"),
    ("JSON file write", "library/VX_FXLibrary.json", "json"),
    ("game database write", "games/VX_GameData_V3.json", "pieces"),
    ("control: write + rename, no flush", "control/unsynced.json", None),
]

CONTROL = r"""
import json, os, sys
path, save = sys.argv[1], int(sys.argv[2])
os.makedirs(os.path.dirname(path), exist_ok=True)
while True:
    unit = f"save {save};"
    body = unit * -(-256 * 1024 // len(unit))
    with open(path + ".tmp", "w") as f:
        f.write(json.dumps({"round": save, "payload": body}, indent=2))
    os.rename(path + ".tmp", path)
    print(save, flush=True)
    save += 1
"""


def payload(save):
    unit = f"save {save};"
    return unit * math.ceil(256 * 1024 / len(unit))


def run(*argv, **kw):
    return subprocess.run(argv, check=True, **kw)


work = tempfile.mkdtemp(prefix="power-cut.", dir="/tmp")
image, snap, mnt = (os.path.join(work, n) for n in ("disk.img", "cut.img", "mnt"))
os.mkdir(mnt)
with open(image, "wb") as f:
    f.truncate(64 << 20)
# No lazy initialisation: its thread would write to the device at any time.
run("mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image)
loop = run("losetup", "--find", "--show", image, capture_output=True, text=True).stdout.strip()
mounted = False
procs = []


def device_writes():
    # write I/Os, write sectors, I/Os in flight
    f = open(f"/sys/block/{os.path.basename(loop)}/stat").read().split()
    return f[4], f[6], f[8]


def wait_quiet(quiet=2.0, bound=120.0):
    start = since = time.monotonic()
    last = device_writes()
    while True:
        time.sleep(0.05)
        now = device_writes()
        if now != last or now[2] != "0":
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return now
        if time.monotonic() - start > bound:
            raise SystemExit("the loop device never went quiet")


def read_back(rel):
    """(state, save) of the file in the cut image."""
    r = subprocess.run(["debugfs", "-R", f"cat /{rel}", snap], capture_output=True)
    if b"not found" in r.stderr:
        return "missing", None
    if not r.stdout:
        return "empty", None
    try:
        doc = json.loads(r.stdout)
        save = doc["round"]
        if doc["payload"] != payload(save):
            return "partial", save
        return "whole", save
    except (ValueError, KeyError, TypeError):
        return "partial", None


try:
    run("mount", "-t", "ext4", "-o", "data=writeback,noauto_da_alloc,commit=1", loop, mnt)
    mounted = True
    for _, rel, _ in FILES:
        os.makedirs(os.path.join(mnt, os.path.dirname(rel)), exist_ok=True)
    reported = {rel: 0 for _, rel, _ in FILES}  # last save each writer said was done
    outcomes = {rel: {} for _, rel, _ in FILES}
    failures = []
    for trial in range(1, TRIALS + 1):
        procs = []
        for _, rel, mode in FILES:
            path = os.path.join(mnt, rel)
            for name in os.listdir(os.path.dirname(path)):
                if ".tmp" in name:  # what a killed writer left
                    os.remove(os.path.join(os.path.dirname(path), name))
            first = str(reported[rel] + 2)  # past a save that was under way at the last cut
            argv = [WRITER, mode, path, first] if mode else [sys.executable, "-c", CONTROL, path, first]
            out = open(os.path.join(work, os.path.basename(rel) + ".done"), "w+")
            procs.append((rel, subprocess.Popen(argv, stdout=out), out))
        time.sleep(random.uniform(0.3, 2.0))
        for _, p, _ in procs:
            os.kill(p.pid, signal.SIGSTOP)
        for attempt in range(10):
            before = wait_quiet()
            run("cp", "--sparse=always", image, snap)
            if device_writes() == before:
                break
        else:
            raise SystemExit("no quiet copy of the image in 10 attempts")
        for _, p, _ in procs:
            p.kill()
            p.wait()
        done = {}
        for rel, _, out in procs:
            out.seek(0)
            lines = out.read().split()
            out.close()
            if lines:
                done[rel] = int(lines[-1])
        fsck = subprocess.run(["e2fsck", "-fy", snap], capture_output=True).returncode
        if fsck > 1:
            failures.append(f"trial {trial}: e2fsck exit {fsck}")
        line = []
        for label, rel, mode in FILES:
            durable = done.get(rel, reported[rel])
            state, save = read_back(rel)
            if state == "whole" and durable and save < durable:
                state = "an older save"
            if state == "missing" and not durable:
                state = "not yet saved"
            outcomes[rel][state] = outcomes[rel].get(state, 0) + 1
            if mode and state not in ("whole", "not yet saved"):
                failures.append(f"trial {trial}: {label}: {state} (save {save}, last reported {durable})")
            line.append(f"{os.path.basename(rel)}={state}")
            reported[rel] = max(reported[rel], durable)
        print(f"trial {trial:3d}: " + " ".join(line), flush=True)
    print()
    print(f"{TRIALS} cuts, ext4 data=writeback,noauto_da_alloc,commit=1 on {loop}:")
    for label, rel, _ in FILES:
        counts = ", ".join(f"{n} {s}" for s, n in sorted(outcomes[rel].items()))
        print(f"  {label:36s} {counts}  (last save reported: {reported[rel]})")
    for f in failures:
        print("FAIL", f)
    verdict = 1 if failures else 0
finally:
    for _, p, _ in procs:
        if p.poll() is None:
            p.kill()
            p.wait()
    if mounted:
        subprocess.run(["umount", mnt])
    subprocess.run(["losetup", "-d", loop])
    shutil.rmtree(work, ignore_errors=True)
sys.exit(verdict)

#!/usr/bin/env python3
"""Lumora.exe's serial line under wine, against a pseudo-terminal given to
wine as a COM port ($WINEPREFIX/dosdevices/comN leads to it).

    com_port_under_wine.py <wine-run> <prefix> <Lumora.exe> rainbow
        The port is set to the baud asked for through the device control
        block, 8 data bits, no parity, one stop bit, and the board reads the
        rainbow self-test's frames.
    com_port_under_wine.py <wine-run> <prefix> <Lumora.exe> stop
        A headless service that drives the board ends on a close request
        (taskkill without /f) with exit code 0, and lets the port go.
"""
import os
import pty
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time

wine_run, prefix, program, check = sys.argv[1:5]
BOUND = 200  # seconds: far beyond what any step takes under wine on a busy machine
# Adalight: "Ada", the LED count minus one (two bytes), their exclusive or with 0x55.
HEADER = b"Ada\x00\x13" + bytes([0x00 ^ 0x13 ^ 0x55])


def open_board():
    """The board's side of a pseudo-terminal and the COM name wine gives its other side."""
    master, slave = pty.openpty()
    # The board side reads raw bytes.
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~(termios.ICANON | termios.ECHO)
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    dosdevices = os.path.join(prefix, "dosdevices")
    for number in range(40, 240):
        link = os.path.join(dosdevices, "com%d" % number)
        try:
            os.symlink(os.ttyname(slave), link)
        except FileExistsError:
            continue
        return master, slave, link, "COM%d" % number
    sys.exit("no free COM number in " + dosdevices)


def read_board(master, timeout):
    ready, _, _ = select.select([master], [], [], timeout)
    if not ready:
        return b""
    try:
        return os.read(master, 65536)
    except OSError:
        return b""


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rainbow(work, exe, master, slave, port):
    env = dict(os.environ, LUMORA_DRIVER_DTR="1")
    proc = subprocess.Popen([wine_run, prefix, exe, "--test-rainbow", "--test-seconds", "1", "--driver-port", port,
                             "--driver-baud", "115200", "--led-count", "20"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
    received = b""
    settings = None
    deadline = time.monotonic() + BOUND
    while time.monotonic() < deadline:
        got = read_board(master, 0.2)
        received += got
        # Read while the port is open: the line settings of the running driver.
        if settings is None and b"Ada" in received:
            settings = termios.tcgetattr(slave)
        if proc.poll() is not None and not got:
            break
    if proc.poll() is None:
        proc.kill()
    out = proc.communicate()[0].decode("utf-8", "replace")

    failures = []
    if "[Lumora] TEST_OK" not in out:
        failures.append("no TEST_OK")
    if "[Driver] Opened %s @ 115200" % port not in out:
        failures.append("no opened line for %s at 115200" % port)
    if HEADER not in received:
        failures.append("no Adalight header for 20 LEDs in %d bytes" % len(received))
    if settings is None:
        failures.append("the line settings were never read")
    else:
        iflag, oflag, cflag, lflag, ispeed, ospeed, cc = settings
        if ospeed != termios.B115200:
            failures.append("output speed %r, not 115200" % ospeed)
        if cflag & termios.CSIZE != termios.CS8 or cflag & termios.PARENB or cflag & termios.CSTOPB:
            failures.append("not 8N1 (cflag %#o)" % cflag)
    return failures, out, "%s: %d bytes of frames at 115200 8N1" % (port, len(received))


def hung_up(master):
    """True once no program holds the terminal's other side open."""
    poller = select.poll()
    poller.register(master, select.POLLHUP)
    return any(event & select.POLLHUP for _, event in poller.poll(0))


class Board:
    """Reads the board's side all the time, as a board does: a full terminal
    buffer would stall the service's writes."""

    def __init__(self, master):
        self.master, self.received, self.done = master, b"", False
        self.thread = threading.Thread(target=self._run)
        self.thread.start()

    def _run(self):
        while not self.done:
            got = read_board(self.master, 0.1)
            if got:
                self.received += got
            else:
                time.sleep(0.02)

    def close(self):
        self.done = True
        self.thread.join()


def stop(work, exe, master, slave, port):
    log = os.path.join(work, "out.txt")
    env = dict(os.environ, LUMORA_DRIVER_DTR="1", LUMORA_PORT=str(free_tcp_port()))
    with open(log, "wb") as out_file:
        proc = subprocess.Popen([wine_run, prefix, exe, "--no-tray", "--driver-port", port, "--driver-baud", "115200",
                                 "--led-count", "20"],
                                stdout=out_file, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
    read_out = lambda: open(log, "rb").read().decode("utf-8", "replace")
    board = Board(master)
    failures = []
    try:
        pid = None
        deadline = time.monotonic() + BOUND
        while time.monotonic() < deadline and proc.poll() is None and (pid is None or HEADER not in board.received):
            time.sleep(0.1)
            found = re.search(r"\[Lumora\] Listening on \S+ \(pid=(\d+)\)", read_out())
            pid = found and found.group(1)
        if pid is None or HEADER not in board.received:
            return ["the service never listened and drove the board (%d bytes)" % len(board.received)], read_out(), ""
        # From here on only the service holds the port open.
        os.close(slave)
        if hung_up(master):
            failures.append("the port was let go while the service ran")
        kill = subprocess.run([wine_run, prefix, "taskkill.exe", "/pid", pid], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=BOUND)
        if kill.returncode != 0:
            failures.append("taskkill answered %d: %s" % (kill.returncode, kill.stdout.decode("utf-8", "replace")))
        try:
            code = proc.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            return failures + ["still running %d s after the close request" % BOUND], read_out(), ""
        if code != 0:
            failures.append("exit code %d, not 0" % code)
        deadline = time.monotonic() + BOUND
        while not hung_up(master) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not hung_up(master):
            failures.append("the port is still held after the end")
        return failures, read_out(), "%s: let go, exit code 0 after taskkill /pid %s" % (port, pid)
    finally:
        board.close()
        if proc.poll() is None:
            proc.kill()
            proc.wait()


master, slave, link, port = open_board()
work = tempfile.mkdtemp()
try:
    shutil.copy(program, work)
    exe = "Z:" + os.path.join(work, os.path.basename(program)).replace("/", "\\")
    failures, out, summary = {"rainbow": rainbow, "stop": stop}[check](work, exe, master, slave, port)
finally:
    os.unlink(link)
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print("com_port_under_wine: " + "; ".join(failures))
    print(out)
    sys.exit(1)
print(summary)

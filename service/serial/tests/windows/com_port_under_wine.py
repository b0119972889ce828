#!/usr/bin/env python3
"""Lumora.exe's serial line under wine, against a pseudo-terminal given to
wine as a COM port ($WINEPREFIX/dosdevices/comN leads to it): the port is set
to the baud asked for through the device control block, 8 data bits, no
parity, one stop bit, and the board reads the rainbow self-test's frames.

    com_port_under_wine.py <wine-run> <prefix> <Lumora.exe>
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time

wine_run, prefix, program = sys.argv[1:4]
master, slave = pty.openpty()
# The board side reads raw bytes.
attrs = termios.tcgetattr(slave)
attrs[3] &= ~(termios.ICANON | termios.ECHO)
termios.tcsetattr(slave, termios.TCSANOW, attrs)

dosdevices = os.path.join(prefix, "dosdevices")
link = None
for number in range(40, 240):
    candidate = os.path.join(dosdevices, "com%d" % number)
    try:
        os.symlink(os.ttyname(slave), candidate)
    except FileExistsError:
        continue
    link, port = candidate, "COM%d" % number
    break
if link is None:
    sys.exit("no free COM number in " + dosdevices)

work = tempfile.mkdtemp()
try:
    shutil.copy(program, work)
    exe = "Z:" + os.path.join(work, os.path.basename(program)).replace("/", "\\")
    env = dict(os.environ, LUMORA_DRIVER_DTR="1")
    proc = subprocess.Popen([wine_run, prefix, exe, "--test-rainbow", "--test-seconds", "1", "--driver-port", port,
                             "--driver-baud", "115200", "--led-count", "20"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
    received = b""
    settings = None
    deadline = time.monotonic() + 200
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                received += os.read(master, 65536)
            except OSError:
                pass
            # Read while the port is open: the line settings of the running driver.
            if settings is None and b"Ada" in received:
                settings = termios.tcgetattr(slave)
        if proc.poll() is not None and not ready:
            break
    if proc.poll() is None:
        proc.kill()
    out = proc.communicate()[0].decode("utf-8", "replace")
finally:
    os.unlink(link)
    shutil.rmtree(work, ignore_errors=True)

failures = []
if "[Lumora] TEST_OK" not in out:
    failures.append("no TEST_OK")
if "[Driver] Opened %s @ 115200" % port not in out:
    failures.append("no opened line for %s at 115200" % port)
# Adalight: "Ada", the LED count minus one (two bytes), their exclusive or with 0x55.
header = b"Ada\x00\x13" + bytes([0x00 ^ 0x13 ^ 0x55])
if header not in received:
    failures.append("no Adalight header for 20 LEDs in %d bytes" % len(received))
if settings is None:
    failures.append("the line settings were never read")
else:
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = settings
    if ospeed != termios.B115200:
        failures.append("output speed %r, not 115200" % ospeed)
    if cflag & termios.CSIZE != termios.CS8 or cflag & termios.PARENB or cflag & termios.CSTOPB:
        failures.append("not 8N1 (cflag %#o)" % cflag)
if failures:
    print("com_port_under_wine: " + "; ".join(failures))
    print(out)
    sys.exit(1)
print("%s: %d bytes of frames at 115200 8N1" % (port, len(received)))

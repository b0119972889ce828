#!/usr/bin/env python3
"""Independent computation of the audio analysis and light sequence.

Written from the description of the analysis alone, with nothing shared with the
C++ engine: the WAV file is read with Python's own `wave` module (not
libsndfile), the spectrum is a direct DFT of every needed bin (no FFT at all),
or numpy's rfft when numpy is installed and --numpy is given. Everything is
computed in double precision.

    reference.py analyse FILE.wav            -> analysis JSON on stdout
    reference.py sequence FILE.wav           -> sequence JSON (defaults) on stdout
    reference.py compare FILE.wav ANALYSIS   -> compares an analysis JSON file
"""

import argparse
import json
import math
import operator
import struct
import sys
import wave

SR = 44100
HOP = 512
N_FFT = 2048
BANDS = {"bass": (20.0, 250.0), "mid": (250.0, 2000.0), "treble": (2000.0, 8000.0)}


def read_wav(path):
    with wave.open(str(path), "rb") as w:
        ch, width, rate, n = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(n)
    count = len(raw) // (width * ch)
    vals = []
    for i in range(count * ch):
        b = raw[i * width:(i + 1) * width]
        if width == 1:
            vals.append((b[0] - 128) / 128.0)
        elif width == 2:
            vals.append(struct.unpack("<h", b)[0] / 32768.0)
        elif width == 3:
            v = b[0] | (b[1] << 8) | (b[2] << 16)
            if v >= 1 << 23:
                v -= 1 << 24
            vals.append(v / 8388608.0)
        elif width == 4:
            vals.append(struct.unpack("<i", b)[0] / 2147483648.0)
        else:
            raise ValueError("width %d" % width)
    mono = [sum(vals[f * ch:(f + 1) * ch]) / ch for f in range(count)]
    return mono, rate


def resample(x, rate):
    if rate == SR:
        return x
    n = len(x)
    m = int(round(n * SR / rate))
    out = []
    for j in range(m):
        pos = j * n / m
        k = int(math.floor(pos))
        if k >= n - 1:
            out.append(x[n - 1])
        else:
            out.append(x[k] + (x[k + 1] - x[k]) * (pos - k))
    return out


def frame_starts(n):
    return list(range(0, max(n - N_FFT, 0), HOP))


def band_bins(rate):
    out = {}
    for name, (lo, hi) in BANDS.items():
        out[name] = [k for k in range(N_FFT // 2 + 1) if lo <= k * rate / N_FFT < hi]
    return out


class Spectrum:
    def __init__(self, bins, use_numpy):
        self.bins = sorted(set(b for v in bins.values() for b in v))
        self.window = [0.5 - 0.5 * math.cos(2 * math.pi * k / (N_FFT - 1)) for k in range(N_FFT)]
        self.np = None
        if use_numpy:
            import numpy
            self.np = numpy
        else:
            self.cos_rows = {}
            self.sin_rows = {}
            for k in self.bins:
                self.cos_rows[k] = [math.cos(2 * math.pi * ((k * t) % N_FFT) / N_FFT) for t in range(N_FFT)]
                self.sin_rows[k] = [math.sin(2 * math.pi * ((k * t) % N_FFT) / N_FFT) for t in range(N_FFT)]

    def magnitudes(self, frame):
        xw = [a * b for a, b in zip(frame, self.window)]
        if self.np is not None:
            spec = self.np.abs(self.np.fft.rfft(self.np.array(xw, dtype=self.np.float64)))
            return {k: float(spec[k]) for k in self.bins}
        out = {}
        for k in self.bins:
            re = sum(map(operator.mul, xw, self.cos_rows[k]))
            im = sum(map(operator.mul, xw, self.sin_rows[k]))
            out[k] = math.sqrt(re * re + im * im)
        return out


def normalize(v):
    if not v:
        return []
    lo, hi = min(v), max(v)
    if math.isclose(hi, lo, rel_tol=1e-9):
        return [0.0] * len(v)
    return [(a - lo) / (hi - lo) for a in v]


def peaks(x, thr, gap):
    out, last = [], None
    for i in range(1, len(x) - 1):
        if (last is None or i - last >= gap) and x[i] > thr and x[i] >= x[i - 1] and x[i] >= x[i + 1]:
            out.append(i)
            last = i
    return out


def analyse(path, use_numpy=False):
    x, rate = read_wav(path)
    x = resample(x, rate)
    starts = frame_starts(len(x))
    rms = [math.sqrt(sum(v * v for v in x[s:s + N_FFT]) / N_FFT) for s in starts]
    bins = band_bins(SR)
    spec = Spectrum(bins, use_numpy)
    bands = {name: [] for name in BANDS}
    for s in starts:
        mags = spec.magnitudes(x[s:s + N_FFT])
        for name, ks in bins.items():
            bands[name].append(sum(mags[k] for k in ks) / len(ks) if ks else 0.0)
    norm = normalize(rms)
    return {
        "sr": SR, "hop_length": HOP, "frame_time": HOP / SR, "rms": rms,
        "bass": bands["bass"], "mid": bands["mid"], "treble": bands["treble"],
        "onsets": peaks(norm, 0.35, 3), "beats": peaks(norm, 0.55, 6),
    }


def sequence(a, entrance_sec=1.0, exit_sec=1.0, loop_main=True):
    series = [normalize(a[k]) for k in ("rms", "bass", "mid", "treble")]
    count = min(len(s) for s in series)
    ft = a.get("frame_time", 0)
    meta = {"frame_time": ft, "frames": count}
    phases = {"entrance": [], "main": [], "exit": []}
    if count:
        e = min(int(max(0.0, entrance_sec) / ft), count) if ft > 0 else 0
        x = min(int(max(0.0, exit_sec) / ft), count - e) if ft > 0 else 0
        meta["entrance_frames"], meta["exit_frames"] = e, x
        on, be = set(a["onsets"]), set(a["beats"])
        for i in range(count):
            if i < e:
                fade, ph = (i + 1) / e, "entrance"
            elif i >= count - x:
                fade, ph = 1 - (i - (count - x) + 1) / x, "exit"
            else:
                fade, ph = 1.0, "main"
            r, b, m, t = (s[i] for s in series)
            phases[ph].append({"t": round(i * ft, 4), "brightness": round(r * fade, 4), "bass": round(b * fade, 4),
                               "mid": round(m * fade, 4), "treble": round(t * fade, 4),
                               "onset": i in on, "beat": i in be})
    return {"meta": meta, "entrance": {"loop": False, "frames": phases["entrance"]},
            "main": {"loop": loop_main, "frames": phases["main"]}, "exit": {"loop": False, "frames": phases["exit"]}}


def compare(ref, got):
    """Prints the differences; returns True when the analyses agree."""
    ok = True
    for key in ("sr", "hop_length", "onsets", "beats"):
        if ref[key] != got.get(key):
            print("%s differs: reference %s, engine %s" % (key, ref[key], got.get(key)))
            ok = False
    for key in ("rms", "bass", "mid", "treble"):
        r, g = ref[key], got.get(key, [])
        if len(r) != len(g):
            print("%s: %d frames in the reference, %d from the engine" % (key, len(r), len(g)))
            ok = False
            continue
        worst = max((abs(a - b) / max(abs(a), 1e-12) for a, b in zip(r, g)), default=0.0)
        flips = sum(1 for a, b in zip(normalize(r), normalize(g)) if round(a, 4) != round(b, 4))
        print("%-6s frames %6d  max relative difference %.3g  normalised 4-decimal mismatches %d"
              % (key, len(r), worst, flips))
        if worst > 1e-9 or flips:
            ok = False
    seq_ref, seq_got = sequence(ref), sequence(got)
    if seq_ref != seq_got:
        print("light sequences differ")
        ok = False
    print("analyses agree" if ok else "analyses DIFFER")
    return ok


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["analyse", "sequence", "compare"])
    p.add_argument("wav")
    p.add_argument("analysis", nargs="?")
    p.add_argument("--numpy", action="store_true", help="use numpy's rfft instead of the direct DFT")
    args = p.parse_args()
    ref = analyse(args.wav, args.numpy)
    if args.mode == "analyse":
        print(json.dumps(ref, indent=2))
    elif args.mode == "sequence":
        print(json.dumps(sequence(ref), indent=2))
    else:
        with open(args.analysis) as f:
            got = json.load(f)
        sys.exit(0 if compare(ref, got) else 1)


if __name__ == "__main__":
    main()

#!/usr/bin/env bash
# Times the analysis of a 3-minute stereo 44.1 kHz 16-bit WAV and compares the
# engine with the independent Python computation (reference.py) on a 10-second
# excerpt (the whole file with --full, about ten minutes of pure Python; add
# --numpy to let reference.py use numpy when it is installed).
#   bench/audio_analysis/run.sh [BUILD_DIR] [--full] [--numpy]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
[[ "${1:-}" == --* ]] && build="$here/../../build"
full=0; numpy=()
for a in "$@"; do
  case "$a" in --full) full=1 ;; --numpy) numpy=(--numpy) ;; esac
done
bin="$build/bench-bin/audio_analyze"
cmake --build "$build" --target audio_analyze >/dev/null
work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT

# Music-like test sound: a pulsing 60 Hz bass, a 880 Hz tone, noise, clicks every 0.5 s.
# (Commas inside the expressions are escaped for the filter graph.)
left='0.3*sin(2*PI*60*t)*(0.5+0.5*sin(2*PI*0.5*t))+0.15*sin(2*PI*880*t)+0.05*(random(0)-0.5)+0.4*exp(-60*mod(t\,0.5))*(random(1)-0.5)'
right='0.3*sin(2*PI*60*t)+0.1*sin(2*PI*5000*t)+0.05*(random(2)-0.5)+0.4*exp(-60*mod(t\,0.5))*(random(3)-0.5)'
ffmpeg -loglevel error -y -f lavfi -i "aevalsrc=${left}|${right}:s=44100:d=180" -c:a pcm_s16le "$work/long.wav"
ffmpeg -loglevel error -y -i "$work/long.wav" -t 10 -c:a pcm_s16le "$work/short.wav"

echo "== 3-minute stereo 44.1 kHz WAV"
for i in 1 2 3; do "$bin" "$work/long.wav" 2>&1 >"$work/long.json" | sed 's/^/  /'; done

cmp="$work/short.wav"; [[ $full == 1 ]] && cmp="$work/long.wav"
echo "== comparison with reference.py on $(basename "$cmp")"
"$bin" "$cmp" >"$work/cmp.json" 2>/dev/null
python3 "$here/reference.py" compare "$cmp" "$work/cmp.json" "${numpy[@]}"

#!/bin/sh
# Builds deckview and the benchmark, then prints the viewer's CPU share (of one
# core) while a sender feeds it 60 frames a second on the offscreen platform:
#   identical frames (the service's idle keep-alive), target under 0.5 %;
#   frames that change every LED.
# Usage: bench/deckview_redraw/run.sh [build-dir] [seconds per phase]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target deckview deckview_redraw_bench >/dev/null
exec "$build/bench-bin/deckview_redraw_bench" "$build/root/deckview/deckview" "${2:-20}"
